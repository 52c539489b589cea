// The tower scene's frames as GL receives them, recorded: the draws of each
// motion-blur sample in order, the state of the objects and the particle
// passes, each object's place, tumble and fall, the camera and jitter of each
// sample on its own clock, and the white on the frame's, held against figures
// worked out by hand.
#include "Gemdrake2Scene.h"
#include "Rng.h"
#include "gl_context.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float aspect = 180.0f / 320.0f; // the GL tests' window

struct TowerFrame {
    double time;
    float white; // the composite's "addcolour"
    int frame_num;
};

const TowerFrame frames[] = {
    {1.0, 0.0f, 100},    // the background objects half faded in
    {6.0, 0.0f, 600},    // the second viewpoint from the second foreground sample on
    {16.0, 0.0f, 1600},  // turning aside, the first objects falling
    {22.9, 0.25f, 2290}, // the full turn, fading to white
};

// A sample of a frame: span 0 the background one, 1 + j foreground sample j.
struct TowerSample {
    double frame;
    size_t span;
    float ts;
    float d;      // the first view's distance along the axis
    bool second;  // the second viewpoint
    float turn;   // about y, from 10 s
    float slide;  // along the view axis, from 10 s
    float fade;   // the background objects' pattern layers
};

const TowerSample samples[] = {
    // frame span ts         d            second turn        slide       fade
    {1.0, 0, 1.0f, -54.8f, false, 0, 0, 0.5f},
    {1.0, 1, 1.0f, -44.8f, false, 0, 0, 1},
    {1.0, 7, 1.0244898f, -44.795102f, false, 0, 0, 1},
    {6.0, 0, 6.0f, -53.8f, false, 0, 0, 1},
    {6.0, 1, 6.0f, -43.8f, false, 0, 0, 1}, // 6 s exactly: still the first view
    {6.0, 2, 6.0040817f, -43.799184f, true, 0, 0, 1},
    {16.0, 0, 16.0f, -51.8f, true, -0.1134f, 3.0276f, 1},
    {16.0, 1, 16.0f, -41.8f, true, -0.1134f, 3.0276f, 1},
    {16.0, 7, 16.0244904f, -41.795102f, true, -0.1140165f, 3.052366f, 1},
    {22.9, 0, 22.9f, -50.42f, true, -0.175f, 13.99508f, 1},
    {22.9, 7, 22.92449f, -40.415102f, true, -0.175f, 14.048269f, 1},
};

Gemdrake2Scene& scene() { return *static_cast<Gemdrake2Scene*>(gemdrake2_scene); }

float value(const ParamStep& step, const char* name)
{
    auto found = step.values.find(name);
    return found == step.values.end() ? 0.0f : found->second;
}

// The camera: R_y(beta) R_x(alpha) T(0, 0, d), then the second viewpoint
// R_y(-0.1) T(0, -0.25, 15), then T(0, 0, slide) R_y(turn).
Mat4 view(const TowerSample& s)
{
    const double t = s.ts;
    const float alpha = (float)(0.01 * std::sin(17 * t) / 128), beta = (float)(0.01 * std::cos(15 * t) / 128);
    Mat4 v = Mat4::rotation_y(beta) * Mat4::rotation_x(alpha) * Mat4::translation(0, 0, s.d);
    if (s.second)
        v = Mat4::rotation_y(-0.1f) * Mat4::translation(0, -0.25f, 15) * v;
    if (s.slide > 0)
        v = Mat4::translation(0, 0, s.slide) * Mat4::rotation_y(s.turn) * v;
    return v;
}

// Object i at time t: T(d cos a, height - drop, d sin a) R_y(ay) R_x(ax) S;
// it drops 0.9 m^2, m = max(t - 15 - 0.1 i, 0), but object 27, which turns
// at 0.96 and stays. The names the tower never draws (rot_z, its speed, the
// section's turn) are 0.
Mat4 placed(const ParamStep& step, int i, float t)
{
    const float k = i == 27 ? 0.96f : 1.0f;
    const float m = std::max(t - 15 - 0.1f * (float)i, 0.0f);
    const float drop = i == 27 ? 0.0f : 0.9f * m * m;
    const float ax = value(step, "rot_x") + t * value(step, "rot_spd_x") * k;
    const float ay = value(step, "rot_y") + t * value(step, "rot_spd_y") * k;
    const float d = value(step, "distance"), a = value(step, "angle");
    return Mat4::translation(d * std::cos(a), value(step, "height") - drop, d * std::sin(a)) * Mat4::rotation_y(ay) *
           Mat4::rotation_x(ax) * Mat4::scale(value(step, "sca_x"), value(step, "sca_y"), value(step, "sca_z"));
}

void expect_uniform_near(const GlRecorder& rec, size_t d, const char* name, float want, float tolerance)
{
    if (uses_uniform(rec, d, name)) {
        EXPECT_NEAR(rec.uniform1(d, name), want, tolerance) << name;
    }
}

