// The bubbles scene's frames as GL receives them, recorded: the draws of each
// motion-blur sample in order, the state of each layer and pass, the point
// set each layer draws, the camera, jitter and creature of each sample on
// its own clock, the focus pull and the white on the frame's, held against
// figures worked out by hand.
#include "BubblesScene.h"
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

struct BubblesFrame {
    double time;
    bool dof;         // the foreground's own depth of field, not bgfg
    float coc;        // its circle of confusion (of the height)
    float brightness; // its bokeh lift
    float white;      // the composite's "addcolour"
    int frame_num;
};

const BubblesFrame frames[] = {
    {2.918, true, 0.04f, 0.0f, 0.0f, 291},   // at the first switch
    {3.168, true, 0.02f, 0.15f, 0.0f, 316},  // 0.25 s after it
    {11.64, false, 0, 0, 0.0f, 1164},        // the camera's jump falls among the samples
    {23.2, false, 0, 0, 0.04f, 2320},        // rushing in, the white rising
};

// A sample of a frame: span 0 the background one, 1 + j foreground sample j.
struct BubblesSample {
    double frame;
    size_t span;
    float ts;
    float D;     // the camera offset along the view axis
    int image;   // the creature image (foreground)
    float w, h;  // its half-size
};

const BubblesSample samples[] = {
    // frame span ts           D            image  w     h
    {2.918, 0, 2.918f, -19.4164f, -1, 0, 0},
    {2.918, 1, 2.918f, -29.4164f, 0, 0.4f, 0.53333336f}, // the switch is strict
    {2.918, 2, 2.9220816f, -29.4155837f, 1, 0.9f, 1.2f},
    {2.918, 7, 2.9424898f, -29.4115020f, 1, 0.9f, 1.2f},
    {3.168, 0, 3.168f, -19.3664f, -1, 0, 0},
    {3.168, 1, 3.168f, -29.3664f, 1, 0.9f, 1.2f},
    {11.64, 0, 11.64f, -17.672f, -1, 0, 0},
    {11.64, 1, 11.64f, -27.672f, 3, 2, 2},
    {11.64, 4, 11.6522449f, -27.6695510f, 3, 2, 2},
    {11.64, 5, 11.6563265f, -17.6687347f, 3, 2, 2}, // past 11.656: 10 closer
    {23.2, 0, 23.2f, 4.88f, -1, 0, 0},
    {23.2, 1, 23.2f, -5.12f, 3, 2, 2},
    {23.2, 7, 23.2244898f, -4.9577676f, 3, 2, 2},
};

const float radii[3] = {0.7f, 0.4f, 0.3f};
const int points[3] = {1000, 1000, 800};

BubblesScene& scene() { return *static_cast<BubblesScene*>(bubbles_scene); }

