// The title scene's frames as GL receives them, recorded: the update pass,
// then per motion-blur sample the points, the five post passes and the
// accumulation, then the composite; the state each pass draws with, the
// textures it reads and writes, its uniforms and the clock each one reads,
// held against figures worked out by hand.
#include "IntroScene.h"
#include "cloud_checks.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float aspect = 180.0f / 320.0f; // the GL tests' window

// One rendered frame: the n-th (from 0) of the scene, whatever its time.
struct IntroFrameCase {
    double time;
    int step;          // the update pass's step number
    float update_time; // its "time": step * 0.04, not the scene's clock
    int read, write;   // the data textures it reads and writes
    float fade;        // "tex2_fade"
    int frame_num;
};

const IntroFrameCase frames[] = {
    // time  step  update  read write  fade  frame_num
    {0.0, 0, 0.0f, 0, 1, 0.0f, 0},
    {6.0, 1, 0.04f, 1, 0, 0.0f, 600},
    {6.25, 2, 0.08f, 0, 1, 0.5f, 625},
    {6.5, 3, 0.12f, 1, 0, 1.0f, 650},
};

// Sample i of a frame at the frame time + i / 70 s: its view
// R_x(theta) T(x0, y0, z0) R_y(turn), the first camera to 6 s inclusive.
struct IntroSampleCase {
    double frame;
    int i;
    float t;     // the sample time
    float ftime; // its fraction of the shutter
    float theta, x0, y0, z0, turn;
};

const IntroSampleCase samples[] = {
    // frame  i  t           ftime  theta  x0  y0     z0           turn (0.04 t)
    {0.0, 0, 0.0f, 0.0f, 0.5f, 0, -1, -2.5f, 0.0f},
    {0.0, 1, 0.014285714f, 0.5f, 0.5f, 0, -1, -2.4994286f, 0.00057142857f},
    {6.0, 0, 6.0f, 0.0f, 0.5f, 0, -1, -2.26f, 0.24f},
    {6.0, 1, 6.0142857f, 0.5f, 1.5f, 2, -2.2f, -0.25942857f, 0.24057143f},
    {6.25, 0, 6.25f, 0.0f, 1.5f, 2, -2.2f, -0.25f, 0.25f},
    {6.25, 1, 6.2642857f, 0.5f, 1.5f, 2, -2.2f, -0.24942857f, 0.25057143f},
    {6.5, 0, 6.5f, 0.0f, 1.5f, 2, -2.2f, -0.24f, 0.26f},
    {6.5, 1, 6.5142857f, 0.5f, 1.5f, 2, -2.2f, -0.23942857f, 0.26057143f},
};

IntroScene& scene() { return *static_cast<IntroScene*>(intro_scene); }

// The draws of one frame, by pass: the update, then per sample the points,
// the five post passes and the accumulation, then the composite.
std::vector<ProgramRun> frame_runs()
{
    std::vector<ProgramRun> runs = {{"update", 1}};
    for (int i = 0; i < 2; ++i) {
        runs.push_back({"points", 1});
        add_cloud_post_runs(runs);
        runs.push_back({"mb_accum", 1});
    }
    runs.push_back({"composite", 1});
    return runs;
}

// The projection of a sample from its two jitter draws r1, r2: the near
// rectangle's left edge -0.21875 (1 + r1 / W), its right 0.21875 (1 + r2 a / H),
// its height 0.21875 a either way; near 0.125, far 512.
void expect_projection(const Mat4& p, float r1, float r2)
{
    const float left = -0.21875f * (1 + r1 / 320), right = 0.21875f * (1 + r2 * aspect / 180);
    EXPECT_NEAR(p[0], 0.25f / (right - left), 1e-6f);
    EXPECT_NEAR(p[8], (right + left) / (right - left), 1e-7f);
    EXPECT_NEAR(p[5], 1.0158730f, 1e-6f); // 0.25 / (0.4375 a)
    EXPECT_EQ(p[9], 0.0f);
    EXPECT_NEAR(p[10], -1.0004884f, 1e-6f); // -512.125 / 511.875
    EXPECT_NEAR(p[14], -0.25006105f, 1e-6f); // -128 / 511.875
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[15], 0.0f);
}

