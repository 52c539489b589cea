// The frost scene's frames as GL receives them, recorded: the draws of each
// motion-blur sample in order, the state each layer draws with, the uniforms
// and vertices each pass feeds and the clock each one reads, held against
// figures worked out by hand.
#include "FrostScene.h"
#include "Gemdrake2Scene.h"
#include "Rng.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float aspect = 180.0f / 320.0f; // the GL tests' window
const float none = NAN;

// One frame, and what holds for all its samples.
struct FrostFrame {
    double time;
    float fog[3];    // both layers' clear colour
    float addcolour; // the composite's white
    bool tower;      // the foreground samples draw the tower
    int frame_num;
};

const FrostFrame frames[] = {
    {0.5, {0.0009f, 0.0018f, 0.0045f}, 0.25f, false, 50},
    {8.45, {0.0009f, 0.0018f, 0.0045f}, 0.0f, true, 845},
    {10.5, {0.00045f, 0.0009f, 0.00225f}, 0.0f, true, 1050},
};

// One motion-blur sample of a frame: span 0 is the background sample, span
// 1 + j foreground sample j (at the frame time + j / 245 s).
struct FrostSample {
    double frame;
    size_t span;
    float t;           // the sample time
    float near;        // "projection" element 0: 1 / tan(fov / 2)
    float half_turn;   // between the two halves: 1.2 swing
    float drop;        // how far the bolts have sunk
    float fade;        // how far out the tower objects stand
    float tower_clock; // the sample time - 11.5
};

const FrostSample samples[] = {
    // frame span t       near        half turn   drop        fade        tower clock
    {0.5, 0, 0.5f, 2.5065200f, 0.0f, none, none, none},
    {0.5, 1, 0.5f, 2.4142136f, 0.0f, 0.0f, none, none},
    {0.5, 7, 0.5244898f, 2.4315498f, 0.0f, 0.0f, none, none},
    {8.45, 0, 8.45f, 3.8860267f, 1.0899541f, none, none, none},
    {8.45, 1, 8.45f, 3.7507482f, 1.0899541f, 0.605f, 0.5f, -3.05f},
    {8.45, 7, 8.4744898f, 3.7517196f, 1.0947966f, 0.6158235f, 0.5066789f, -3.0255102f},
    {10.5, 0, 10.5f, 3.9563801f, 1.2f, none, none, none},
    {10.5, 1, 10.5f, 3.8188562f, 1.2f, 1.8432f, 0.9555282f, -1.0f},
    {10.5, 7, 10.5244898f, 3.8195348f, 1.2f, 1.8620561f, 0.9584511f, -0.9755102f},
};