// Layer k's sprites, the creature and the layer added into the sample.
void expect_sample(const GlRecorder& rec, const BubblesSample& sample, std::pair<size_t, size_t> span, float r1,
                   float r2)
{
    BubblesScene& s = scene();
    const bool background = sample.span == 0;
    const int w = gl_window_width(), h = gl_window_height();

    const std::vector<size_t> layers = rec.draws_of(s.bubbles_shader, span.first, span.second);
    const std::vector<size_t> posts = rec.draws_of(s.bubbles_post_shader, span.first, span.second);
    const std::vector<size_t> monster = rec.draws_of(s.monster_shader, span.first, span.second);
    ASSERT_EQ(layers.size(), 3u);
    ASSERT_EQ(posts.size(), 3u);
    ASSERT_EQ(monster.size(), background ? 0u : 1u);

    // The jittered frustum: 3 r1 / width and 3 r2 / width, near 1.9626105, far 1024.
    Mat4 projection = {{0}};
    projection[0] = 1.9626105f;
    projection[5] = 1.9626105f / aspect;
    projection[8] = 3 * r1 / 320;
    projection[9] = 3 * r2 / 320 / aspect;
    projection[10] = -1.00384057f;
    projection[11] = -1;
    projection[14] = -3.93275833f;
    // R_y(shake) T(0, 0, D) R_y(90 degrees).
    const float shake = 0.01f * std::cos(15 * sample.ts) / 128;
    const Mat4 modelview = Mat4::rotation_y(shake) * Mat4::translation(0, 0, sample.D) * Mat4::rotation_y(1.5707964f);

    const GLuint layer_fb = background ? s.bubble_layer_half_framebuffer : s.bubble_layer_framebuffer;
    const GLuint layer_tex = background ? s.bubble_layer_half_tex : s.bubble_layer_tex;
    const int lw = background ? w / 2 : w, lh = background ? h / 2 : h;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("layer " + std::to_string(k));
        const size_t d = layers[k];
        const RecordedDraw& draw = rec.draws()[d];
        const bool replaces = background && k == 0;
        const GLenum blend = replaces ? (GLenum)GL_NONE : (GLenum)GL_ONE;
        expect_pass_state(rec, d, {layer_fb, 1, lw, lh, blend, blend, GL_NONE, false, Toggle::either});
        EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
        EXPECT_EQ(draw.mode, (GLenum)GL_POINTS);
        EXPECT_EQ(draw.count, points[k]);
        EXPECT_EQ(draw.end, (GLuint)points[k] - 1);
        const RecordedAttribute* positions = draw.attribute(0);
        ASSERT_NE(positions, nullptr);
        EXPECT_EQ(positions->pointer, (const void*)s.bubble_positions[k]) << "layer k draws set k";
        EXPECT_EQ(positions->size, 3);
        EXPECT_EQ(rec.uniform_values(d, "radii"), std::vector<float>({radii[k], radii[k]}));
        EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), sample.ts);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "projection")), projection, 2e-6f), "")
            << "projection";
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), modelview, 1e-4f), "")
            << "modelview";

        // Added into the sample target, depth-tested, without writing depth.
        const size_t p = posts[k];
        expect_pass_state(rec, p, {s.framebuffers[6], 1, w, h, GL_ONE, GL_ONE, GL_LEQUAL, false, Toggle::on});
        EXPECT_EQ(rec.draws()[p].state.texture(0, GL_TEXTURE_2D), layer_tex);
        EXPECT_FLOAT_EQ(rec.uniform1(p, "time"), sample.ts);
        if (uses_uniform(rec, p, "res")) {
            EXPECT_EQ(rec.uniform_values(p, "res"), std::vector<float>({(float)lw, (float)lh}));
        }
        EXPECT_LT(d, p);
        if (k < 2) {
            EXPECT_LT(p, layers[k + 1]);
        }
    }

    // The sample target is cleared once, after the first layer is drawn and
    // before it is added.
    int target_clears = 0;
    for (const RecordedClear& c : rec.clears())
        if (c.state.draw_framebuffer == s.framebuffers[6] && c.event > rec.draws()[span.first].event &&
            c.event < rec.draws()[span.second - 1].event) {
            ++target_clears;
            EXPECT_EQ(c.mask, (GLbitfield)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
            EXPECT_GT(c.event, rec.draws()[layers[0]].event);
            EXPECT_LT(c.event, rec.draws()[posts[0]].event);
        }
    EXPECT_EQ(target_clears, 1);

    if (background)
        return;
    // The creature, with the second layer, on the sample's clock.
    const size_t m = monster[0];
    EXPECT_GT(m, layers[1]);
    EXPECT_LT(m, posts[1]);
    expect_pass_state(rec, m,
                      {s.framebuffers[6], 1, w, h, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_LEQUAL, true, Toggle::on});
    EXPECT_EQ(rec.draws()[m].state.texture(0, GL_TEXTURE_2D), s.monster_texs[sample.image]);
    EXPECT_FLOAT_EQ(rec.uniform1(m, "time"), sample.ts);
    EXPECT_FLOAT_EQ(rec.uniform1(m, "switch_view_time"), 11.656f);
    EXPECT_EQ(rec.uniform_values(m, "screen_res"), std::vector<float>({1280, 720}));
    const RecordedAttribute* corners = rec.draws()[m].attribute(0);
    ASSERT_NE(corners, nullptr);
    ASSERT_EQ(corners->size, 2);
    ASSERT_EQ(corners->vertices(), 4u);
    const float x = sample.w, y = sample.h;
    const std::vector<float> quad = {-x, -y, x, -y, x, y, -x, y};
    EXPECT_EQ(corners->data, quad);
}

} // namespace

