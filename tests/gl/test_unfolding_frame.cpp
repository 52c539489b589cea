// The closing scene's frames as GL receives them, recorded: the panels and
// credits of each motion-blur sample in order, the state each layer draws
// with, the corners, normals and uniforms each pass feeds and the clock each
// one reads, held against figures worked out by hand.
#include "Rng.h"
#include "UnfoldingScene.h"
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
constexpr float r2 = 1.4142136f;          // a root's corners lie sqrt 2 from its centre

// One frame. Sample j is drawn at the frame time + j / 280 s, its panels at
// pattern time 1.5 times that.
struct UnfoldingFrame {
    double time;
    int panels[8]; // panel draws of samples 0 to 7
    float fade, addcolour;
    int frame_num;
};

const UnfoldingFrame frames[] = {
    // The first square shows at 1/3 s (pattern time 0.5): root and A0.
    {0.33, {0, 2, 2, 2, 2, 2, 2, 2}, 1, 0.1875962f, 33},
    // A0 on its way up (pattern time 0.6 to 0.6375; c1 starts at 0.75).
    {0.4, {2, 2, 2, 2, 2, 2, 2, 2}, 1, 0.1055728f, 40},
    // The second net's root and its D0 start at pattern time 1.5, in sample
    // 3 (1.5011); before them six of the first net's seven.
    {0.99, {6, 6, 6, 8, 8, 8, 8, 8}, 1, 0, 99},
    // Every panel has started; the show's last fold ends at 7.75 (5.1667 s).
    {5.16, {34, 34, 34, 34, 34, 34, 34, 34}, 1, 0, 516},
    {5.75, {34, 34, 34, 34, 34, 34, 34, 34}, 1, 0, 575},
    {9.5, {34, 34, 34, 34, 34, 34, 34, 34}, 0.5f, 0, 950},
};

// A panel drawn in a sample: the draw's place among the sample's panels,
// its four corners and the face normal.
struct DrawnPanel {
    double frame;
    int sample;
    int draw;
    Vec3 corners[4];
    Vec3 normal;
};

const DrawnPanel drawn_panels[] = {
    // The first net's root under the 45-degree turn, facing down.
    {0.4, 0, 0, {{-r2, 0, 0}, {0, 0, -r2}, {0, 0, r2}, {r2, 0, 0}}, {0, -1, 0}},
    // A0 at pattern time 0.6, 0.4 of its way from -pi/2 to 0 about the
    // root's edge 0 (corners 0 and 1): turned -0.3 pi, 36 degrees up from
    // lying on the root.
    {0.4,
     0,
     1,
     {{-r2, 0, 0}, {0, 0, -r2}, {-0.2700908f, 1.1755705f, 1.1441228f}, {1.1441228f, 1.1755705f, -0.2700908f}},
     {0.4156269f, -0.8090170f, 0.4156269f}},
    // Six of the first net, then the second net's root at (5, 0, 0).
    {0.99, 3, 6, {{5 - r2, 0, 0}, {5, 0, -r2}, {5, 0, r2}, {5 + r2, 0, 0}}, {0, -1, 0}},
};

// The credits' "alpha" in a sample: gfx, code, music.
struct CreditAlphas {
    double frame;
    int sample;
    float alpha[3];
};

const CreditAlphas credit_alphas[] = {
    {0.33, 0, {0, 0, 0}}, // drawn before they start
    {5.16, 0, {0, 0, 0.145152f}},
    {5.16, 7, {0, 0, 0.1882803f}},
    {5.75, 0, {0.3164062f, 0, 1}},
    {5.75, 7, {0.3700898f, 0, 1}},
    {9.5, 0, {1, 1, 1}},
};

// The credit quads on the 320 x 180 window: x0, x1 of gfx, code, music;
// y from -0.7 - 265/720 to -0.7 + 265/720.
const float credit_x[3][2] = {{-0.52734375f, -0.31640625f}, {-0.10546875f, 0.10546875f}, {0.31640625f, 0.52734375f}};
const float credit_y[2] = {-1.0680556f, -0.3319444f};

void expect_attribute(const RecordedDraw& draw, GLuint index, const std::vector<float>& expected, float tolerance,
                      const char* what)
{
    const RecordedAttribute* a = draw.attribute(index);
    ASSERT_NE(a, nullptr) << what;
    ASSERT_EQ(a->data.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(a->data[i], expected[i], tolerance) << what << ", value " << i;
}

} // namespace