// The objects of the sample's layer in the tower's order, then (foreground)
// the particle step and the particles.
void expect_sample(const GlRecorder& rec, const TowerSample& sample, std::pair<size_t, size_t> span, float r1,
                   float r2, const GLuint particle_fbs[2])
{
    Gemdrake2Scene& s = scene();
    const bool background = sample.span == 0;
    const int w = gl_window_width(), h = gl_window_height();

    Mat4 projection = {{0}};
    projection[0] = 1.9626104f;
    projection[5] = 1.9626104f / aspect;
    projection[8] = 3 * r1 / 320;
    projection[9] = 3 * r2 / 180;
    projection[10] = -1.00003f;
    projection[11] = -1;
    projection[14] = -0.0076665618f;
    const Mat4 v = view(sample);

    std::vector<int> objects;
    for (int i = 0; i < (int)s.param_sequence.steps.size(); ++i)
        if ((value(s.param_sequence.steps[i], "background") > 0.5f) == background)
            objects.push_back(i);
    const std::vector<size_t> draws = rec.draws_of(s.forrest2_shader, span.first, span.second);
    ASSERT_EQ(draws.size(), objects.size());
    for (size_t n = 0; n < draws.size(); ++n) {
        const int i = objects[n];
        SCOPED_TRACE("object " + std::to_string(i));
        const ParamStep& step = s.param_sequence.steps[i];
        const size_t d = draws[n];
        const RecordedDraw& draw = rec.draws()[d];
        expect_pass_state(rec, d, {s.framebuffers[6], 2, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on});
        EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_3D), s.noise3d_tex);
        EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(draw.count, 60);
        const RecordedAttribute* positions = draw.attribute(0);
        const RecordedAttribute* normals = draw.attribute(2);
        ASSERT_TRUE(positions && normals);
        EXPECT_EQ(positions->buffer, s.object_mesh.vbo);
        EXPECT_EQ(positions->pointer, (const void*)0);
        EXPECT_EQ(normals->pointer, (const void*)(60 * 12));

        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "projection")), projection, 2e-6f), "")
            << "projection";
        const Mat4 modelview = v * placed(step, i, sample.ts);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), modelview, 2e-4f), "")
            << "modelview";
        expect_uniform_near(rec, d, "glow", std::exp(-4.0f * sample.ts), 1e-6f);
        const float fade = background ? sample.fade : 1.0f;
        for (const char* layer : {"l0_brightness", "l1_brightness", "l2_brightness"})
            expect_uniform_near(rec, d, layer, 2 * fade, 1e-6f);
        expect_uniform_near(rec, d, "ptn_brightness", background ? 0.7f : 0.0f, 1e-6f);
        expect_uniform_near(rec, d, "ptn_thickness", background ? 0.1f : 0.0f, 1e-6f);
        expect_uniform_near(rec, d, "ptn_frequency", background ? 2.0f : 0.0f, 1e-6f);
        expect_uniform_near(rec, d, "shimmer", 0.7f, 1e-6f);
        expect_uniform_near(rec, d, "l0_scroll", 0.04f, 1e-6f);
        expect_uniform_near(rec, d, "l1_scroll", 0.02f, 1e-6f);
        expect_uniform_near(rec, d, "l2_scroll", 0.06f, 1e-6f);
    }

    const std::vector<size_t> steps = rec.draws_of(s.particles.update_program, span.first, span.second);
    const std::vector<size_t> rain = rec.draws_of(s.particles.draw_program, span.first, span.second);
    ASSERT_EQ(steps.size(), background ? 0u : 1u);
    ASSERT_EQ(rain.size(), steps.size());
    if (background)
        return;

    // One step of half the particles, from the camera of this sample and a
    // seventh of the gravity, into the state pair it does not read.
    const size_t u = steps[0];
    const RecordedDraw& step = rec.draws()[u];
    EXPECT_TRUE(step.state.draw_framebuffer == particle_fbs[0] || step.state.draw_framebuffer == particle_fbs[1]);
    expect_pass_state(rec, u,
                      {step.state.draw_framebuffer, 2, 512, 512, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either});
    EXPECT_EQ(step.state.texture(0, GL_TEXTURE_2D), s.depth_tex);
    EXPECT_EQ(step.mode, (GLenum)GL_TRIANGLE_STRIP);
    EXPECT_EQ(step.count, 4);
    EXPECT_NEAR(rec.uniform1(u, "gravity_scale"), 10.4f / 7, 1e-6f);
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(u, "view_mv")), v, 2e-5f), "") << "view_mv";
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(u, "view_p")), projection, 2e-6f), "") << "view_p";
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(u, "inv_view_mv")), inverse(v), 2e-4f), "")
        << "inv_view_mv";
    const Mat4 inv_view_p = recorded_matrix(rec.uniform_values(u, "inv_view_p"));
    EXPECT_EQ(matrix_differences(inv_view_p * projection, Mat4::identity(), 1e-4f), "") << "inv_view_p";

    // The particles added onto the objects, depth-tested against them, from
    // the state just written.
    const size_t p = rain[0];
    EXPECT_GT(p, u);
    const RecordedDraw& points = rec.draws()[p];
    expect_pass_state(rec, p, {s.framebuffers[6], 1, w, h, GL_ONE, GL_ONE, GL_LEQUAL, false, Toggle::either});
    EXPECT_EQ(points.mode, (GLenum)GL_POINTS);
    EXPECT_EQ(points.count, 512 * 512);
    EXPECT_TRUE(points.attributes.empty());
    const GLuint drawn = points.state.texture(0, GL_TEXTURE_2D);
    EXPECT_NE(drawn, step.state.texture(1, GL_TEXTURE_2D)) << "the state before the step";
    EXPECT_TRUE(drawn == s.particles.particle_pos_tex || drawn == s.particles.back_pos_tex);
    EXPECT_NEAR(rec.uniform1(p, "particle_scale"), 8.0f, 0);
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(p, "modelview")), v, 2e-5f), "")
        << "particles' modelview";
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(p, "projection")), projection, 2e-6f), "")
        << "particles' projection";
}

} // namespace