// How each layer of a sample draws: into the sample target at window size
// with colour attachment 0, all colour channels written; the trails clipped
// at the cut.
std::vector<NamedPassState> layer_states(GLuint target)
{
    const int w = gl_window_width(), h = gl_window_height();
    return {
        {"lightning", {target, 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::on}},
        {"slabs", {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::off}},
        {"trails", {target, 1, w, h, GL_ONE, GL_ONE, GL_LEQUAL, false, Toggle::on, Channels::rgba, GL_CCW, Toggle::on}},
        {"tower", {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
    };
}

// The slabs, one half each side of the cut turned apart about the hinge
// x = 0, z = -3, and the trails: crawlers 0 to 9 on each half, their points
// as the crawlers left them, 10 % further out in the background layer.
void expect_halves_and_trails(const GlRecorder& rec, const FrostScene& s, const FrostSample& sample, Span span)
{
    const bool background = sample.span == 0;
    const std::vector<size_t> slabs = rec.draws_of(s.forrest4_shader, span.first, span.second);
    ASSERT_EQ(slabs.size(), 2u);
    EXPECT_EQ(rec.uniform1(slabs[0], "clip_side"), 1.0f);
    EXPECT_EQ(rec.uniform1(slabs[1], "clip_side"), -1.0f);
    const Mat4 plus = recorded_matrix(rec.uniform_values(slabs[0], "modelview"));
    const Mat4 minus = recorded_matrix(rec.uniform_values(slabs[1], "modelview"));
    const Mat4 turn = Mat4::translation(0, 0, -3) * Mat4::rotation_y(sample.half_turn) * Mat4::translation(0, 0, 3);
    EXPECT_EQ(matrix_differences(inverse(minus) * plus, turn, 2e-5f), "") << "between the halves";
    // The eye in the block's space, on the sample's clock: 10 above the
    // block, 0.25 (t - 5.7)^2 higher once it sinks, 15 - 0.02 t out and
    // orbiting at 0.04 t - 0.5 rad: (-D sin phi, h, D cos phi).
    {
        const float t = sample.t, D = 15 - 0.02f * t, phi = 0.04f * t - 0.5f;
        const float sink = t > 5.7f ? 0.5f * (t - 5.7f) : 0.0f;
        const Mat4 half = Mat4::translation(0, 0, -3) * Mat4::rotation_y(sample.half_turn / 2) *
                          Mat4::translation(0, 0, 3);
        const Vec3 eye = (half * inverse(plus)).transform_point({0, 0, 0});
        EXPECT_NEAR(eye.x, -D * std::sin(phi), 2e-3f) << "eye";
        EXPECT_NEAR(eye.y, 10 + sink * sink, 2e-3f) << "eye";
        EXPECT_NEAR(eye.z, D * std::cos(phi), 2e-3f) << "eye";
    }
    if (background && sample.t == 0.5f) {
        // The block still closed: each half's modelview is the camera,
        // tilted 0.6 rad down onto the block 10 below and 14.99 away, the
        // block turned -0.48 rad (and a tremor below 0.0001 rad).
        EXPECT_NEAR(plus[12], 0.0f, 3e-3f);
        EXPECT_NEAR(plus[13], 0.2106345f, 3e-3f);
        EXPECT_NEAR(plus[14], -18.018206f, 3e-3f);
        EXPECT_NEAR(plus[0], 0.8869949f, 1e-4f);
        EXPECT_NEAR(plus[8], -0.4617792f, 1e-4f);
    }
    const Mat4 projection = recorded_matrix(rec.uniform_values(slabs[0], "projection"));
    EXPECT_NEAR(projection[0], sample.near, 2e-5f);
    EXPECT_NEAR(projection[5], sample.near / aspect, 4e-5f);
    EXPECT_GE(projection[8], 0.0f); // the jitter, at most 3 pixels
    EXPECT_LE(projection[8], 3.0f / 320);
    EXPECT_GE(projection[9], 0.0f);
    EXPECT_LE(projection[9], 3.0f / 180);
    EXPECT_EQ(projection[11], -1.0f);

    const std::vector<size_t> trails = rec.draws_of(s.lines_frost_shader, span.first, span.second);
    ASSERT_EQ(trails.size(), 20u);
    const float scale = background ? 1.1f : 1.0f;
    const std::vector<float> colour =
        background ? std::vector<float>{0.15f, 0.28f, 0.3f, 1} : std::vector<float>{0.5f, 0.7f, 1, 1};
    for (size_t i = 0; i < trails.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t d = trails[i];
        const size_t half = i / 10;
        EXPECT_EQ(rec.uniform1(d, "clip_side"), half ? -1.0f : 1.0f);
        EXPECT_EQ(rec.uniform_values(d, "modelview"), rec.uniform_values(slabs[half], "modelview"));
        EXPECT_EQ(rec.uniform_values(d, "projection"), rec.uniform_values(slabs[0], "projection"));
        EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), sample.t);
        EXPECT_EQ(rec.uniform1(d, "brightness"), 1.0f);
        EXPECT_EQ(rec.uniform_values(d, "radii"), std::vector<float>({0.005f, 0.005f}));
        EXPECT_EQ(rec.uniform_values(d, "colour"), colour);
        const RecordedDraw& draw = rec.draws()[d];
        const std::deque<Vec3>& trail = s.crawlers[i % 10].trail;
        EXPECT_EQ(draw.mode, (GLenum)GL_LINE_STRIP);
        EXPECT_EQ(draw.count, (GLsizei)trail.size());
        const RecordedAttribute* points = draw.attribute(0);
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->vertices(), trail.size());
        size_t wrong = 0;
        for (size_t v = 0; v < trail.size(); ++v) {
            const float* p = points->vertex((GLuint)v);
            const Vec3 want = scale * trail[v];
            wrong += std::fabs(p[0] - want.x) > 1e-6f || std::fabs(p[1] - want.y) > 1e-6f ||
                     std::fabs(p[2] - want.z) > 1e-6f;
        }
        EXPECT_EQ(wrong, 0u) << "of " << trail.size() << " points";
    }
}

