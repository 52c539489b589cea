// The GL state a layer of a pass is expected to draw with, and what a
// recorded draw's state differs in, as text for a test's message:
//
//     const LayerState credits = {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
//                                 false, 0, false, false, -1, {1, 1, 1, 0}};
//     EXPECT_EQ(state_differences(draw.state, credits, sample_fbo), "");
#pragma once
#include "gl_context.h"
#include "gl_recorder.h"
#include <string>

struct LayerState {
    bool blend;
    GLenum blend_src, blend_dst; // checked while blending
    bool depth_test;
    GLenum depth_func;           // checked while testing depth; 0: any
    bool depth_mask;
    bool cull;                   // back faces, counter-clockwise in front
    int clip_distance0;          // 1 on, 0 off, -1 either
    bool colour_mask[4];
};

// What differs from the layer's state, empty when nothing; the draw goes to
// colour attachment 0 alone of that framebuffer over the whole window.
inline std::string state_differences(const GlDrawState& s, const LayerState& want, GLuint framebuffer)
{
    std::string out;
    auto check = [&out](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    check(s.draw_framebuffer == framebuffer, "framebuffer");
    check(s.draw_buffers[0] == GL_COLOR_ATTACHMENT0 && s.draw_buffers[1] == GL_NONE, "draw buffers");
    check(s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == gl_window_width() &&
              s.viewport[3] == gl_window_height(),
          "viewport");
    check(s.blend == want.blend, "blend");
    check(!want.blend || (s.blend_src == want.blend_src && s.blend_dst == want.blend_dst), "blend function");
    check(s.depth_test == want.depth_test, "depth test");
    check(!want.depth_test || !want.depth_func || s.depth_func == want.depth_func, "depth function");
    check(s.depth_mask == want.depth_mask, "depth mask");
    check(s.cull_face == want.cull, "cull");
    check(!want.cull || (s.cull_face_mode == GL_BACK && s.front_face == GL_CCW), "cull mode");
    check(want.clip_distance0 < 0 || s.clip_distance0 == (want.clip_distance0 == 1), "clip distance 0");
    check(s.colour_mask[0] == want.colour_mask[0] && s.colour_mask[1] == want.colour_mask[1] &&
              s.colour_mask[2] == want.colour_mask[2],
          "colour mask");
    check(s.colour_mask[3] == want.colour_mask[3], "alpha mask");
    return out;
}
