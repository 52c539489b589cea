// The space scene's frames as GL receives them, recorded: per motion-blur
// sample the points, the accumulation passes and the hand, then the post
// chain and the composite; the state each pass draws with, the textures it
// reads and writes, its uniforms and the clock each one reads, held against
// figures worked out by hand.
#include "SpaceScene.h"
#include "cloud_checks.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float aspect = 180.0f / 320.0f; // the GL tests' window

// One frame at the runner's time (whole milliseconds, so 32.692 s is the
// float 32.692), with the cloud's spin set beforehand (no push comes while
// the clock stays outside the flick frames, so it holds).
struct SpaceFrameCase {
    double time;
    float frame_time;
    int samples;
    int frame_num;
    float spin;
};

const SpaceFrameCase frames[] = {
    // time   frame time samples frame_num spin
    {0.0, 0.0f, 2, 0, 0.0f},
    {20.0, 20.0f, 2, 2000, 0.0f},
    {24.0, 24.0f, 2, 2400, 0.0f},
    {28.02, 28.02f, 2, 2802, 0.7f},
    {32.692, 32.692f, 2, 3269, 0.7f},
    {34.8, 34.8f, 1, 3480, 0.7f},
};

enum Sway { still, moving, frozen };

// Sample i of a frame, at the frame time + i / 60 s (i / 30 of a frame of
// two samples): the camera at the sample time to whole milliseconds, the
// accumulation passes and the hand frame laid over it.
struct SpaceSampleCase {
    double frame;
    int i;
    float ts, tq;
    float cscale; // 1 + 20 (1 - smoothstep(2 tq))
    float tilt;   // 2 b^2 (3 - 2 b), b = 1 - 0.15 |tq - 20|, within 0 and 2
    float zoom;   // 1 + 0.5 smoothstep((tq - 26.2975) / 0.3)
    Sway sway;
    float swing;  // moving: -0.6 sin s, s = 3.5 x then 3 s - 2 pi past pi, x = tq - 26.6975
    int passes;
    float scale;   // 1 / (samples x passes)
    float subtime; // i / samples
    float smear;   // the first pass's "time": ts - 32.7, 2048 before it; then 1/480 s a pass
    int hand;      // trunc((ts - 24) / 0.0325), at most 329; -1 for none
};

const SpaceSampleCase samples[] = {
    // frame i  ts          tq        cscale      tilt         zoom  sway   swing        passes scale subtime smear hand
    {0.0, 0, 0.0f, 0.0f, 21.0f, 0.0f, 1.0f, still, 0, 1, 0.5f, 0.0f, 2048, -1},
    {0.0, 1, 0.016666668f, 0.016f, 20.939871f, 0.0f, 1.0f, still, 0, 1, 0.5f, 0.5f, 2048, -1},
    {20.0, 0, 20.0f, 20.0f, 1.0f, 2.0f, 1.0f, still, 0, 1, 0.5f, 0.0f, 2048, -1},
    {20.0, 1, 20.016666f, 20.016f, 1.0f, 1.9999655f, 1.0f, still, 0, 1, 0.5f, 0.5f, 2048, -1},
    {24.0, 0, 24.0f, 24.0f, 1.0f, 0.704f, 1.0f, still, 0, 1, 0.5f, 0.0f, 2048, -1},
    {24.0, 1, 24.016666f, 24.016f, 1.0f, 0.69709456f, 1.0f, still, 0, 1, 0.5f, 0.5f, 2048, 0},
    {28.02, 0, 28.02f, 28.02f, 1.0f, 0.0f, 1.5f, moving, -0.58121139f, 1, 0.5f, 0.0f, 2048, 123},
    {28.02, 1, 28.036667f, 28.036f, 1.0f, 0.0f, 1.5f, frozen, 0, 1, 0.5f, 0.5f, 2048, 124},
    {32.692, 0, 32.692f, 32.692f, 1.0f, 0.0f, 1.5f, frozen, 0, 1, 0.5f, 0.0f, 2048, 267},
    {32.692, 1, 32.708668f, 32.708f, 1.0f, 0.0f, 1.5f, frozen, 0, 16, 0.03125f, 0.5f, 0.008667f, 267},
    {34.8, 0, 34.8f, 34.8f, 1.0f, 0.0f, 1.5f, frozen, 0, 16, 0.0625f, 0.0f, 2.1f, 329},
};

SpaceScene& scene() { return *static_cast<SpaceScene*>(space_scene); }

