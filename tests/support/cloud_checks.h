// Checks on the recorded frames of the particle-cloud scenes (header only,
// for gtest files): the state a pass draws with, its vertex arrays, the five
// post passes that reduce, blur and recombine a particle image, the
// composite, recorded matrices, and the scene generator as the initial
// states leave it.
#pragma once
#include "Mat.h"
#include "Rng.h"
#include "TextureParticles.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

// What one pass of a cloud scene draws with. Depth test, depth writes and
// culling are always off.
struct CloudPass {
    const char* pass;
    GLuint framebuffer;
    GLuint target;       // the texture on colour attachment 0; 0 for the window
    GLenum draw_buffer;  // GL_COLOR_ATTACHMENT0, or GL_BACK for the window
    GLint width, height; // the viewport, from (0, 0)
    GLenum blend_dst;    // blending with (GL_ONE, blend_dst); GL_NONE: off
    bool alpha_written;
};

constexpr GLenum no_blend = GL_NONE;

// The differences between a draw's (or clear's) state and the pass's, as
// text; empty when none.
inline std::string cloud_pass_differences(const GlDrawState& s, const CloudPass& want)
{
    std::string out;
    auto check = [&out](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    check(s.draw_framebuffer == want.framebuffer, "framebuffer");
    check(s.colour_texture0 == want.target, "target texture");
    check(s.draw_buffers[0] == want.draw_buffer && s.draw_buffers[1] == GL_NONE, "draw buffers");
    check(s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == want.width && s.viewport[3] == want.height,
          "viewport");
    check(s.blend == (want.blend_dst != no_blend), "blend");
    check(!s.blend || want.blend_dst == no_blend || (s.blend_src == GL_ONE && s.blend_dst == want.blend_dst),
          "blend function");
    check(!s.depth_test, "depth test");
    check(!s.depth_mask, "depth mask");
    check(!s.cull_face, "cull");
    check(s.colour_mask[0] && s.colour_mask[1] && s.colour_mask[2] && s.colour_mask[3] == want.alpha_written,
          "colour mask");
    return out;
}

inline void expect_cloud_pass(const GlDrawState& s, const CloudPass& want)
{
    EXPECT_EQ(cloud_pass_differences(s, want), "") << want.pass;
}

// A uniform's 16 values as a matrix (the identity, and a failure, when it
// is not one).
inline Mat4 recorded_mat4(const std::vector<float>& v)
{
    Mat4 m = Mat4::identity();
    if (v.size() == 16)
        std::copy(v.begin(), v.end(), m.m);
    else
        ADD_FAILURE() << "not a matrix: " << v.size() << " values";
    return m;
}

inline void expect_mat4_near(const Mat4& actual, const Mat4& expected, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", element " << i;
}

// A draw's only vertex array: attribute `index`, two tightly packed floats
// from the start of `buffer`.
inline void expect_only_buffer_attribute(const RecordedDraw& d, GLuint index, GLuint buffer)
{
    ASSERT_EQ(d.attributes.size(), 1u);
    const RecordedAttribute& a = d.attributes[0];
    EXPECT_EQ(a.index, index);
    EXPECT_EQ(a.size, 2);
    EXPECT_EQ(a.type, (GLenum)GL_FLOAT);
    EXPECT_EQ(a.stride, 0);
    EXPECT_EQ(a.buffer, buffer);
    EXPECT_EQ(a.pointer, nullptr);
}

// A draw of the unit square from quad_vbo: attribute 0 only, the first four
// vertices as a strip.
inline void expect_quad_vbo_strip(const RecordedDraw& d, GLuint quad_vbo, const char* pass)
{
    SCOPED_TRACE(pass);
    EXPECT_STREQ(d.call, "glDrawArrays");
    EXPECT_EQ(d.mode, (GLenum)GL_TRIANGLE_STRIP);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.count, 4);
    expect_only_buffer_attribute(d, 0, quad_vbo);
}

// The recorder's names for the cloud's programs: "update", "init",
// "points", "downsample", "blur", "postproc" and "composite".
inline void name_cloud_programs(GlRecorder& rec, const TextureParticles& cloud)
{
    rec.name(cloud.particle_update_shader, "update");
    rec.name(cloud.particle_init_shader, "init");
    rec.name(cloud.particle_shader, "points");
    rec.name(cloud.bloom_downsample_shader, "downsample");
    rec.name(cloud.bloom_blur_shader, "blur");
    rec.name(cloud.postproc_shader, "postproc");
    rec.name(cloud.composite_shader, "composite");
}

// The post passes as runs of program_runs().
inline void add_cloud_post_runs(std::vector<std::pair<std::string, int>>& runs)
{
    runs.push_back({"downsample", 2});
    runs.push_back({"blur", 2});
    runs.push_back({"postproc", 1});
}

// A scene generator after the initial states: fill_particle_ball's draws
// taken from the generator's first state.
inline Rng rng_after_particle_ball(const RngState& state)
{
    Rng rng = state.make();
    std::vector<float> ball((size_t)particle_count * 4);
    fill_particle_ball(ball.data(), rng);
    return rng;
}