TEST(BubblesFrame, EachSampleDrawsItsLayersAndCreatureWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(bubbles_scene, nullptr);
    LoadedScenes loaded(timeline_scenes_named({"BubblesScene"}));
    SceneRunner& runner = *loaded.runner(bubbles_scene);
    runner.start();
    BubblesScene& s = scene();
    const ChainShaders& chain = s.chain_shaders;
    const int w = gl_window_width(), h = gl_window_height();

    GlRecorder rec;
    rec.name(s.bubbles_shader, "bubbles");
    rec.name(s.bubbles_post_shader, "post");
    rec.name(s.monster_shader, "monster");
    name_chain_programs(rec, s, chain);

    for (const BubblesFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        reset_bubbles_file_state();
        const GLuint image_fb = s.framebuffers[0], image_tex = s.render_textures[0];
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // The background sample (no creature), its depth of field, the seven
        // foreground samples (the creature with the second layer), the
        // foreground's combination (or its own depth of field), bloom and
        // composite.
        std::vector<std::string> order =
            chain_order(1, {"bubbles", "post", "bubbles", "post", "bubbles", "post"}, 7, [](int) {
                return std::vector<std::string>{"bubbles", "post", "bubbles", "monster", "post", "bubbles", "post"};
            });
        if (frame.dof) {
            const auto bgfg = std::find(order.begin(), order.end(), "bgfg");
            ASSERT_NE(bgfg, order.end());
            *bgfg = "bokeh2";
            order.insert(bgfg, "bokeh");
        }
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        const std::vector<std::pair<size_t, size_t>> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 8u);
        Rng jitter = scene_rng_state.make();
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE("sample " + std::to_string(span));
            const float r1 = jitter.unit(), r2 = jitter.unit();
            const size_t accumulation = spans[span].second - 1;
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), span == 0 ? 1.0f : 1.0f / 7);
            if (uses_uniform(rec, accumulation, "time")) {
                EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "time"), span == 0 ? 0.0f : (span - 1) / 7.0f);
            }
            expect_pass_state(rec, accumulation,
                              {s.framebuffers[3], 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::either});
            for (const BubblesSample& sample : samples)
                if (sample.frame == frame.time && sample.span == span)
                    expect_sample(rec, sample, spans[span], r1, r2);
        }

        // The background's depth of field: (0.02 w / h, 0.02), lift 0.2,
        // into the image target, replacing what it held.
        const std::vector<size_t> bokeh = rec.draws_of(chain.bokeh_shader);
        const std::vector<size_t> bokeh2 = rec.draws_of(chain.bokeh2_shader);
        ASSERT_EQ(bokeh.size(), frame.dof ? 2u : 1u);
        ASSERT_EQ(bokeh2.size(), bokeh.size());
        const std::vector<float> background_coc = {0.0355556f, 0.02f};
        for (size_t i = 0; i < bokeh.size(); ++i) {
            SCOPED_TRACE(i ? "foreground depth of field" : "background depth of field");
            const float coc = i ? frame.coc : 0.02f;
            const std::vector<float> c = rec.uniform_values(bokeh[i], "CoC");
            ASSERT_EQ(c.size(), 2u);
            EXPECT_NEAR(c[0], coc * 16 / 9, 1e-6f);
            EXPECT_NEAR(c[1], coc, 1e-6f);
            EXPECT_EQ(rec.uniform_values(bokeh2[i], "CoC"), c);
            EXPECT_NEAR(rec.uniform1(bokeh2[i], "brightness"), i ? frame.brightness : 0.2f, 1e-6f);
            expect_pass_state(rec, bokeh[i],
                              {s.dof_framebuffer, 2, w / 2, h / 2, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either});
            EXPECT_EQ(rec.draws()[bokeh[i]].state.texture(0, GL_TEXTURE_2D), s.render_textures[2]);
            const GlDrawState& b2 = rec.draws()[bokeh2[i]].state;
            EXPECT_EQ(b2.texture(0, GL_TEXTURE_2D), s.dof_tex0);
            EXPECT_EQ(b2.texture(1, GL_TEXTURE_2D), s.dof_tex1);
            if (i) {
                // Added onto the background, which is not cleared.
                expect_pass_state(rec, bokeh2[i], {image_fb, 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::either});
                for (const RecordedClear& clear : rec.clears())
                    EXPECT_FALSE(clear.state.draw_framebuffer == image_fb && clear.event > rec.draws()[bokeh2[0]].event)
                        << "the background cleared";
            } else if (b2.blend) {
                // Added onto a cleared target is the same as replacing.
                bool cleared = false;
                for (const RecordedClear& clear : rec.clears())
                    cleared = cleared || (clear.state.draw_framebuffer == image_fb &&
                                          clear.event > rec.draws()[bokeh[0]].event &&
                                          clear.event < rec.draws()[bokeh2[0]].event);
                EXPECT_TRUE(cleared);
                expect_pass_state(rec, bokeh2[i], {image_fb, 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::either});
            } else {
                expect_pass_state(rec, bokeh2[i], {image_fb, 1, w, h, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either});
            }
        }
        if (!frame.dof) {
            const std::vector<size_t> bgfg = rec.draws_of(chain.bgfg_shader);
            ASSERT_EQ(bgfg.size(), 1u);
            const GlDrawState& b = rec.draws()[bgfg[0]].state;
            EXPECT_EQ(b.texture(0, GL_TEXTURE_2D), image_tex);
            EXPECT_EQ(b.texture(1, GL_TEXTURE_2D), s.render_textures[2]);
            EXPECT_FALSE(b.blend);
        }

        // The composite on the frame's clock: the white from 23 s.
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        expect_composite(rec, composite[0], frame.frame_num, "addcolour", frame.white);
        if (uses_uniform(rec, composite[0], "time")) {
            EXPECT_FLOAT_EQ(rec.uniform1(composite[0], "time"), (float)frame.time);
        }
        EXPECT_EQ(rec.draws()[composite[0]].state.texture(0, GL_TEXTURE_2D), s.render_textures[0]);
    }
}
