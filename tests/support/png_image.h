// PNG files as load_texture reads them (DevIL, lower-left origin), for the
// content tests (header only).
#pragma once
#include <IL/il.h>
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> px; // RGBA, row 0 at the bottom
    const uint8_t* at(int x, int row) const { return &px[((size_t)row * width + x) * 4]; }
    int alpha(int x, int row) const { return at(x, row)[3]; }
};

// The image, or an empty one (width 0) when the file does not load as RGBA8.
inline RgbaImage load_rgba_png(const std::string& path)
{
    static bool ready = false;
    if (!ready) {
        ilInit();
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ready = true;
    }
    RgbaImage image;
    ILuint name;
    ilGenImages(1, &name);
    ilBindImage(name);
    if (ilLoadImage(path.c_str()) && ilGetInteger(IL_IMAGE_FORMAT) == IL_RGBA &&
        ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE) {
        image.width = ilGetInteger(IL_IMAGE_WIDTH);
        image.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const uint8_t* data = ilGetData();
        image.px.assign(data, data + (size_t)image.width * image.height * 4);
    }
    ilDeleteImages(1, &name);
    return image;
}