// The composite of draw d: into the window's back buffer at the window
// size, not blended, `image` on unit 0 and `noise` on unit 1 from client
// memory, "frame_num" the integer frame_num.
inline void expect_cloud_composite(const GlRecorder& rec, size_t d, GLuint image, GLuint noise, int frame_num)
{
    ASSERT_LT(d, rec.draws().size());
    const RecordedDraw& draw = rec.draws()[d];
    EXPECT_EQ(rec.program_name(draw.state.program), "composite");
    const GlDrawState& c = draw.state;
    EXPECT_EQ(c.draw_framebuffer, 0u);
    EXPECT_EQ(c.draw_buffers[0], (GLenum)GL_BACK);
    EXPECT_EQ(c.viewport[2], gl_window_width());
    EXPECT_EQ(c.viewport[3], gl_window_height());
    EXPECT_FALSE(c.blend);
    EXPECT_EQ(c.texture(0, GL_TEXTURE_2D), image);
    EXPECT_EQ(c.texture(1, GL_TEXTURE_2D), noise);
    EXPECT_EQ(c.samplers[2], 0u);
    EXPECT_STREQ(draw.call, "glDrawRangeElements");
    ASSERT_NE(draw.attribute(0), nullptr);
    EXPECT_EQ(draw.attribute(0)->buffer, 0u);
    const RecordedUniform* frame = rec.uniform(d, "frame_num");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->integer);
    EXPECT_EQ(frame->value, std::vector<float>({(float)frame_num}));
}

// The five post passes from draw `first` on, at the window size W x H: the
// particle image `source` halved into half_texture and quartered into
// quarter_texture (W >> 1 x H >> 1, then W >> 2 x H >> 2), blurred along x
// into half_texture and along y back into quarter_texture, then recombined
// by postproc_shader with the sharp image into `target_framebuffer`
// (`target` attached) with "time" = time (NaN: the program has no "time").
// None blends and none writes alpha.
inline void expect_cloud_post_passes(const GlRecorder& rec, const TextureParticles& cloud, size_t first,
                                     GLuint source, GLuint target_framebuffer, GLuint target, float time)
{
    ASSERT_LE(first + 5, rec.draws().size());
    const GLint w = gl_window_width(), h = gl_window_height();
    const GLuint post = cloud.post_framebuffer;
    const GLuint half = cloud.half_texture, quarter = cloud.quarter_texture;
    const struct {
        const Shader& program;
        CloudPass state;
        GLuint read; // on unit 0
        int axis[2]; // the blur's, as integers
    } passes[] = {
        {cloud.bloom_downsample_shader, {"halve", post, half, GL_COLOR_ATTACHMENT0, w >> 1, h >> 1, no_blend, false}, source, {}},
        {cloud.bloom_downsample_shader, {"quarter", post, quarter, GL_COLOR_ATTACHMENT0, w >> 2, h >> 2, no_blend, false}, half, {}},
        {cloud.bloom_blur_shader, {"blur x", post, half, GL_COLOR_ATTACHMENT0, w >> 2, h >> 2, no_blend, false}, quarter, {1, 0}},
        {cloud.bloom_blur_shader, {"blur y", post, quarter, GL_COLOR_ATTACHMENT0, w >> 2, h >> 2, no_blend, false}, half, {0, 1}},
        {cloud.postproc_shader, {"recombine", target_framebuffer, target, GL_COLOR_ATTACHMENT0, w, h, no_blend, false}, source, {}},
    };
    for (size_t k = 0; k < 5; ++k) {
        const auto& want = passes[k];
        SCOPED_TRACE(want.state.pass);
        const size_t d = first + k;
        const RecordedDraw& draw = rec.draws()[d];
        EXPECT_EQ(draw.state.program, want.program.program);
        expect_cloud_pass(draw.state, want.state);
        expect_quad_vbo_strip(draw, cloud.quad_vbo, want.state.pass);
        EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), want.read);
        if (want.program.program == cloud.bloom_blur_shader.program) {
            const RecordedUniform* axis = rec.uniform(d, "axis");
            ASSERT_NE(axis, nullptr);
            EXPECT_TRUE(axis->integer);
            EXPECT_EQ(axis->value, std::vector<float>({(float)want.axis[0], (float)want.axis[1]}));
        }
    }
    // The blurred image read magnified through the linear sampler, the
    // sharp one texel for texel.
    const size_t d = first + 4;
    const GlDrawState& s = rec.draws()[d].state;
    EXPECT_EQ(s.texture(2, GL_TEXTURE_2D), quarter);
    EXPECT_EQ(s.samplers[2], cloud.linear_sampler);
    EXPECT_EQ(s.samplers[0], 0u);
    if (std::isnan(time)) {
        EXPECT_EQ(rec.uniform(d, "time"), nullptr);
    } else {
        EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), time);
    }
}