// The bolts: 65-point strips, bolt 0 then bolt 1 mirrored in x (both have
// grown at the frames above), sinking after 5.7 s.
void expect_bolts(const GlRecorder& rec, const FrostScene& s, const FrostSample& sample, Span span)
{
    const std::vector<size_t> strips = rec.draws_of(s.lines_lightning_shader, span.first, span.second);
    ASSERT_FALSE(strips.empty());
    const Mat4 first_projection = recorded_matrix(rec.uniform_values(strips[0], "projection"));
    EXPECT_EQ(matrix_differences(first_projection, Mat4::identity(), 0), "") << "first strip's projection";
    const Mat4 modelview = {{aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -sample.drop, 0, 1}};
    bool mirrored = false;
    for (size_t d : strips) {
        const RecordedDraw& draw = rec.draws()[d];
        EXPECT_STREQ(draw.call, "glDrawArrays");
        EXPECT_EQ(draw.mode, (GLenum)GL_LINE_STRIP);
        EXPECT_EQ(draw.first, 0);
        EXPECT_EQ(draw.count, 65);
        EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), sample.t);
        EXPECT_EQ(rec.uniform_values(d, "radii"), std::vector<float>({0.01f, 0.01f}));
        EXPECT_EQ(rec.uniform_values(d, "colour"), std::vector<float>({1, 1, 1, 1}));
        EXPECT_FLOAT_EQ(rec.uniform1(d, "aspect_ratio"), aspect);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), modelview, 2e-6f), "")
            << "bolt modelview";
        const Mat4 p = recorded_matrix(rec.uniform_values(d, "projection"));
        mirrored = mirrored || p[0] < 0;
        EXPECT_EQ(matrix_differences(p, mirrored ? Mat4::scale(-1, 1, 1) : Mat4::identity(), 0), "")
            << "bolt projection";
    }
    EXPECT_TRUE(mirrored);
}

// The projection jitter of one sample: two draws of the scene file's
// generator, r1 across and r2 up, at most 3 pixels: elements 8 and 9 are
// 3 r1 / 320 and 3 r2 / 180. The tower's frustum, after the sample's own
// draws, takes the next two the same way.
void expect_jitter(const GlRecorder& rec, const FrostScene& s, Span span, bool tower, Rng& draws)
{
    const std::vector<size_t> slabs = rec.draws_of(s.forrest4_shader, span.first, span.second);
    const std::vector<size_t> objects = rec.draws_of(s.forrest2_shader, span.first, span.second);
    ASSERT_FALSE(slabs.empty());
    for (const std::vector<size_t>* pass : {&slabs, &objects}) {
        if (pass == &objects && !tower)
            break;
        ASSERT_FALSE(pass->empty());
        const float r1 = draws.unit(), r2 = draws.unit();
        const std::vector<float> p = rec.uniform_values(pass->front(), "projection");
        ASSERT_EQ(p.size(), 16u);
        EXPECT_NEAR(p[8], 3 * r1 / 320, 1e-6f) << (pass == &slabs ? "sample" : "tower");
        EXPECT_NEAR(p[9], 3 * r2 / 180, 1e-6f) << (pass == &slabs ? "sample" : "tower");
    }
}

// The bolts' points of a foreground sample, strip after strip.
std::vector<float> bolt_points(const GlRecorder& rec, const FrostScene& s, Span span)
{
    std::vector<float> points;
    for (size_t d : rec.draws_of(s.lines_lightning_shader, span.first, span.second))
        if (const RecordedAttribute* a = rec.draws()[d].attribute(0))
            points.insert(points.end(), a->data.begin(), a->data.end());
    return points;
}