// The camera of a sample: the cloud 2 ahead turned by 0.1 tq, shaken by the
// noise at (0, tq) about x and (4, tq) about y, tilted, swayed, and spun
// about the point 2 ahead.
Mat4 expected_view(const SpaceSampleCase& c, float spin)
{
    const NoiseTable& noise = scene().noise_table;
    const float x = c.tq - 26.6975f;
    float sway = 0;
    if (c.sway == moving)
        sway = c.swing - 0.02f * noise_lookup(noise, 10, 15 * x) - 0.01f * noise_lookup(noise, 10, 30 * x);
    else if (c.sway == frozen)
        sway = -0.5936225f - 0.02f * noise_lookup(noise, 10, 19.987478f) - 0.01f * noise_lookup(noise, 10, 39.974957f);
    return Mat4::translation(0, 0, -2) * Mat4::rotation_y(-spin) * Mat4::translation(0, 0, 2) *
           Mat4::rotation_z(sway) * Mat4::precise_rotation_x(c.tilt) *
           Mat4::precise_rotation_y(0.015 * noise_lookup(noise, 4, c.tq)) *
           Mat4::precise_rotation_x(0.015 * noise_lookup(noise, 0, c.tq)) * Mat4::translation(0, 0, -2) *
           Mat4::precise_rotation_y(0.1 * c.tq);
}

// The projection of a sample: the frustum of near 0.125 widened by the
// zoom (near 0.125 / zoom, far 20), shifted by jx = 3 r1 / W and jy = 3 r2 a / H.
void expect_projection(const Mat4& p, const SpaceSampleCase& c, float r1, float r2)
{
    const float n = 0.125f / c.zoom;
    EXPECT_NEAR(p[0], 1 / c.zoom, 1e-5f);
    EXPECT_NEAR(p[5], 1.7777778f / c.zoom, 1e-5f);
    EXPECT_NEAR(p[8], 3 * r1 / 320, 1e-7f);
    EXPECT_NEAR(p[9], 3 * r2 / 180, 1e-7f); // jy / a
    EXPECT_NEAR(p[10], -(20 + n) / (20 - n), 1e-6f);
    EXPECT_NEAR(p[14], -40 * n / (20 - n), 1e-6f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[15], 0.0f);
}

// The draws of one frame, by pass.
std::vector<ProgramRun> frame_runs(const SpaceFrameCase& frame)
{
    std::vector<ProgramRun> runs;
    for (const SpaceSampleCase& c : samples) {
        if (c.frame != frame.time)
            continue;
        runs.push_back({"points", 1});
        runs.push_back({"mb_accum", c.passes});
        if (c.hand >= 0)
            runs.push_back({"hand", 1});
    }
    add_cloud_post_runs(runs);
    runs.push_back({"composite", 1});
    return runs;
}

} // namespace

