// Checks on a frame recorded by GlRecorder: a recorded matrix uniform as a
// Mat4, matrices compared element by element, the state a pass draws with
// held against a row of a table, and the standard chain's programs and
// composite.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Scene.h"
#include "gl_recorder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

// A recorded 16-float uniform as a matrix (identity, and a failure, otherwise).
inline Mat4 recorded_matrix(const std::vector<float>& v)
{
    Mat4 m = Mat4::identity();
    if (v.size() == 16)
        std::copy(v.begin(), v.end(), m.m);
    else
        ADD_FAILURE() << "not a matrix: " << v.size() << " values";
    return m;
}

inline void expect_matrix_near(const Mat4& actual, const Mat4& expected, float tolerance, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", element " << i;
}

// Whether the program of draw d has the uniform: one its shaders leave out
// has no location, and the scenes skip setting it.
inline bool uses_uniform(const GlRecorder& rec, size_t d, const char* name)
{
    return glGetUniformLocation(rec.draws()[d].state.program, name) >= 0;
}

enum class Culling { off, back, any };

// The state a pass draws with: its target and viewport, the colour buffers
// in use, blending (GL_NONE: off), depth test (with GL_LEQUAL) and writes,
// culling (back faces of counter-clockwise fronts) and the colour mask.
struct PassState {
    GLuint framebuffer;
    int draw_buffers; // colour attachments 0 .. n - 1
    int viewport_width, viewport_height;
    GLenum blend_src, blend_dst;
    bool depth_test;
    bool depth_mask;
    Culling cull;
    bool red_only = false; // colour mask red alone, else all four channels
};

// What differs from want, empty when nothing.
inline std::string pass_state_differences(const GlDrawState& s, const PassState& want)
{
    std::string out;
    auto check = [&out](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    check(s.draw_framebuffer == want.framebuffer, "framebuffer");
    bool buffers = true;
    for (int i = 0; i < 4; ++i)
        buffers = buffers && s.draw_buffers[i] == (i < want.draw_buffers ? (GLenum)(GL_COLOR_ATTACHMENT0 + i)
                                                                         : (GLenum)GL_NONE);
    // The window's own framebuffer draws into its back buffer.
    if (want.framebuffer == 0)
        buffers = s.draw_buffers[0] == GL_BACK || s.draw_buffers[0] == GL_BACK_LEFT;
    check(buffers, "draw buffers");
    check(s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == want.viewport_width &&
              s.viewport[3] == want.viewport_height,
          "viewport");
    const bool blend = want.blend_src != GL_NONE;
    check(s.blend == blend, "blend");
    check(!blend || (s.blend_src == want.blend_src && s.blend_dst == want.blend_dst), "blend function");
    check(s.depth_test == want.depth_test, "depth test");
    check(!want.depth_test || s.depth_func == GL_LEQUAL, "depth function");
    check(s.depth_mask == want.depth_mask, "depth mask");
    if (want.cull != Culling::any)
        check(s.cull_face == (want.cull == Culling::back), "cull");
    check(want.cull != Culling::back || (s.cull_face_mode == GL_BACK && s.front_face == GL_CCW), "cull mode");
    const bool mask = s.colour_mask[0] && s.colour_mask[1] == !want.red_only && s.colour_mask[2] == !want.red_only &&
                      s.colour_mask[3] == !want.red_only;
    check(mask, "colour mask");
    return out;
}

// The state of draw d against want, named by the draw's program and index.
inline void expect_pass_state(const GlRecorder& rec, size_t d, const PassState& want)
{
    EXPECT_EQ(pass_state_differences(rec.draws()[d].state, want), "")
        << rec.program_name(rec.draws()[d].state.program) << " draw " << d;
}

// Names the programs of the standard chain and the scene's downsampling
// (read when asked for, so one loaded later is named too): "mb_accum",
// "bokeh", "bokeh2", "bgfg", "downsample", "gaussblur" and "composite".
inline void name_chain_programs(GlRecorder& rec, const Scene& scene, const ChainShaders& chain)
{
    const std::pair<const Shader*, const char*> programs[] = {
        {&chain.mb_accum_shader, "mb_accum"}, {&chain.bokeh_shader, "bokeh"},
        {&chain.bokeh2_shader, "bokeh2"},     {&chain.bgfg_shader, "bgfg"},
        {&scene.downsample_shader, "downsample"}, {&chain.gaussblur_shader, "gaussblur"},
        {&chain.composite_shader, "composite"}};
    for (const auto& p : programs)
        rec.name(*p.first, p.second);
}

// The frame's one composite draw, into the window, with (white, white,
// white) as the named uniform and the frame's number.
inline void expect_composite(const GlRecorder& rec, const ChainShaders& chain, const char* white_uniform,
                             float white, int frame_num)
{
    const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
    ASSERT_EQ(composite.size(), 1u);
    const std::vector<float> v = rec.uniform_values(composite[0], white_uniform);
    ASSERT_EQ(v.size(), 3u) << white_uniform;
    for (float c : v)
        EXPECT_NEAR(c, white, 1e-6f) << white_uniform;
    EXPECT_EQ(rec.uniform1(composite[0], "frame_num"), (float)frame_num);
    EXPECT_EQ(rec.draws()[composite[0]].state.draw_framebuffer, 0u);
}
