// The space scene's hand-drawn frames, "hand_frames/%08d.png" for 0 to 329:
// 640 x 360 straight-alpha RGBA, warm off-white pencil strokes on
// transparent, boiling by about a pixel a frame. A hand slides in (frames 0
// to 70), opens before the cloud (to 82), rocks the view with the camera's
// sway (83 to 124), flicks the cloud at 134 to 136, 147 to 149 and 160 to
// 162, withdraws, and a pencil sketches a triangle that is held from 260 on.
#pragma once
#include "content_draw.h"
#include <string>

constexpr int hand_frame_count = 330;
constexpr int hand_frame_width = 640;
constexpr int hand_frame_height = 360;
// The first frame that shows the finished triangle and nothing else.
constexpr int hand_triangle_held = 260;

// The triangle's corners in frame pixels (x right, y down): the triangle
// (0, 0.65), (0.55, -0.65), (-0.55, -0.65) scaled by (0.53, 0.69) in the
// screen's -1..1 coordinates, where the scene gathers its particles.
struct FramePoint {
    float x, y;
};
FramePoint hand_triangle_corner(int i);

Canvas draw_hand_frame(int frame);
// The frame as its PNG (transparent pixels carry the strokes' colour).
bool save_hand_frame(int frame, const std::string& path);
// All the frames, drawn on several threads; the last frame is written last.
bool make_hand_frames(const std::string& data_dir);