// The tower: the foreground objects in order, gliding out from the tower's
// axis on the sample time, each one's pattern on the tower clock.
void expect_tower(const GlRecorder& rec, const FrostScene& s, const FrostSample& sample, Span span,
                  const std::vector<const ParamStep*>& objects)
{
    const std::vector<size_t> draws = rec.draws_of(s.forrest2_shader, span.first, span.second);
    ASSERT_EQ(draws.size(), objects.size());
    const float x = sample.tower_clock;
    const Mat4 view = Mat4::rotation_y(0.01f * std::cos(15 * x) / 128) *
                      Mat4::rotation_x(0.01f * std::sin(17 * x) / 128) * Mat4::translation(0, 0, -45 + 0.2f * x);
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t d = draws[i];
        const ParamStep& step = *objects[i];
        EXPECT_NEAR(rec.uniform1(d, "time"), x * step.values.at("time_scale") + step.values.at("time_offset"),
                    2e-5f);
        const Mat4 p = recorded_matrix(rec.uniform_values(d, "projection"));
        EXPECT_NEAR(p[0], 1.9626105f, 2e-4f);
        EXPECT_FLOAT_EQ(p[10], -1.00003004f);
        EXPECT_FLOAT_EQ(p[14], -0.0076665618f);
        EXPECT_EQ(rec.draws()[d].state.texture(0, GL_TEXTURE_3D), 0u);
        // The icosahedron for every object; the pattern as the step holds
        // it, no brightness faded; no glow.
        EXPECT_EQ(rec.draws()[d].mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(rec.draws()[d].count, 60);
        for (const char* name : {"ptn_thickness", "ptn_brightness", "ptn_scroll", "ptn_frequency", "shimmer",
                                 "l0_scroll", "l0_brightness", "l1_scroll", "l1_brightness", "l2_scroll",
                                 "l2_brightness", "ambient"})
            EXPECT_EQ(rec.uniform1(d, name), step.values.at(name)) << name;
        EXPECT_EQ(rec.uniform(d, "glow"), nullptr);
        // The camera taken off, the object stands fade times its full
        // distance from the tower's foot.
        const Mat4 placed = inverse(view) * recorded_matrix(rec.uniform_values(d, "modelview"));
        const float out = std::sqrt(placed[12] * placed[12] + placed[13] * placed[13] + placed[14] * placed[14]);
        const float distance = step.values.at("distance"), height = step.values.at("height");
        const float full = std::sqrt(distance * distance + height * height);
        if (full > 0.5f) {
            EXPECT_NEAR(out / full, sample.fade, 1e-4f);
        }
        // Where: fade (d cos a, height, d sin a) turned about the axis by the
        // section's spin on the tower clock, x cos + z sin across.
        const float a = step.values.at("angle"), as = x * step.values.at("section_rot_spd");
        const Vec3 at = {sample.fade * distance * std::cos(a - as), sample.fade * height,
                         sample.fade * distance * std::sin(a - as)};
        EXPECT_NEAR(placed[12], at.x, 2e-3f);
        EXPECT_NEAR(placed[13], at.y, 2e-3f);
        EXPECT_NEAR(placed[14], at.z, 2e-3f);
    }
}

} // namespace

