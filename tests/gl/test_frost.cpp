// The frost scene on a real context: its three programs keep what they
// promise (the bolts' ribbons face the viewer under a mirror and are as wide
// across as up, the trails and slabs keep their half of the cut), then the
// scene loaded with the tower scene renders its phases, hands over to the
// tower scene, and cannot start without the tower.
#include "FrostScene.h"
#include "Gemdrake2Scene.h"
#include "GlState.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

FrostScene& scene() { return *static_cast<FrostScene*>(frost_scene); }

// A small float target with depth.
class Target {
public:
    static constexpr int w = 160, h = 90;

    Target()
    {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    ~Target()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &colour);
    }
    // Cleared to black, face culling on, additive blending, no depth test.
    void begin() const
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        set_draw_buffers(1);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        unbind_vertex_buffers();
    }
    std::vector<float> pixels() const { return read_texture_floats(colour, GL_RGBA, 4); }

private:
    GLuint colour = 0, depth = 0, fbo = 0;
};

// Lit pixels (red above a threshold) left and right of the middle column.
struct Halves {
    int left = 0, right = 0;
};
Halves lit_halves(const std::vector<float>& px, float threshold = 0.05f)
{
    Halves h;
    for (int y = 0; y < Target::h; ++y)
        for (int x = 0; x < Target::w; ++x) {
            if (px[4 * ((size_t)y * Target::w + x)] <= threshold)
                continue;
            if (x < Target::w / 2 - 1)
                ++h.left;
            else if (x > Target::w / 2)
                ++h.right;
        }
    return h;
}

} // namespace

TEST(FrostPrograms, BoltsFaceTheViewerAndAreEvenlyWide)
{
    Shader shader{0, false};
    shader.load("shaders/lines_lightning_v.glsl", "shaders/lines_lightning_g.glsl", "shaders/lines_lightning_f.glsl");
    ASSERT_NE(shader.program, 0u);
    const float a = (float)Target::h / Target::w;
    shader.set_mat4("modelview", 1, false, Mat4::identity().data());
    shader.set_float2("radii", 0.05f, 0.05f);
    shader.set_float4("colour", 1, 1, 1, 1);
    shader.set_float("time", 0.25f);
    shader.set_float("aspect_ratio", a);

    Target target;
    // A horizontal stroke right of the middle and a vertical one above it.
    const Vec2 points[4] = {{0.2f, 0.0f}, {0.8f, 0.0f}, {0.3f, 0.3f}, {0.3f, 0.9f}};
    const Vec3 colours[4] = {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}};
    for (float mirror : {1.0f, -1.0f}) {
        SCOPED_TRACE(mirror);
        target.begin();
        shader.use();
        shader.set_mat4("projection", 1, false, Mat4::scale(mirror, 1, 1).data());
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, points);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, colours);
        glDrawArrays(GL_LINE_STRIP, 0, 2);
        glDrawArrays(GL_LINE_STRIP, 2, 2);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        const std::vector<float> px = target.pixels();
        const Halves halves = lit_halves(px);
        EXPECT_GT(mirror > 0 ? halves.right : halves.left, 40);
        EXPECT_EQ(mirror > 0 ? halves.left : halves.right, 0);
        // Across the horizontal stroke (at x = 0.6 * mirror) and the vertical one
        // (at y = 0.6): as many lit pixels, light falling off from the middle.
        const int column = (int)((0.6f * mirror + 1) * 0.5f * Target::w), row = (int)(0.8f * Target::h);
        int across_horizontal = 0, across_vertical = 0;
        for (int y = 0; y < Target::h / 2 + 10; ++y)
            across_horizontal += px[4 * ((size_t)y * Target::w + column)] > 0.05f;
        for (int x = 0; x < Target::w; ++x)
            across_vertical += px[4 * ((size_t)row * Target::w + x)] > 0.05f;
        EXPECT_GE(across_horizontal, 3);
        EXPECT_NEAR(across_vertical, across_horizontal, 1);
        const float middle = px[4 * ((size_t)(Target::h / 2) * Target::w + column)];
        const float edge = px[4 * ((size_t)(Target::h / 2 + across_horizontal / 2) * Target::w + column)];
        EXPECT_GT(middle, 2 * edge);
        EXPECT_GT(px[4 * ((size_t)(Target::h / 2) * Target::w + column) + 2], middle); // blue
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