// The points of a sample: into the particle image with additive blending,
// the current state (the one the update wrote) on unit 1 and the previous
// on unit 0, one point per entry of the uv buffer.
void expect_points(const GlRecorder& rec, size_t d, const IntroFrameCase& frame)
{
    const IntroScene& s = scene();
    const RecordedDraw& draw = rec.draws()[d];
    expect_pass_state(rec, d, cloud_pass(s.post_framebuffer, s.particle_output_texture, 320, 180, GL_ONE, false));
    EXPECT_EQ(draw.state.texture(1, GL_TEXTURE_2D), s.particle_data_textures[frame.write]);
    EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), s.particle_data_textures[frame.read]);
    EXPECT_STREQ(draw.call, "glDrawArrays");
    EXPECT_EQ(draw.mode, (GLenum)GL_POINTS);
    EXPECT_EQ(draw.first, 0);
    EXPECT_EQ(draw.count, 1048576);
    expect_only_buffer_attribute(draw, 4, s.particle_uv_buffer);
    EXPECT_FLOAT_EQ(rec.uniform1(d, "aspect_ratio"), aspect);
}

// A clear to 0 of red, green and blue only.
void expect_black_rgb_clear(const GlDrawState& s)
{
    for (float c : s.clear_colour)
        EXPECT_EQ(c, 0.0f);
    EXPECT_TRUE(s.colour_mask[0] && s.colour_mask[1] && s.colour_mask[2]);
    EXPECT_FALSE(s.colour_mask[3]);
}

// The clear just before draw d: no draw between them.
const RecordedClear* clear_before(const GlRecorder& rec, size_t d)
{
    const RecordedClear* found = nullptr;
    for (const RecordedClear& c : rec.clears())
        if (c.event < rec.draws()[d].event)
            found = &c;
    if (found && d > 0 && found->event < rec.draws()[d - 1].event)
        return nullptr;
    return found;
}

} // namespace

