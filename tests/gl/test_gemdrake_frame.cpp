// The descent scene's frames as GL receives them, recorded: the draws of
// each sample in order and the state each layer draws with; the uniforms
// each instance, label and the logo get; and the clock each one reads: the
// remapped frame time, the sample time, and the unremapped music time of the
// bounce. Held against figures worked out by hand.
#include "GemdrakeScene.h"
#include "Gemdrake2Scene.h"
#include "Rng.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "logo_text_draws.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const float none = NAN;

// One frame, and what holds for all its samples.
struct DescentFrame {
    double time; // the scene's clock
    int frame_num;
    std::vector<int> background_bands; // the bands (1 to 13) near the camera
    std::vector<int> foreground_bands;
    int logo_samples; // foreground samples whose time is below 10
};

// At 0.5 s the first second runs 1.75 times as fast; at 9.24 s the sample
// times cross 10 between samples 2 and 3; at 45.5 s (music 279.623 s) the
// bounce holds the camera at base + 10 (279.623 - 279.579) / 0.086.
const DescentFrame frames[] = {
    {0.5, 50, {10}, {1, 2}, 7},
    {9.24, 924, {11, 12}, {3, 4}, 3},
    {45.5, 4550, {13}, {6, 8, 9}, 0},
};

// One sample: span 0 is the background sample, span 1 + j foreground sample
// j, at the remapped time (0.875, 9.99, 46.25) + j / 245.
struct DescentSample {
    double frame;
    size_t span;
    float t;
    float camera_y;  // 7 - 6t, or the bounce's height (all samples of the frame)
    float logo_time; // "time" of the logo: 5 - t
    float cell0_pull; // how far cell 0 still holds to its place, k
};

const DescentSample samples[] = {
    // frame span t           camera y    logo time   cell 0 k
    {0.5, 0, 0.875f, 1.75f, none, none},
    {0.5, 1, 0.875f, 1.75f, 4.125f, 0.9613550f},
    {0.5, 7, 0.8994898f, 1.603061f, 4.100510f, 0.9610073f},
    {9.24, 0, 9.99f, -52.94f, none, none},
    {9.24, 3, 9.9981632f, -52.98898f, -4.998163f, none},
    {9.24, 4, 10.002245f, -53.01347f, none, none},
    {45.5, 0, 46.25f, -260.6224f, none, none},
    {45.5, 1, 46.25f, -260.6224f, none, none},
    {45.5, 7, 46.27449f, -260.6224f, none, none},
};

// The labels in their drawing order: key, place and colour.
struct Label {
    const char* key;
    float x, y;
    Vec3 colour;
};
const Vec3 plain = {1, 1, 1}, accent = {1, 0.65f, 0.85f}, heading = {1, 0.9f, 0.7f}, bright = {2, 2, 2};
const Label labels[] = {
    {"party_hall", -9.6f, -10, plain},
    {"kickass", 7.8f, -17.2f, plain},
    {"bigscreen", -7.2f, -24.4f, plain},
    {"in-house", 10.8f, -31.6f, plain},
    {"bbq", -9.6f, -38.8f, plain},
    {"large_outdoor", 9.6f, -46, plain},
    {"a_team_that_cares", -9.6f, -76, accent},
    {"old_&_newschool_competitions", 8.4f, -147.6f, heading},
    {"graphics", 8.4f, -152.4f, plain},
    {"photo", 8.4f, -155.4f, plain},
    {"music", 8.4f, -158.4f, plain},
    {"demo", 8.4f, -161.4f, plain},
    {"gravedigger", 8.4f, -164.4f, plain},
    {"wild", 8.4f, -167.4f, plain},
    {"live_events", -8.4f, -183.6f, heading},
    {"varnobel", -8.4f, -186.6f, plain},
    {"fennimoss", -8.4f, -190.2f, plain},
    {"rillquist", -8.4f, -193.8f, plain},
    {"and_more", -8.4f, -217.8f, plain},
    {"join_us", 8.4f, -251.4f, bright},
};