TEST(UnfoldingFrame, EachSampleDrawsItsPanelsAndCreditsWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(unfolding_scene, nullptr);
    const std::vector<TimelineScene> entries = timeline_scenes_named({"UnfoldingScene"});
    ASSERT_EQ(entries.size(), 1u);
    LoadedScenes loaded(entries);
    SceneRunner& runner = *loaded.runner(unfolding_scene);
    runner.start();
    UnfoldingScene& s = *static_cast<UnfoldingScene*>(unfolding_scene);
    ASSERT_EQ(s.num_panels(), 34);

    GlRecorder rec;
    rec.name(s.unfolding_shader, "panels");
    rec.name(s.credit_shader, "credits");
    rec.name(s.mb_accum_shader, "mb_accum");
    rec.name(s.composite_shader, "composite");

    // The panels, then the credits over them, into the sample target; face
    // culling off and alpha kept in both. The scene sets no depth function.
    const int w = gl_window_width(), h = gl_window_height();
    const PassState panel_layer = {s.framebuffers[6], 1, w, h, GL_NONE, GL_NONE, any_value, true, Toggle::off,
                                   Channels::rgb};
    const PassState credit_layer = {s.framebuffers[6], 1, w, h, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_NONE, false,
                                    Toggle::off, Channels::rgb};

    // The scene file's generator: nothing draws from it before the samples,
    // which take two draws each.
    Rng jitter_draws(0xdfd47fa83d78b4c3ULL, 0xe32ec48cff57601aULL, 0x0a0cc6d787f7c0f4ULL);
    const Mat4 modelview = {{0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f, 0, -1.1f, 0, -0.3f, 1}};

    for (const UnfoldingFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // Eight samples of panels (when any has started), then the three
        // credits, each added into the frame; then the composite.
        std::vector<std::string> order;
        for (int j = 0; j < 8; ++j) {
            if (frame.panels[j] > 0)
                order.push_back("panels");
            order.push_back("credits");
            order.push_back("mb_accum");
        }
        order.push_back("composite");
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(s.mb_accum_shader);
        ASSERT_EQ(spans.size(), 8u);
        for (int j = 0; j < 8; ++j) {
            SCOPED_TRACE(j);
            const Span span = spans[j];
            const std::vector<size_t> panels = rec.draws_of(s.unfolding_shader, span.first, span.second);
            const std::vector<size_t> credits = rec.draws_of(s.credit_shader, span.first, span.second);
            EXPECT_EQ((int)panels.size(), frame.panels[j]);
            ASSERT_EQ(credits.size(), 3u);

            // The tilted orthographic view, jittered by r1 across and r2 up,
            // both over the window's width.
            const float jx = 3 * jitter_draws.unit() / 320, jy = 3 * jitter_draws.unit() / 320;
            const Mat4 projection = {{aspect, 0, 0, 0, 0, 0.8660254f, -0.5f, 0, 0, 0.5f, 0.8660254f, 0, jx, jy, 0, 1}};
            const RecordedUniform* p = rec.uniform(credits[0], s.unfolding_shader.program, "projection");
            const RecordedUniform* mv = rec.uniform(credits[0], s.unfolding_shader.program, "modelview");
            ASSERT_NE(p, nullptr);
            ASSERT_NE(mv, nullptr);
            ASSERT_EQ(p->value.size(), 16u);
            ASSERT_EQ(mv->value.size(), 16u);
            EXPECT_TRUE(p->event > (span.first ? rec.draws()[span.first - 1].event : 0)) << "set in the sample";
            EXPECT_EQ(matrix_differences(recorded_matrix(p->value), projection, 1e-7f), "") << "projection";
            EXPECT_EQ(matrix_differences(recorded_matrix(mv->value), modelview, 0), "") << "modelview";

            for (size_t d : panels) {
                const RecordedDraw& draw = rec.draws()[d];
                expect_pass_state(rec, d, panel_layer);
                EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
                EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLE_STRIP);
                EXPECT_EQ(draw.first, 0);
                EXPECT_EQ(draw.count, 4);
                expect_attribute(draw, 2, std::vector<float>(12, 0.3f), 0, "colour");
            }
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(k);
                const RecordedDraw& draw = rec.draws()[credits[k]];
                expect_pass_state(rec, credits[k], credit_layer);
                EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), s.credit_textures[k]);
                EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLE_STRIP);
                EXPECT_EQ(draw.count, 4);
                const float x0 = credit_x[k][0], x1 = credit_x[k][1], y0 = credit_y[0], y1 = credit_y[1];
                expect_attribute(draw, 0, {x0, y0, x1, y0, x0, y1, x1, y1}, 1e-6f, "credit corners");
                expect_attribute(draw, 1, {0, 0, 1, 0, 0, 1, 1, 1}, 0, "credit coordinates");
            }
            const size_t accumulation = span.second - 1;
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), 0.125f);
            EXPECT_EQ(rec.draws()[accumulation].state.draw_framebuffer, s.framebuffers[0]);
            EXPECT_TRUE(rec.draws()[accumulation].state.blend);
            EXPECT_FALSE(rec.draws()[accumulation].state.depth_test);

            // The show's last fold: turning in samples 0 and 1 (pattern time
            // 7.74, 7.7454), at rest from sample 2 (7.7507).
            if (frame.time == 5.16) {
                const RecordedAttribute* last = rec.draws()[panels.back()].attribute(0);
                ASSERT_NE(last, nullptr);
                ASSERT_EQ(last->data.size(), 12u);
                const float* rest = &s.panels[33].corners[0].x;
                float moved = 0;
                for (int i = 0; i < 12; ++i)
                    moved = std::fmax(moved, std::fabs(last->data[i] - rest[i]));
                if (j < 2) {
                    EXPECT_GT(moved, 1e-3f) << "still turning";
                } else {
                    EXPECT_LT(moved, 1e-5f) << "at rest";
                }
            }
        }

        // The sample target cleared white in every sample, its alpha kept.
        int white_clears = 0;
        for (const RecordedClear& c : rec.clears()) {
            if (c.state.draw_framebuffer != s.framebuffers[6])
                continue;
            ++white_clears;
            EXPECT_EQ(c.mask, (GLbitfield)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
            EXPECT_EQ(std::vector<float>(c.state.clear_colour, c.state.clear_colour + 4),
                      std::vector<float>({1, 1, 1, 0}));
            EXPECT_FALSE(c.state.colour_mask[3]);
        }
        EXPECT_EQ(white_clears, 8);

        for (const DrawnPanel& want : drawn_panels) {
            if (want.frame != frame.time)
                continue;
            SCOPED_TRACE(want.draw);
            const std::vector<size_t> panels =
                rec.draws_of(s.unfolding_shader, spans[want.sample].first, spans[want.sample].second);
            ASSERT_GT(panels.size(), (size_t)want.draw);
            const RecordedDraw& draw = rec.draws()[panels[want.draw]];
            expect_attribute(draw, 0, std::vector<float>(&want.corners[0].x, &want.corners[0].x + 12), 2e-5f,
                             "corners");
            const Vec3 n = want.normal;
            expect_attribute(draw, 1, {n.x, n.y, n.z, n.x, n.y, n.z, n.x, n.y, n.z, n.x, n.y, n.z}, 2e-5f,
                             "normal");
        }
        for (const CreditAlphas& want : credit_alphas) {
            if (want.frame != frame.time)
                continue;
            SCOPED_TRACE(want.sample);
            const std::vector<size_t> credits =
                rec.draws_of(s.credit_shader, spans[want.sample].first, spans[want.sample].second);
            ASSERT_EQ(credits.size(), 3u);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rec.uniform1(credits[k], "alpha"), want.alpha[k], 2e-6f) << "credit " << k;
        }

        // The composite to the window, on the frame's clock.
        const std::vector<size_t> composite = rec.draws_of(s.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        const size_t c = composite[0];
        expect_composite(rec, c, frame.frame_num, "addcolour", frame.addcolour);
        const GlDrawState& state = rec.draws()[c].state;
        EXPECT_EQ(state.texture(0, GL_TEXTURE_2D), s.render_textures[0]);
        EXPECT_EQ(state.texture(1, GL_TEXTURE_2D), s.noise2d_tex);
        EXPECT_NEAR(rec.uniform1(c, "fade"), frame.fade, 1e-6f);
    }
}