TEST(IntroFrame, EachPassDrawsWithItsStateTexturesUniformsAndClock)
{
    ASSERT_NE(intro_scene, nullptr);
    reset_intro_file_state();
    SceneRunner runner(*intro_scene, 79.943f);
    runner.load();
    runner.start();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    IntroScene& s = scene();

    GlRecorder rec;
    name_cloud_programs(rec, s);
    rec.name(s.mb_accum_shader, "mb_accum");

    // The jitter draws continue the scene generator after the initial
    // states: two per sample, left edge first.
    Rng jitter = rng_after_particle_ball(scene_rng_state);

    for (const IntroFrameCase& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        ASSERT_EQ(rec.program_runs(0, rec.draws().size()), frame_runs());

        // The update: the state the last frame wrote in, the other out, red,
        // green and blue only.
        expect_pass_state(rec, 0, cloud_pass(s.particle_framebuffer, s.particle_data_textures[frame.write], 1024,
                                             1024, GL_NONE, false));
        EXPECT_EQ(rec.draws()[0].state.texture(0, GL_TEXTURE_2D), s.particle_data_textures[frame.read]);
        expect_quad_vbo_strip(rec.draws()[0], s.quad_vbo, "update");
        EXPECT_FLOAT_EQ(rec.uniform1(0, "time"), frame.update_time);

        // The frame's target is cleared to 0 after the update, red, green
        // and blue; then each sample's particle image.
        ASSERT_EQ(rec.clears().size(), 3u);
        const GlDrawState& cleared = rec.clears()[0].state;
        EXPECT_EQ(cleared.draw_framebuffer, s.framebuffers[0]);
        EXPECT_EQ(cleared.colour_texture0, s.render_textures[0]);
        expect_black_rgb_clear(cleared);
        EXPECT_GT(rec.clears()[0].event, rec.draws()[0].event);

        for (const IntroSampleCase& sample : samples) {
            if (sample.frame != frame.time)
                continue;
            SCOPED_TRACE(sample.i);
            const size_t points = 1 + 7 * (size_t)sample.i;
            expect_points(rec, points, frame);
            // The particle image cleared to 0 just before its points.
            const RecordedClear* clear = clear_before(rec, points);
            ASSERT_NE(clear, nullptr);
            EXPECT_EQ(clear->state.draw_framebuffer, s.post_framebuffer);
            EXPECT_EQ(clear->state.colour_texture0, s.particle_output_texture);
            expect_black_rgb_clear(clear->state);

            EXPECT_FLOAT_EQ(rec.uniform1(points, "ftime"), sample.ftime);
            const Mat4 view = Mat4::rotation_x(sample.theta) *
                              Mat4::translation(sample.x0, sample.y0, sample.z0) * Mat4::rotation_y(sample.turn);
            const Mat4 modelview = recorded_matrix(rec.uniform_values(points, "modelview"));
            EXPECT_EQ(matrix_differences(modelview, view, 2e-6f), "") << "modelview";
            if (sample.t == 0) {
                // R_x(0.5) T(0, -1, -2.5) by hand.
                EXPECT_NEAR(modelview[5], 0.87758256f, 1e-6f);
                EXPECT_NEAR(modelview[6], 0.47942554f, 1e-6f);
                EXPECT_NEAR(modelview[13], 0.32098129f, 1e-6f);
                EXPECT_NEAR(modelview[14], -2.67338194f, 1e-6f);
            }
            const float r1 = jitter.unit(), r2 = jitter.unit();
            expect_projection(recorded_matrix(rec.uniform_values(points, "projection")), r1, r2);

            expect_cloud_post_passes(rec, s, points + 1, s.particle_output_texture, s.framebuffers[6],
                                     s.render_textures[6], NAN);

            // The sample added into the frame at half weight.
            const size_t accumulation = points + 6;
            const RecordedDraw& acc = rec.draws()[accumulation];
            expect_pass_state(rec, accumulation,
                              cloud_pass(s.framebuffers[0], s.render_textures[0], 320, 180, GL_ONE, false));
            EXPECT_EQ(acc.state.texture(0, GL_TEXTURE_2D), s.render_textures[6]);
            EXPECT_EQ(acc.state.samplers[2], 0u);
            EXPECT_STREQ(acc.call, "glDrawRangeElements");
            ASSERT_NE(acc.attribute(0), nullptr);
            EXPECT_EQ(acc.attribute(0)->buffer, 0u);
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), 0.5f);
        }

        // The composite into the window: the frame, the noise and the title
        // fading in on the frame's clock.
        const size_t composite = rec.draws().size() - 1;
        expect_cloud_composite(rec, composite, s.render_textures[0], s.noise2d_tex, frame.frame_num);
        EXPECT_EQ(rec.draws()[composite].state.texture(2, GL_TEXTURE_2D), s.title_texture);
        EXPECT_NE(s.title_texture, 0u);
        EXPECT_FLOAT_EQ(rec.uniform1(composite, "tex2_fade"), frame.fade);
    }

    // The clocks of the uniforms the scene's programs leave unread: stand-ins
    // that read them. The points and the post pass get the sample time, the
    // accumulation the sample's fraction.
    const char* const reads_time = "#version 330\nuniform float time;\nuniform float scale;\n"
                                   "out vec4 output_colour;\nvoid main() { output_colour = vec4(time * scale); }\n";
    GLuint points_stub = program_with_fragment("shaders/generic_v.glsl", reads_time, "points");
    GLuint postproc_stub = program_with_fragment("shaders/intro/postproc_vertex_shader.glsl", reads_time, "post");
    GLuint accumulation_stub = program_with_fragment("shaders/generic_v.glsl", reads_time, "accumulation");
    std::swap(s.particle_shader.program, points_stub);
    std::swap(s.postproc_shader.program, postproc_stub);
    std::swap(s.mb_accum_shader.program, accumulation_stub);
    record_frame(rec, runner, 7.0);
    std::swap(s.particle_shader.program, points_stub);
    std::swap(s.postproc_shader.program, postproc_stub);
    std::swap(s.mb_accum_shader.program, accumulation_stub);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    ASSERT_EQ(rec.draws().size(), 16u);
    const float sample_times[2] = {7.0f, 7.0142857f};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const size_t points = 1 + 7 * (size_t)i;
        EXPECT_EQ(rec.draws()[points].state.program, points_stub);
        EXPECT_NEAR(rec.uniform1(points, "time"), sample_times[i], 1e-6f);
        EXPECT_EQ(rec.draws()[points + 5].state.program, postproc_stub);
        EXPECT_NEAR(rec.uniform1(points + 5, "time"), sample_times[i], 1e-6f);
        EXPECT_EQ(rec.draws()[points + 6].state.program, accumulation_stub);
        EXPECT_FLOAT_EQ(rec.uniform1(points + 6, "time"), 0.5f * (float)i);
    }
    for (GLuint p : {points_stub, postproc_stub, accumulation_stub})
        glDeleteProgram(p);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