// Every layer draws into the sample target with back faces culled.
std::vector<NamedPassState> descent_layers(GLuint target)
{
    const int w = gl_window_width(), h = gl_window_height();
    return {
        {"forrest", {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
        {"text", {target, 1, w, h, GL_ONE, GL_ONE, GL_LEQUAL, true, Toggle::on}},
        {"logo", {target, 1, w, h, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_NONE, false, Toggle::on}},
    };
}

// A step's value; a name it lacks reads 0.
float value(const ParamStep& step, const char* name)
{
    const auto v = step.values.find(name);
    return v == step.values.end() ? 0.0f : v->second;
}

// The instances of the sample's layer: those of the bands near the camera,
// in sequence order, each with its solid, pattern, clock and placement. The
// camera's height is read off the first one (its step's height less the
// camera's): the table's to 0.005, the step of the float music clock at the
// bounce (3e-5 s, 0.0035 in height); camera_y gets it.
void expect_instances(const GlRecorder& rec, GemdrakeScene& s, const DescentSample& sample, Span span,
                      const std::vector<int>& bands, float& camera_y)
{
    const bool background = sample.span == 0;
    std::vector<const ParamStep*> steps;
    for (const ParamStep& step : s.param_sequence.steps) {
        const int band = (int)(step.section - s.param_sequence.sections.data()) + 1;
        if (std::find(bands.begin(), bands.end(), band) != bands.end())
            steps.push_back(&step);
    }
    const std::vector<size_t> draws = rec.draws_of(s.forrest_shader, span.first, span.second);
    ASSERT_EQ(draws.size(), steps.size());
    ASSERT_FALSE(draws.empty());
    camera_y = value(*steps[0], "height") - recorded_matrix(rec.uniform_values(draws[0], "modelview"))[13];
    EXPECT_NEAR(camera_y, sample.camera_y, 0.005f);

    const Mat4 view = Mat4::translation(0, -camera_y, background ? -30.0f : -20.0f);
    const float t = sample.t;
    static const char* const pattern[] = {"ptn_thickness", "ptn_brightness", "ptn_scroll", "ptn_frequency",
                                          "shimmer",       "l0_scroll",      "l0_brightness", "l1_scroll",
                                          "l1_brightness", "l2_scroll",      "l2_brightness", "ambient"};
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t d = draws[i];
        const ParamStep& step = *steps[i];
        const float geom = value(step, "geom");
        const Mesh& mesh = geom == 1 ? s.tetrahedron_mesh : geom == 2 ? s.octahedron_mesh : s.icosahedron_mesh;
        const RecordedDraw& draw = rec.draws()[d];
        EXPECT_STREQ(draw.call, "glDrawRangeElements");
        EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(draw.count, (GLsizei)(3 * mesh.tcount));
        EXPECT_EQ(draw.start, 0u);
        EXPECT_EQ(draw.end, mesh.vcount - 1);
        EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_INT);
        EXPECT_EQ(draw.indices, nullptr);
        const RecordedAttribute* positions = draw.attribute(0);
        const RecordedAttribute* normals = draw.attribute(2);
        ASSERT_NE(positions, nullptr);
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(positions->buffer, mesh.vbo);
        EXPECT_EQ(positions->pointer, nullptr);
        EXPECT_EQ(normals->buffer, mesh.vbo);
        EXPECT_EQ((size_t)normals->pointer, 12u * mesh.vcount);

        const float time = t * value(step, "time_scale") + value(step, "time_offset");
        EXPECT_NEAR(rec.uniform1(d, "time"), time, 1e-6f * std::max(1.0f, std::fabs(time)));
        for (const char* name : pattern)
            if (uses_uniform(rec, d, name)) {
                EXPECT_EQ(rec.uniform1(d, name), value(step, name)) << name;
            }

        // The camera, the turn of the band, the place, the tumble, the size.
        const float distance = value(step, "distance"), angle = value(step, "angle");
        const Mat4 modelview =
            view * Mat4::rotation_y(t * value(step, "section_rot_spd")) *
            Mat4::translation(distance * std::cos(angle), value(step, "height"), distance * std::sin(angle)) *
            Mat4::rotation_z(t * value(step, "rot_spd_z") + value(step, "rot_z")) *
            Mat4::rotation_y(t * value(step, "rot_spd_y") + value(step, "rot_y")) *
            Mat4::rotation_x(t * value(step, "rot_spd_x") + value(step, "rot_x")) *
            Mat4::scale(value(step, "sca_x"), value(step, "sca_y"), value(step, "sca_z"));
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), modelview, 1e-6f, 1e-4f), "");
    }
}

