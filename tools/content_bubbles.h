// The bubbles scene's creature, in four growing stages: "images/p1.png" to
// "images/p4.png" (p4 a close-up). RGBA, transparent background, alpha 0 on
// every border row and column; the features lie in the part each stage shows
// on screen.
#pragma once
#include <string>

struct MonsterImageSize {
    int width, height;
};
// 512x384, 1152x864, 1728x1296 and 2560x1440: a texel per pixel at 1280x720.
extern const MonsterImageSize monster_image_sizes[4];

// stage 0 to 3 writes <data_dir>/images/p<stage + 1>.png.
bool make_monster_png(const std::string& data_dir, int stage);
