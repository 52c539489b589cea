// The opening scene through the scene runner: its programs get their units
// and constants at load; it starts and renders its four phases without a GL
// error, each frame shows something, and it is deleted cleanly.
#include "PreIntroScene.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

PreIntroScene& scene() { return *static_cast<PreIntroScene*>(pre_intro_scene); }

} // namespace

TEST(PreIntroSceneGl, RendersEveryPhase)
{
    ASSERT_NE(pre_intro_scene, nullptr);
    SceneRunner runner(*pre_intro_scene, 0.0f);
    runner.load();

    // What each program is given once, at load.
    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {scene().glass2_shader, "tex0", 0},       {scene().glass2_shader, "tex1", 1},
        {chain.bokeh_shader, "tex0", 0},          {chain.bokeh2_shader, "tex1", 0},
        {chain.bokeh2_shader, "tex2", 1},         {chain.gaussblur_shader, "tex0", 0},
        {chain.mb_accum_shader, "tex0", 0},       {chain.composite_shader, "tex0", 0},
        {chain.composite_shader, "tex1", 1},      {chain.composite_shader, "bloom_tex", 4},
        {chain.composite_shader, "bloom2_tex", 5}, {chain.bgfg_shader, "tex0", 0},
        {chain.bgfg_shader, "tex1", 1},           {scene().preintro_bg_shader, "tex0", 0},
        {scene().mountains_shader, "tex0", 0},
    });
    const float aspect = (float)gl_window_height() / (float)gl_window_width();
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh_shader.program, "aspect_ratio"), aspect);
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh2_shader.program, "aspect_ratio"), aspect);
    for (const Shader* shader : {&scene().creature_shader, &scene().lines_chain_shader})
        EXPECT_NE(shader->program, 0u);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    // The engine calls start again at the switch; that one does nothing.
    runner.start();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const FrameBounds shows_something = {20.0, 1.0};
    const std::vector<std::vector<uint8_t>> frames = render_phases(runner,
        {
            {0.0, "opening, black backdrop"},
            {12.0, "backdrop fading in"},
            {55.0, "first tetrahedron rising"},
            {75.0, "camera tilting away"},
        },
        shows_something);
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 0.5) << "frames " << i << " and " << i + 1;

    // The engine deletes the scene through Scene when the timeline moves on.
    delete pre_intro_scene;
    pre_intro_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