// The labels of a foreground sample, in table order, upright 34 units in
// front of the camera at 1.25 times their size.
void expect_labels(const GlRecorder& rec, const GemdrakeScene& s, Span span, float camera_y)
{
    const std::vector<size_t> draws = rec.draws_of(s.text_shader, span.first, span.second);
    ASSERT_EQ(draws.size(), std::size(labels));
    const float c = 1.25f * 6.123234e-17f;
    for (size_t i = 0; i < draws.size(); ++i) {
        const Label& label = labels[i];
        SCOPED_TRACE(label.key);
        const size_t d = draws[i];
        expect_text_object_draw(rec, d, s, label.key);
        EXPECT_EQ(rec.uniform_values(d, "colour"),
                  std::vector<float>({label.colour.x, label.colour.y, label.colour.z}));
        const Mat4 placed = {{1.25f, 0, 0, 0, 0, c, 1.25f, 0, 0, -1.25f, c, 0, label.x, label.y - camera_y, -34, 1}};
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), placed, 1e-6f, 1e-5f), "");
    }
}

// The logo: one fan per cell, drawn from client memory on the sample time;
// cell 0's centre at its pull k between its site and where it drifts to.
void expect_logo(const GlRecorder& rec, const GemdrakeScene& s, const DescentSample& sample, Span span)
{
    const std::vector<size_t> draws = rec.draws_of(s.room_logo_shader, span.first, span.second);
    ASSERT_EQ(draws.size(), 1u);
    // 32 centres and 4 corners on each of the 172 edges; 2 triangles an edge.
    expect_logo_draw(rec, draws[0], s, sample.logo_time, 720, 1032);
    const RecordedAttribute* positions = rec.draws()[draws[0]].attribute(0);
    const RecordedAttribute* coords = rec.draws()[draws[0]].attribute(1);
    if (std::isnan(sample.cell0_pull))
        return;
    const VoronoiCell& cell = s.voronoi_cells[0];
    const float k = sample.cell0_pull, t = sample.t;
    const float x = k * cell.site_x + (1 - k) * (1.5f * cell.site_x - 0.2f * t);
    const float y = k * cell.site_y + (1 - k) * (1.5f * cell.site_y + 2.5f * t);
    const float half_width = 1.6566665f * gl_window_height() / gl_window_width();
    ASSERT_TRUE(positions && coords && positions->vertex(0) && coords->vertex(0));
    EXPECT_NEAR(positions->vertex(0)[0], -half_width + 2 * half_width * x, 1e-5f);
    EXPECT_NEAR(positions->vertex(0)[1], -0.35f + 0.7f * y, 1e-5f);
    EXPECT_EQ(coords->vertex(0)[0], cell.site_x);
    EXPECT_EQ(coords->vertex(0)[1], cell.site_y);
}

// The jittered projection of a sample from its two draws of the scene's
// generator: 54 degrees across, shifted by 3 r1 and 3 r2 pixels' worth.
void expect_projection(const std::vector<float>& values, float r1, float r2)
{
    const float w = (float)gl_window_width(), h = (float)gl_window_height();
    Mat4 p = Mat4::diagonal(1.9626105f, 1.9626105f * w / h, -1.0038406f, 0);
    p.m[8] = 3 * r1 / w;
    p.m[9] = 3 * r2 / h;
    p.m[11] = -1;
    p.m[14] = -3.9327583f;
    EXPECT_EQ(matrix_differences(recorded_matrix(values), p, 2e-7f, 1e-6f), "");
}

int band_count(const std::vector<int>& bands)
{
    static const int counts[13] = {15, 60, 60, 60, 60, 100, 30, 60, 50, 10, 30, 60, 40};
    int n = 0;
    for (int b : bands)
        n += counts[b - 1];
    return n;
}

} // namespace

