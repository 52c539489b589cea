// Checks on the recorded frames of the particle-cloud scenes (header only,
// for gtest files): the state row of a pass, its vertex arrays, the five
// post passes that reduce, blur and recombine a particle image, the
// composite, and the scene generator as the initial states leave it.
#pragma once
#include "Rng.h"
#include "TextureParticles.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

// How a pass of a cloud scene draws: into colour attachment 0 of the
// framebuffer (the window's back buffer for 0), target attached, over
// width x height; blending with (GL_ONE, blend_dst) unless GL_NONE; red,
// green and blue written, alpha as given; no depth test or writes, no
// culling.
inline PassState cloud_pass(GLuint framebuffer, GLuint target, int width, int height, GLenum blend_dst,
                            bool alpha_written)
{
    PassState pass = {framebuffer, 1, width, height, blend_dst == GL_NONE ? (GLenum)GL_NONE : (GLenum)GL_ONE,
                      blend_dst, GL_NONE, false, Toggle::off};
    pass.colour = alpha_written ? Channels::rgba : Channels::rgb;
    pass.target = target;
    return pass;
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
inline void add_cloud_post_runs(std::vector<ProgramRun>& runs)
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
    expect_composite(rec, d, frame_num);
    const GlDrawState& c = draw.state;
    EXPECT_EQ(c.texture(0, GL_TEXTURE_2D), image);
    EXPECT_EQ(c.texture(1, GL_TEXTURE_2D), noise);
    EXPECT_EQ(c.samplers[2], 0u);
    EXPECT_STREQ(draw.call, "glDrawRangeElements");
    ASSERT_NE(draw.attribute(0), nullptr);
    EXPECT_EQ(draw.attribute(0)->buffer, 0u);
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
        const char* pass;
        const Shader& program;
        PassState state;
        GLuint read; // on unit 0
        int axis[2]; // the blur's, as integers
    } passes[] = {
        {"halve", cloud.bloom_downsample_shader, cloud_pass(post, half, w >> 1, h >> 1, GL_NONE, false), source, {}},
        {"quarter", cloud.bloom_downsample_shader, cloud_pass(post, quarter, w >> 2, h >> 2, GL_NONE, false), half, {}},
        {"blur x", cloud.bloom_blur_shader, cloud_pass(post, half, w >> 2, h >> 2, GL_NONE, false), quarter, {1, 0}},
        {"blur y", cloud.bloom_blur_shader, cloud_pass(post, quarter, w >> 2, h >> 2, GL_NONE, false), half, {0, 1}},
        {"recombine", cloud.postproc_shader, cloud_pass(target_framebuffer, target, w, h, GL_NONE, false), source, {}},
    };
    for (size_t k = 0; k < 5; ++k) {
        const auto& want = passes[k];
        SCOPED_TRACE(want.pass);
        const size_t d = first + k;
        const RecordedDraw& draw = rec.draws()[d];
        EXPECT_EQ(draw.state.program, want.program.program);
        expect_pass_state(rec, d, want.state);
        expect_quad_vbo_strip(draw, cloud.quad_vbo, want.pass);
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
