// The GL state a pass is expected to draw with, as a row of a table, and
// what a recorded draw's state differs in, as text for a test's message
// (header only, for gtest files):
//
//     const int w = gl_window_width(), h = gl_window_height();
//     const std::vector<NamedPassState> passes = {
//         // pass    framebuffer, colour buffers, viewport, blend, depth test and mask, culling
//         {"slabs", {sample, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::off}},
//         {"glow", {sample, 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::on, Channels::rgb}},
//     };
//     EXPECT_EQ(span_state_differences(rec, span, passes), "");
//     expect_pass_state(rec, d, passes[0].state);
#pragma once
#include "gl_recorder.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

enum class Toggle { off, on, either };

// The colour channels written: all four, red, green and blue, or red alone.
enum class Channels { rgba, rgb, red };

// A target or depth function left unchecked.
constexpr GLuint any_value = ~0u;

struct PassState {
    GLuint framebuffer;
    int draw_buffers;            // colour attachments 0 .. n - 1; framebuffer 0: its back buffer
    int width, height;           // the viewport, from (0, 0)
    GLenum blend_src, blend_dst; // GL_NONE: not blending
    GLenum depth_func;           // GL_NONE: no depth test; any_value: any function
    bool depth_mask;
    Toggle cull;                 // on: back faces culled
    Channels colour = Channels::rgba;
    GLenum front_face = GL_CCW;          // checked unless cull is either
    Toggle clip_distance0 = Toggle::off;
    GLuint target = any_value;           // the texture on colour attachment 0, 0 for the window
};

// What a draw's (or a clear's) state differs from want in, "" when nothing.
inline std::string state_differences(const GlDrawState& s, const PassState& want)
{
    std::string out;
    auto check = [&out](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    check(s.draw_framebuffer == want.framebuffer, "framebuffer");
    check(want.target == any_value || s.colour_texture0 == want.target, "target texture");
    bool buffers = true;
    for (int i = 0; i < 4; ++i) {
        GLenum buffer = i < want.draw_buffers ? (GLenum)(GL_COLOR_ATTACHMENT0 + i) : (GLenum)GL_NONE;
        if (want.framebuffer == 0)
            buffer = i == 0 ? (GLenum)GL_BACK : (GLenum)GL_NONE;
        buffers = buffers && s.draw_buffers[i] == buffer;
    }
    check(buffers, "draw buffers");
    check(s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == want.width && s.viewport[3] == want.height,
          "viewport");
    const bool blend = want.blend_src != GL_NONE;
    check(s.blend == blend, "blend");
    check(!blend || (s.blend_src == want.blend_src && s.blend_dst == want.blend_dst), "blend function");
    const bool depth_test = want.depth_func != GL_NONE;
    check(s.depth_test == depth_test, "depth test");
    check(!depth_test || want.depth_func == any_value || s.depth_func == want.depth_func, "depth function");
    check(s.depth_mask == want.depth_mask, "depth mask");
    if (want.cull != Toggle::either) {
        check(s.cull_face == (want.cull == Toggle::on), "cull");
        check(s.front_face == want.front_face, "front face");
    }
    check(want.cull != Toggle::on || s.cull_face_mode == GL_BACK, "cull mode");
    if (want.clip_distance0 != Toggle::either)
        check(s.clip_distance0 == (want.clip_distance0 == Toggle::on), "clip distance 0");
    const bool rgb = want.colour != Channels::red;
    const bool alpha = want.colour == Channels::rgba;
    check(s.colour_mask[0] && s.colour_mask[1] == rgb && s.colour_mask[2] == rgb && s.colour_mask[3] == alpha,
          "colour mask");
    return out;
}

// The state of draw d against want, named by the draw's program and index.
inline void expect_pass_state(const GlRecorder& rec, size_t d, const PassState& want)
{
    ASSERT_LT(d, rec.draws().size());
    EXPECT_EQ(state_differences(rec.draws()[d].state, want), "")
        << rec.program_name(rec.draws()[d].state.program) << " #" << d;
}

struct NamedPassState {
    std::string pass; // the recorder's name of the pass's program
    PassState state;
};

// Every draw of draws [first, second) whose program has a row in the table
// against that row's state: "pass #draw: what differs" for the first few
// that differ, "" when none does.
inline std::string span_state_differences(const GlRecorder& rec, std::pair<size_t, size_t> span,
                                          const std::vector<NamedPassState>& table)
{
    std::string out;
    int shown = 0;
    for (size_t d = span.first; d < span.second && d < rec.draws().size() && shown < 4; ++d) {
        const GlDrawState& state = rec.draws()[d].state;
        const std::string program = rec.program_name(state.program);
        for (const NamedPassState& row : table)
            if (program == row.pass) {
                const std::string wrong = state_differences(state, row.state);
                if (!wrong.empty()) {
                    out += program + " #" + std::to_string(d) + ":" + wrong + "\n";
                    ++shown;
                }
            }
    }
    return out;
}