TEST(SpaceFrame, EachPassDrawsWithItsStateTexturesUniformsAndClock)
{
    ASSERT_NE(space_scene, nullptr);
    reset_space_file_state();
    SceneRunner runner(*space_scene, 280.656f);
    runner.load();
    runner.start();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    SpaceScene& s = scene();

    GlRecorder rec;
    name_cloud_programs(rec, s);
    rec.name(s.mb_accum_shader, "mb_accum");
    rec.name(s.hand_shader, "hand");

    // The jitter draws continue the scene generator after the initial
    // states and the noise table: two per sample, x first.
    Rng jitter = rng_after_particle_ball(scene_rng_state);
    {
        std::unique_ptr<NoiseTable> table(new NoiseTable[1]);
        fill_noise_table(*table, jitter);
    }

    for (const SpaceFrameCase& frame : frames) {
        SCOPED_TRACE(frame.time);
        ASSERT_EQ(s.spin_velocity, 0.0f);
        s.spin_angle = frame.spin;
        // The frame accumulates into framebuffers[0] as it stands now.
        const GLuint frame_fbo = s.framebuffers[0], frame_texture = s.render_textures[0];
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        ASSERT_EQ(rec.program_runs(0, rec.draws().size()), frame_runs(frame));

        // The frame's image cleared to 0 in all four channels, then each
        // sample's target in red, green and blue.
        ASSERT_EQ(rec.clears().size(), 1 + (size_t)frame.samples);
        const GlDrawState& cleared = rec.clears()[0].state;
        EXPECT_EQ(cleared.draw_framebuffer, frame_fbo);
        EXPECT_EQ(cleared.colour_texture0, frame_texture);
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(cleared.colour_mask[k]) << k;
            EXPECT_EQ(cleared.clear_colour[k], 0.0f) << k;
        }

        size_t d = 0;
        for (const SpaceSampleCase& c : samples) {
            if (c.frame != frame.time)
                continue;
            SCOPED_TRACE(c.i);
            // The points, straight into the sample target: the four
            // snapshots on units 0 to 3, the triangle on 4, no vertex array.
            const size_t points = d;
            const RecordedDraw& draw = rec.draws()[points];
            expect_pass_state(rec, points,
                              cloud_pass(s.framebuffers[6], s.render_textures[6], 320, 180, GL_ONE, false));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(draw.state.texture(k, GL_TEXTURE_2D), s.particle_data_textures[k]) << "unit " << k;
            EXPECT_EQ(draw.state.texture(4, GL_TEXTURE_2D), s.particle_triangle_tex);
            EXPECT_STREQ(draw.call, "glDrawArrays");
            EXPECT_EQ(draw.mode, (GLenum)GL_POINTS);
            EXPECT_EQ(draw.first, 0);
            EXPECT_EQ(draw.count, 1048576);
            EXPECT_TRUE(draw.attributes.empty());
            const RecordedClear& sample_clear = rec.clears()[1 + (size_t)c.i];
            EXPECT_LT(sample_clear.event, draw.event);
            EXPECT_TRUE(points == 0 || sample_clear.event > rec.draws()[points - 1].event);
            EXPECT_EQ(sample_clear.state.colour_texture0, s.render_textures[6]);
            EXPECT_FALSE(sample_clear.state.colour_mask[3]);

            EXPECT_FLOAT_EQ(rec.uniform1(points, "time"), c.tq);
            EXPECT_FLOAT_EQ(rec.uniform1(points, "cscale"), c.cscale);
            EXPECT_FLOAT_EQ(rec.uniform1(points, "aspect_ratio"), aspect);
            const Mat4 modelview = recorded_matrix(rec.uniform_values(points, "modelview"));
            EXPECT_EQ(matrix_differences(modelview, expected_view(c, frame.spin), 1e-5f), "") << "modelview";
            const Mat4 projection = recorded_matrix(rec.uniform_values(points, "projection"));
            const float r1 = jitter.unit(), r2 = jitter.unit();
            expect_projection(projection, c, r1, r2);
            const Mat4 projection_inv = recorded_matrix(rec.uniform_values(points, "projection_inv"));
            EXPECT_EQ(matrix_differences(projection * projection_inv, Mat4::identity(), 1e-4f), "")
                << "projection times projection_inv";

            // The accumulation passes into the frame, adding the sample.
            for (int j = 0; j < c.passes; ++j) {
                SCOPED_TRACE(j);
                const size_t a = points + 1 + (size_t)j;
                const RecordedDraw& acc = rec.draws()[a];
                expect_pass_state(rec, a, cloud_pass(frame_fbo, frame_texture, 320, 180, GL_ONE, false));
                EXPECT_EQ(acc.state.texture(0, GL_TEXTURE_2D), s.render_textures[6]);
                EXPECT_EQ(acc.state.texture(1, GL_TEXTURE_2D), s.noise2d_tex);
                EXPECT_STREQ(acc.call, "glDrawRangeElements");
                ASSERT_NE(acc.attribute(0), nullptr);
                EXPECT_EQ(acc.attribute(0)->buffer, 0u);
                EXPECT_FLOAT_EQ(rec.uniform1(a, "scale"), c.scale);
                EXPECT_FLOAT_EQ(rec.uniform1(a, "subtime"), c.subtime);
                if (c.passes == 1) {
                    EXPECT_EQ(rec.uniform1(a, "time"), 2048.0f);
                } else {
                    EXPECT_NEAR(rec.uniform1(a, "time"), c.smear + (float)j / 480, 2e-6f);
                }
            }
            d = points + 1 + (size_t)c.passes;

            // The hand over what is accumulated so far, premultiplied.
            if (c.hand >= 0) {
                const RecordedDraw& hand = rec.draws()[d];
                expect_pass_state(rec, d,
                                  cloud_pass(frame_fbo, frame_texture, 320, 180, GL_ONE_MINUS_SRC_ALPHA, false));
                EXPECT_EQ(hand.state.texture(0, GL_TEXTURE_2D), s.hand_frame_texs[c.hand]);
                EXPECT_EQ(rec.uniform_values(d, "screen_res"), std::vector<float>({1280, 720}));
                EXPECT_STREQ(hand.call, "glDrawRangeElements");
                ++d;
            }
        }

        // The post chain over the accumulated frame, on the frame's clock;
        // the composite reads what it wrote.
        const size_t post = d;
        const GlDrawState& recombined = rec.draws()[post + 4].state;
        EXPECT_NE(recombined.draw_framebuffer, 0u);
        EXPECT_NE(recombined.colour_texture0, frame_texture);
        expect_cloud_post_passes(rec, s, post, frame_texture, recombined.draw_framebuffer,
                                 recombined.colour_texture0, frame.frame_time);
        const size_t composite = post + 5;
        expect_cloud_composite(rec, composite, recombined.colour_texture0, s.noise2d_tex, frame.frame_num);
        EXPECT_EQ(rec.uniform(composite, "tex2_fade"), nullptr);
    }

    // The spin's pushes follow the scene's own clock, not the music's: frame
    // 135 (28.4 s) pushes, frame 138 (28.5 s) does not.
    s.spin_angle = 0;
    s.spin_velocity = 0;
    s.music_time = 280.656f + 28.4f;
    s.time = 28.4f;
    s.update();
    EXPECT_FLOAT_EQ(s.spin_angle, 0.01f);
    EXPECT_FLOAT_EQ(s.spin_velocity, 0.0097f);
    s.music_time = 280.656f + 28.5f;
    s.time = 28.5f;
    s.update();
    EXPECT_FLOAT_EQ(s.spin_angle, 0.0197f);
    EXPECT_FLOAT_EQ(s.spin_velocity, 0.009409f);
}
