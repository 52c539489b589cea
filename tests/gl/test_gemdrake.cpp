// The descent scene through the scene runner, on its own after the tower's
// expansion: its programs with their units (and none on the two that take no
// texture), one expansion however often it starts, frames across the scene
// that draw without a GL error, show something and differ, the composite
// never given "addcolour", and a clean delete.
#include "GemdrakeScene.h"
#include "Gemdrake2Scene.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

GemdrakeScene& scene() { return *static_cast<GemdrakeScene*>(gemdrake_scene); }

// Pixels of the frame much redder than blue: the warm logo.
int warm_pixels(const std::vector<uint8_t>& f)
{
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 4)
        n += f[i] > 120 && f[i] > f[i + 2] + 60;
    return n;
}

} // namespace

TEST(GemdrakeSceneGl, RendersTheDescent)
{
    ASSERT_NE(gemdrake_scene, nullptr);
    // The show's instances continue the stream after the tower's.
    reset_param_sequence_rng();
    ParamSequence tower;
    add_tower_description(tower);
    tower.generate();

    std::vector<TimelineScene> entries = timeline_scenes();
    const TimelineScene* entry = find_timeline_scene(entries, "GemdrakeScene");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->scene, gemdrake_scene);
    EXPECT_NEAR(entry->start_s, 234.123f, 1e-3f);
    LoadedScenes loaded({*entry});
    SceneRunner& runner = *loaded.runner(gemdrake_scene);
    EXPECT_EQ(scene().num_voronoi_cells, 32);
    EXPECT_NE(scene().logo_texture, 0u);
    EXPECT_GT(scene().num_text_indices, 0);

    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {scene().room_logo_shader, "tex0", 0},    {chain.bokeh_shader, "tex0", 0},
        {chain.bokeh2_shader, "tex1", 0},         {chain.bokeh2_shader, "tex2", 1},
        {chain.gaussblur_shader, "tex0", 0},      {chain.mb_accum_shader, "tex0", 0},
        {chain.composite_shader, "tex0", 0},      {chain.composite_shader, "tex1", 1},
        {chain.composite_shader, "bloom_tex", 4}, {chain.composite_shader, "bloom2_tex", 5},
        {chain.bgfg_shader, "tex0", 0},           {chain.bgfg_shader, "tex1", 1},
    });
    // The instance and label programs read no texture: unit 0 holds the
    // target being drawn while they run.
    for (const Shader* s : {&scene().forrest_shader, &scene().text_shader}) {
        ASSERT_NE(s->program, 0u);
        EXPECT_EQ(active_samplers(s->program), 0);
    }
    for (const char* name : {"projection", "modelview", "time", "ptn_thickness", "ptn_brightness", "shimmer",
                             "l0_scroll", "l0_brightness", "l1_scroll", "l1_brightness", "l2_scroll",
                             "l2_brightness", "ambient"})
        EXPECT_GE(glGetUniformLocation(scene().forrest_shader.program, name), 0) << name;
    const float aspect = (float)gl_window_height() / (float)gl_window_width();
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh_shader.program, "aspect_ratio"), aspect);
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh2_shader.program, "aspect_ratio"), aspect);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    ASSERT_EQ(scene().param_sequence.steps.size(), 635u);
    const std::map<std::string, float> first = scene().param_sequence.steps[0].values;
    runner.start(); // the switch's call generates nothing more
    ASSERT_EQ(scene().param_sequence.steps.size(), 635u);
    EXPECT_EQ(scene().param_sequence.steps[0].values, first);
    EXPECT_NE(scene().text_vbo, 0u);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const FrameBounds shows_something = {40.0, 4.0};
    std::vector<std::vector<uint8_t>> frames = render_phases(runner,
        {
            {0.2, "the logo almost whole"},
            {1.0, "the cells shooting up"},
            {3.0, "the first bands and labels"},
            {12.0, "a team that cares"},
            {25.0, "the competitions, spinning octahedra"},
            {40.0, "the lower bands"},
            {45.6, "the bounce"},
        },
        shows_something);
    // Below the last bands only a few far solids are left.
    frames.push_back(render_phases(runner, {{46.3, "falling away"}}, {40.0, 2.0}).front());
    ASSERT_EQ(frames.size(), 8u);
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 1.0) << "frames " << i << " and " << i + 1;
    // The logo while the sample time is below 10, and gone after.
    EXPECT_GT(warm_pixels(frames[0]), 200);
    EXPECT_EQ(warm_pixels(frames[5]), 0);

    // The composite gets no "addcolour".
    GLfloat addcolour[3] = {1, 1, 1};
    glGetUniformfv(chain.composite_shader.program, glGetUniformLocation(chain.composite_shader.program, "addcolour"),
                   addcolour);
    for (float c : addcolour)
        EXPECT_EQ(c, 0.0f);

    // The engine deletes the scene through Scene when the timeline moves on.
    delete gemdrake_scene;
    gemdrake_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