TEST(GemdrakeFrame, EachSampleDrawsItsLayersWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(gemdrake_scene, nullptr);
    // The show's instances continue the stream after the tower's.
    reset_param_sequence_rng();
    ParamSequence tower;
    add_tower_description(tower);
    tower.generate();
    LoadedScenes loaded(timeline_scenes_named({"GemdrakeScene"}));
    SceneRunner& runner = *loaded.runner(gemdrake_scene);
    runner.start();
    GemdrakeScene& s = *static_cast<GemdrakeScene*>(gemdrake_scene);
    ASSERT_EQ(s.param_sequence.steps.size(), 635u);
    const ChainShaders& chain = s.chain_shaders;

    GlRecorder rec;
    rec.name(s.forrest_shader, "forrest");
    rec.name(s.text_shader, "text");
    rec.name(s.room_logo_shader, "logo");
    name_chain_programs(rec, s, chain);

    const std::vector<NamedPassState> layers = descent_layers(s.framebuffers[6]);

    // The samples' jitter: two draws each of the file's generator, in order.
    Rng jitter = scene_rng_state.make();
    const float w = (float)gl_window_width(), h = (float)gl_window_height();

    for (const DescentFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // The background sample and its depth of field, the seven
        // foreground samples (labels after the solids, the logo last), the
        // combination, bloom and composite.
        const std::vector<std::string> order = chain_order(1, {"forrest"}, 7, [&](int j) {
            std::vector<std::string> passes = {"forrest", "text"};
            if (j < frame.logo_samples)
                passes.push_back("logo");
            return passes;
        });
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 8u);
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE(span);
            const Span sp = spans[span];
            EXPECT_EQ(span_state_differences(rec, sp, layers), "");
            const bool background = span == 0;
            EXPECT_EQ(rec.draws_of(s.forrest_shader, sp.first, sp.second).size(),
                      (size_t)band_count(background ? frame.background_bands : frame.foreground_bands));
            EXPECT_EQ(rec.draws_of(s.text_shader, sp.first, sp.second).size(), background ? 0u : 20u);
            EXPECT_EQ(rec.draws_of(s.room_logo_shader, sp.first, sp.second).size(),
                      !background && (int)span - 1 < frame.logo_samples ? 1u : 0u);
            EXPECT_FLOAT_EQ(rec.uniform1(sp.second - 1, "scale"), background ? 1.0f : 1.0f / 7);
            // One projection for the solids and the labels of a sample.
            const float r1 = jitter.unit(), r2 = jitter.unit();
            const RecordedUniform* projection = rec.uniform(sp.second - 1, s.forrest_shader.program, "projection");
            ASSERT_NE(projection, nullptr);
            expect_projection(projection->value, r1, r2);
            if (!background) {
                const RecordedUniform* labels_projection =
                    rec.uniform(sp.second - 1, s.text_shader.program, "projection");
                ASSERT_NE(labels_projection, nullptr);
                EXPECT_EQ(labels_projection->value, projection->value);
            }
        }

        // The depth of field of the background, and the composite on the
        // remapped time without the white ("addcolour" never set).
        const size_t bokeh = rec.draws_of(chain.bokeh_shader).at(0);
        EXPECT_EQ(rec.uniform_values(bokeh, "CoC"), std::vector<float>({0.02f * w / h, 0.02f}));
        const size_t bokeh2 = rec.draws_of(chain.bokeh2_shader).at(0);
        EXPECT_EQ(rec.uniform_values(bokeh2, "CoC"), std::vector<float>({0.02f * w / h, 0.02f}));
        EXPECT_FLOAT_EQ(rec.uniform1(bokeh2, "brightness"), 0.2f);
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        expect_composite(rec, composite[0], frame.frame_num);
        EXPECT_EQ(rec.uniform(composite[0], "addcolour"), nullptr);

        for (const DescentSample& sample : samples) {
            if (sample.frame != frame.time)
                continue;
            SCOPED_TRACE(sample.t);
            const Span span = spans[sample.span];
            const bool background = sample.span == 0;
            float camera_y = NAN;
            expect_instances(rec, s, sample, span, background ? frame.background_bands : frame.foreground_bands,
                             camera_y);
            if (background)
                continue;
            expect_labels(rec, s, span, camera_y);
            if (!std::isnan(sample.logo_time))
                expect_logo(rec, s, sample, span);
        }
    }
}