TEST(FrostPrograms, TrailsAndSlabsKeepTheirHalfOfTheCut)
{
    Shader lines{0, false}, slabs{0, false};
    lines.load("shaders/lines_frost_v.glsl", "shaders/lines_frost_g.glsl", "shaders/lines_frost_f.glsl");
    slabs.load("shaders/forrest_v.glsl", nullptr, "shaders/forrest4_f.glsl");
    ASSERT_NE(lines.program, 0u);
    ASSERT_NE(slabs.program, 0u);
    const Mat4 projection = Mat4::frustum(-1, 1, -0.5625f, 0.5625f, 2, 100);
    lines.set_mat4("projection", 1, false, projection.data());
    lines.set_mat4("modelview", 1, false, Mat4::identity().data());
    lines.set_float4("colour", 0.5f, 0.7f, 1.0f, 1.0f);
    lines.set_float("brightness", 1);
    lines.set_float("time", 2);
    lines.set_float2("radii", 0.02f, 0.02f);
    slabs.set_mat4("projection", 1, false, projection.data());
    // Tilted about x only, so the cut stays on the middle column.
    const Mat4 turned = Mat4::translation(0, 0, -6) * Mat4::rotation_x(0.5f);
    slabs.set_mat4("modelview", 1, false, turned.data());

    // A zig-zag trail across x = 0 in front of the camera, both ways round.
    std::vector<Vec3> trail;
    for (int i = 0; i <= 40; ++i)
        trail.push_back({-1.2f + 0.06f * i, 0.1f * ((i & 1) ? 1.0f : -1.0f), -4.0f - 0.02f * i});
    std::vector<uint16_t> indices(trail.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = (uint16_t)i;
    Mesh box(64, 64);
    box.make_face_centred_cube();
    box.compute_normals();

    Target target;
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        for (bool backwards : {false, true}) {
            target.begin();
            glEnable(GL_CLIP_DISTANCE0);
            lines.use();
            lines.set_float("clip_side", side);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, trail.data());
            std::vector<uint16_t> order = indices;
            if (backwards)
                std::reverse(order.begin(), order.end());
            glDrawRangeElements(GL_LINE_STRIP, 0, (GLuint)trail.size() - 1, (GLsizei)order.size(), GL_UNSIGNED_SHORT,
                                order.data());
            glDisableVertexAttribArray(0);
            glDisable(GL_CLIP_DISTANCE0);
            ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
            const Halves h = lit_halves(target.pixels(), 0.01f);
            EXPECT_GT(side > 0 ? h.right : h.left, 60) << backwards;
            EXPECT_EQ(side > 0 ? h.left : h.right, 0) << backwards;
        }

        // The slab program: one half of a box, opaque, its inside showing
        // through the cut (culling off, as the scene draws them).
        target.begin();
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        slabs.use();
        slabs.set_float("clip_side", side);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        box.bind();
        draw_param_mesh(box);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(2);
        unbind_vertex_buffers();
        glDisable(GL_DEPTH_TEST);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        const std::vector<float> px = target.pixels();
        int covered_left = 0, covered_right = 0, lit = 0;
        for (int y = 0; y < Target::h; ++y)
            for (int x = 0; x < Target::w; ++x) {
                const float* p = &px[4 * ((size_t)y * Target::w + x)];
                if (p[3] < 0.5f)
                    continue;
                if (x < Target::w / 2 - 1)
                    ++covered_left;
                else if (x > Target::w / 2)
                    ++covered_right;
                lit += p[2] > 0.01f && p[2] > p[0];
            }
        EXPECT_GT(side > 0 ? covered_right : covered_left, 300);
        EXPECT_EQ(side > 0 ? covered_left : covered_right, 0);
        EXPECT_GT(lit, 250) << "cold blue";
    }
    box.release();
}

TEST(FrostSceneGl, RendersEveryPhaseAndHandsOverToTheTower)
{
    ASSERT_NE(frost_scene, nullptr);
    ASSERT_NE(gemdrake2_scene, nullptr);
    const std::vector<TimelineScene> entries = timeline_scenes_named({"FrostScene", "Gemdrake2Scene"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].scene, frost_scene);
    LoadedScenes loaded(entries);
    SceneRunner& runner = *loaded.runner(frost_scene);
    ASSERT_NE(gemdrake2_tower, nullptr);

    // What each program is given once, at load.
    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {chain.bokeh_shader, "tex0", 0},          {chain.bokeh2_shader, "tex1", 0},
        {chain.bokeh2_shader, "tex2", 1},         {chain.gaussblur_shader, "tex0", 0},
        {chain.mb_accum_shader, "tex0", 0},       {chain.composite_shader, "tex0", 0},
        {chain.composite_shader, "tex1", 1},      {chain.composite_shader, "bloom_tex", 4},
        {chain.composite_shader, "bloom2_tex", 5}, {chain.bgfg_shader, "tex0", 0},
        {chain.bgfg_shader, "tex1", 1},           {scene().forrest2_shader, "tex0", 0},
    });
    for (const Shader* own : {&scene().forrest4_shader, &scene().lines_frost_shader, &scene().lines_lightning_shader}) {
        ASSERT_NE(own->program, 0u);
        EXPECT_EQ(active_samplers(own->program), 0);
    }
    const float aspect = (float)gl_window_height() / (float)gl_window_width();
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh_shader.program, "aspect_ratio"), aspect);
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh2_shader.program, "aspect_ratio"), aspect);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the switch's call does nothing more
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const FrameBounds shows_something = {40.0, 4.0};
    const std::vector<std::vector<uint8_t>> frames = render_phases(runner,
        {
            {1.5, "block, frost and bolts"},
            {5.0, "the web grown"},
            {7.0, "halves opening, tower gliding out"},
            {9.5, "tower between the halves"},
            {11.5, "gone black behind the tower"},
        },
        shows_something);
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 2.0) << "frames " << i << " and " << i + 1;
    EXPECT_EQ(runner.updates_run(), 1150u);
    EXPECT_EQ(lightning_frame, 576); // the last foreground sample, 11.5 + 6/245 s
    for (const FrostCrawler& c : scene().crawlers)
        EXPECT_EQ(c.trail.size(), 1150u);

    // The engine deletes the scene when the tower scene becomes current,
    // which then draws on the state the frost scene left.
    delete frost_scene;
    frost_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    SceneRunner& tower = *loaded.runner(gemdrake2_scene);
    tower.start();
    tower.render_at(0.1);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_GT(pixel_stats(tower.frame()).max_luma, 40.0);
}

TEST(FrostSceneGl, StartWithoutTheTowerIsAnAssertion)
{
    // The child starts afresh with its own window: the GL driver runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FrostScene* s = new FrostScene();
            s->window_width = gl_window_width();
            s->window_height = gl_window_height();
            gemdrake2_tower = nullptr;
            s->start();
        },
        "Assertion failed: gemdrake2_tower, file FrostScene.cpp");
}