TEST(TowerFrame, EachSampleDrawsItsObjectsAndParticlesWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(gemdrake2_scene, nullptr);
    LoadedScenes loaded(timeline_scenes_named({"Gemdrake2Scene"}));
    SceneRunner& runner = *loaded.runner(gemdrake2_scene);
    runner.start();
    Gemdrake2Scene& s = scene();
    const ChainShaders& chain = s.chain_shaders;
    const int w = gl_window_width(), h = gl_window_height();

    GlRecorder rec;
    rec.name(s.forrest2_shader, "objects");
    rec.name(s.particles.update_program, "particle step");
    rec.name(s.particles.draw_program, "particles");
    name_chain_programs(rec, s, chain);

    // Only the samples' jitter draws from the scene file's generator.
    Rng jitter = scene_rng_state.make();
    for (const TowerFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        const GLuint particle_fbs[2] = {s.particles.framebuffer, s.particles.back_framebuffer};
        const int steps_before = s.particles.frame;
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // The background sample with its depth of field, the seven
        // foreground samples (objects, a particle step, the particles), the
        // combination, bloom and composite.
        const std::vector<std::string> order = chain_order(1, {"objects"}, 7, [](int) {
            return std::vector<std::string>{"objects", "particle step", "particles"};
        });
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        const std::vector<std::pair<size_t, size_t>> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 8u);
        std::vector<std::vector<float>> projections;
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE("sample " + std::to_string(span));
            const float r1 = jitter.unit(), r2 = jitter.unit();
            const size_t accumulation = spans[span].second - 1;
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), span == 0 ? 1.0f : 1.0f / 7);
            const size_t first_object = rec.draws_of(s.forrest2_shader, spans[span].first, spans[span].second)[0];
            projections.push_back(rec.uniform_values(first_object, "projection"));
            // The steps take the right and left halves in turn.
            for (size_t u : rec.draws_of(s.particles.update_program, spans[span].first, spans[span].second))
                EXPECT_EQ(rec.draws()[u].first, 2 * ((steps_before + (int)span - 1) % 2));
            for (const TowerSample& sample : samples)
                if (sample.frame == frame.time && sample.span == span)
                    expect_sample(rec, sample, spans[span], r1, r2, particle_fbs);
        }
        EXPECT_EQ(s.particles.frame, steps_before + 7);

        // Each sample's target cleared, both outputs; the line program given
        // each sample's projection though it draws nothing.
        int target_clears = 0;
        for (const RecordedClear& c : rec.clears())
            if (c.state.draw_framebuffer == s.framebuffers[6]) {
                ++target_clears;
                EXPECT_EQ(c.mask, (GLbitfield)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
                EXPECT_EQ(c.state.draw_buffers[1], (GLenum)GL_COLOR_ATTACHMENT1);
            }
        EXPECT_EQ(target_clears, 8);
        std::vector<std::vector<float>> line_projections;
        for (const RecordedUniform& u : rec.uniforms())
            if (u.program == s.lines_shader.program && u.name == "projection")
                line_projections.push_back(u.value);
        EXPECT_EQ(line_projections, projections);

        // The background's depth of field (0.02 w / h, 0.02), lift 0.2.
        const std::vector<size_t> bokeh = rec.draws_of(chain.bokeh_shader);
        const std::vector<size_t> bokeh2 = rec.draws_of(chain.bokeh2_shader);
        ASSERT_EQ(bokeh.size(), 1u);
        ASSERT_EQ(bokeh2.size(), 1u);
        const std::vector<float> coc = rec.uniform_values(bokeh[0], "CoC");
        ASSERT_EQ(coc.size(), 2u);
        EXPECT_NEAR(coc[0], 0.0355556f, 1e-6f);
        EXPECT_NEAR(coc[1], 0.02f, 1e-6f);
        EXPECT_EQ(rec.uniform_values(bokeh2[0], "CoC"), coc);
        EXPECT_NEAR(rec.uniform1(bokeh2[0], "brightness"), 0.2f, 1e-6f);
        expect_pass_state(rec, bokeh[0],
                          {s.dof_framebuffer, 2, w / 2, h / 2, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either});

        // The white on the frame's clock: (c^2, c^2, c^2), c = clamp(time - 22.4, 0, 1).
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        expect_composite(rec, composite[0], frame.frame_num, "addcolour", frame.white);
    }
}