TEST(FrostFrame, EachSampleDrawsItsLayersWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(frost_scene, nullptr);
    const std::vector<TimelineScene> entries = timeline_scenes_named({"FrostScene", "Gemdrake2Scene"});
    ASSERT_EQ(entries.size(), 2u);
    LoadedScenes loaded(entries);
    SceneRunner& runner = *loaded.runner(frost_scene);
    runner.start();
    ASSERT_NE(gemdrake2_tower, nullptr);
    FrostScene& s = *static_cast<FrostScene*>(frost_scene);
    const ChainShaders& chain = s.chain_shaders;

    GlRecorder rec;
    rec.name(s.lines_lightning_shader, "lightning");
    rec.name(s.forrest4_shader, "slabs");
    rec.name(s.lines_frost_shader, "trails");
    rec.name(s.forrest2_shader, "tower");
    name_chain_programs(rec, s, chain);
    const std::vector<NamedPassState> sample_layers = layer_states(s.framebuffers[6]);

    // The tower objects of the foreground: those not of the background ring
    // (the band test passes for every object at the viewer's height 0).
    std::vector<const ParamStep*> foreground_objects;
    for (const ParamStep& step : gemdrake2_tower->steps)
        if (step.values.at("background") <= 0.5f)
            foreground_objects.push_back(&step);

    // The scene file's generator after the load's draws: the noise table,
    // six draws for each crawler's start, three for each slab's offset.
    Rng jitter_draws(0xdfd47fa83d78b4c3ULL, 0xe32ec48cff57601aULL, 0x0a0cc6d787f7c0f4ULL);
    for (int i = 0; i < 256 * 256 + 10 * 6 + 8 * 3; ++i)
        jitter_draws.unit();

    for (const FrostFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // The draws in order: the background sample, its depth of field,
        // the seven foreground samples (lightning first, the tower last),
        // the combination, bloom and composite.
        const std::vector<std::string> order = chain_order(1, {"slabs", "trails"}, 7, [&](int) {
            std::vector<std::string> layers = {"lightning", "slabs", "trails"};
            if (frame.tower)
                layers.push_back("tower");
            return layers;
        });
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 8u);
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE(span);
            EXPECT_EQ(span_state_differences(rec, spans[span], sample_layers), "");
            EXPECT_EQ(rec.draws_of(s.forrest2_shader, spans[span].first, spans[span].second).size(),
                      span > 0 && frame.tower ? foreground_objects.size() : 0u);
            const size_t accumulation = spans[span].second - 1;
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), span == 0 ? 1.0f : 0.14285714f);
            expect_jitter(rec, s, spans[span], span > 0 && frame.tower, jitter_draws);
        }

        // The bolts' noise clock: 50 a second of sample time, so foreground
        // samples j = 0 to 6 (at the frame time + j / 245 s) in one 20 ms
        // slot draw the same points, those in the next slot others.
        int last_slot = -1;
        for (int j = 0; j < 7; ++j) {
            SCOPED_TRACE(j);
            const int slot = (int)std::floor(50 * (frame.time + j / 245.0));
            const std::vector<float> points = bolt_points(rec, s, spans[1 + j]);
            ASSERT_FALSE(points.empty());
            if (j > 0) {
                const bool same = points == bolt_points(rec, s, spans[j]);
                EXPECT_EQ(same, slot == last_slot) << "slots " << last_slot << " and " << slot;
            }
            last_slot = slot;
        }
        EXPECT_EQ(lightning_frame, last_slot);

        // Both layers' targets and every sample's are cleared to the fog.
        int fog_clears = 0;
        for (const RecordedClear& c : rec.clears()) {
            if (c.state.draw_framebuffer != s.framebuffers[3] && c.state.draw_framebuffer != s.framebuffers[6])
                continue;
            ++fog_clears;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(c.state.clear_colour[i], frame.fog[i], 1e-8f) << "channel " << i;
            EXPECT_EQ(c.state.clear_colour[3], 0.0f);
        }
        EXPECT_EQ(fog_clears, 2 + 8);

        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        EXPECT_EQ(rec.uniform_values(composite[0], "addcolour"),
                  std::vector<float>({frame.addcolour, frame.addcolour, frame.addcolour}));
        expect_composite(rec, composite[0], frame.frame_num);

        for (const FrostSample& sample : samples) {
            if (sample.frame != frame.time)
                continue;
            SCOPED_TRACE(sample.t);
            const Span span = spans[sample.span];
            expect_halves_and_trails(rec, s, sample, span);
            if (sample.span == 0)
                continue;
            expect_bolts(rec, s, sample, span);
            if (frame.tower)
                expect_tower(rec, s, sample, span, foreground_objects);
        }
    }
}
