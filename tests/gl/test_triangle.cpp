// The triangle scene on its own through the scene runner: its programs get
// their units at load; the cloud volume starts zero, is generated at load,
// left alone until 13 s and regenerated after, from the previous generation
// only; frames across the ink part and the flight draw without a GL error,
// show something and differ, and the end is white. Also the two shared
// programs it is first to use: the lightning strips and the accumulation.
#include "GlState.h"
#include "RenderTargets.h"
#include "TriangleScene.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

TriangleScene& scene() { return *static_cast<TriangleScene*>(triangle_scene); }

std::vector<uint16_t> volume_texels(GLuint volume) { return read_r16_volume(volume, cloud_volume_size); }

} // namespace

TEST(TriangleSceneGl, CloudsAndFramesAcrossTheScene)
{
    ASSERT_NE(triangle_scene, nullptr);
    const std::vector<TimelineScene> show = timeline_scenes();
    const TimelineScene* entry = find_timeline_scene(show, "TriangleScene");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->scene, triangle_scene);
    std::vector<TimelineScene> only = {*entry};
    LoadedScenes loaded(only);
    SceneRunner& runner = *loaded.runner(triangle_scene);

    // What each program is given once, at load.
    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {scene().forrest3_shader, "noise_tex", 0},      {chain.gaussblur_shader, "tex0", 0},
        {chain.mb_accum_shader, "tex0", 0},             {chain.mb_accum_shader, "noise_tex", 1},
        {chain.composite_shader, "tex0", 0},            {chain.composite_shader, "tex1", 1},
        {chain.composite_shader, "bloom_tex", 4},       {chain.composite_shader, "bloom2_tex", 5},
        {chain.bgfg_shader, "tex0", 0},                 {chain.bgfg_shader, "tex1", 1},
        {scene().cloud2_gen_shader, "tex0", 0},         {scene().cloud2_gen_shader, "noise_tex", 1},
        {scene().cloud2_render_shader, "tex0", 0},      {scene().cloud2_render_shader, "noise_tex", 1},
        {scene().cloud2_render_shader, "noise_tex_2d", 2},
    });
    for (const Shader* shader : {&scene().lines_ink_shader, &scene().lines_lightning_shader})
        EXPECT_NE(shader->program, 0u);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // Load made both volumes zero-filled and generated one from the other:
    // the one it read is still all zero.
    EXPECT_TRUE(all_zero(volume_texels(scene().cloud_volume_back)));
    const GLuint loaded_volume = scene().cloud_volume_tex;
    const std::vector<uint16_t> at_load = volume_texels(loaded_volume);
    EXPECT_FALSE(all_zero(at_load));
    EXPECT_NE(*std::max_element(at_load.begin(), at_load.end()), 0xdead);

    runner.start();
    runner.start();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const FrameBounds bounds = {60.0, 4.0};
    std::vector<std::vector<uint8_t>> frames = render_phases(
        runner, {{1.0, "white triangle"}, {9.0, "strands over it, sliding"}, {12.5, "zoomed in, stretching"}}, bounds);

    // Up to 13 s exactly (eight samples, already flight ones) the volume stays.
    runner.render_at(13.0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(scene().cloud_volume_tex, loaded_volume);
    EXPECT_EQ(volume_texels(loaded_volume), at_load);

    for (std::vector<uint8_t>& frame :
         render_phases(runner, {{13.5, "down at the strip"}, {20.0, "along the valley"}, {30.0, "climbing, banking"}},
                       bounds))
        frames.push_back(std::move(frame));
    EXPECT_NE(volume_texels(scene().cloud_volume_tex), at_load);

    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 2.0) << "frames " << i << " and " << i + 1;

    runner.render_at(34.5);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    PixelStats end = pixel_stats(runner.frame());
    for (double mean : end.mean)
        EXPECT_GT(mean, 245.0);

    // The layers' order does not change a generation: run one forwards, put
    // the volume it read back in place, run it again backwards.
    const std::vector<uint16_t> before = volume_texels(scene().cloud_volume_tex);
    scene().generate_clouds();
    const std::vector<uint16_t> forwards = volume_texels(scene().cloud_volume_tex);
    std::swap(scene().cloud_volume_tex, scene().cloud_volume_back);
    EXPECT_EQ(volume_texels(scene().cloud_volume_tex), before);
    scene().generate_clouds(true);
    EXPECT_EQ(volume_texels(scene().cloud_volume_tex), forwards);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // The engine deletes the scene through Scene when the timeline moves on.
    delete triangle_scene;
    triangle_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// The lightning strips the frost scene draws with this file's program: with
// face culling on, a bolt shows whether or not the projection mirrors x, and
// a strip is as wide across the screen as it is up it.
TEST(LinesLightningGl, StripsSurviveCullingAndMirroringWithEvenWidth)
{
    Shader shader{0, false};
    shader.load("shaders/lines_lightning_v.glsl", "shaders/lines_lightning_g.glsl", "shaders/lines_lightning_f.glsl");
    ASSERT_NE(shader.program, 0u);
    const int w = gl_window_width(), h = gl_window_height();
    const float a = (float)h / (float)w;
    const Mat4 modelview = Mat4::scale(a, 1, 1);
    shader.set_mat4("modelview", 1, false, modelview.data());
    shader.set_float("time", 1.0f);
    shader.set_float2("radii", 0.05f, 0.05f);
    shader.set_float4("colour", 1, 1, 1, 1);
    shader.set_float("aspect_ratio", a);

    // A horizontal strip on the right at y = 0.5 and a vertical one at x = 0.8 (after the aspect).
    const float points[] = {0.2f, 0.5f, 0.6f, 0.5f, 1.1f, 0.5f, 0.8f / a, -0.9f, 0.8f / a, 0.0f};
    const float colours[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    shader.use();
    unbind_vertex_buffers();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, points);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, colours);

    auto lit = [](const std::vector<uint8_t>& rgba, int x, int y, int width) { return rgba[4 * (y * width + x)] > 40; };
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as drawn");
        const Mat4 projection = mirrored ? Mat4::scale(-1, 1, 1) : Mat4::identity();
        shader.set_mat4("projection", 1, false, projection.data());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_LINE_STRIP, 0, 3);
        glDrawArrays(GL_LINE_STRIP, 3, 2);
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        const std::vector<uint8_t> rgba = read_pixels(0, 0, w, h);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // The horizontal strip crosses the column at x = 0.4; the vertical one the row at y = -0.5.
        const int column = (int)((mirrored ? -0.4f : 0.4f) * 0.5f * w + 0.5f * w);
        const int row = (int)(0.25f * h);
        int rows_lit = 0, columns_lit = 0;
        for (int y = 0; y < h; ++y)
            rows_lit += lit(rgba, column, y, w);
        for (int x = 0; x < w; ++x)
            columns_lit += lit(rgba, x, row, w);
        EXPECT_GT(rows_lit, 2);
        EXPECT_NEAR(rows_lit, columns_lit, 2);
        // Nothing on the other side.
        const int other = w - 1 - column;
        int stray = 0;
        for (int y = 0; y < h; ++y)
            stray += lit(rgba, other, y, w);
        EXPECT_EQ(stray, 0);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// The accumulation program this scene shares with the space scene: a plain
// scaled copy for this scene's samples (and the space scene's before its
// smear), a smear for many small passes while "time" is below 1024.
TEST(MbAccum2Gl, PlainCopyHereSmearOnlyForManySmallPasses)
{
    Shader accum{0, false};
    accum.load("shaders/generic_v.glsl", nullptr, "shaders/mb_accum2_f.glsl");
    ASSERT_NE(accum.program, 0u);
    accum.set_int("tex0", 0);
    accum.set_int("noise_tex", 1);

    const int size = 64;
    std::vector<uint8_t> stripes(size * size * 4);
    for (int i = 0; i < size * size; ++i)
        for (int c = 0; c < 4; ++c)
            stripes[4 * i + c] = ((i % size) / 4) % 2 ? 255 : 0;
    GLuint textures[3];
    glGenTextures(3, textures);
    bind_texture(0, GL_TEXTURE_2D, textures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, stripes.data());
    Rng rng = noise_texture_rng_state.make();
    create_noise2d_texture(textures[1], rng);
    bind_texture(0, GL_TEXTURE_2D, textures[2]);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, size, size);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[2], 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    bind_texture(1, GL_TEXTURE_2D, textures[1]);
    bind_texture(0, GL_TEXTURE_2D, textures[0]);

    auto pass = [&](float subtime, float time, float scale) {
        accum.use();
        accum.set_float("subtime", subtime);
        accum.set_float("time", time);
        accum.set_float("scale", scale);
        draw_quad();
        std::vector<float> out(size * size * 4);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, out.data());
        return out;
    };
    auto max_error = [&](const std::vector<float>& out, float scale) {
        float worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(out[i] - scale * stripes[i] / 255.0f));
        return worst;
    };
    // This scene: eight samples before 13 s, two after, "time" the sample's own.
    EXPECT_LT(max_error(pass(0.375f, 5.0f, 0.125f), 0.125f), 1e-6f);
    EXPECT_LT(max_error(pass(0.5f, 20.0f, 0.5f), 0.5f), 1e-6f);
    EXPECT_LT(max_error(pass(0.0f, 0.4f, 0.125f), 0.125f), 1e-6f);
    // The space scene: 2048 before its smear, then sixteen passes of 1/32.
    EXPECT_LT(max_error(pass(0.5f, 2048.0f, 0.03125f), 0.03125f), 1e-6f);
    EXPECT_GT(max_error(pass(0.5f, 1.5f + 0.5f / 30, 0.03125f), 0.03125f), 0.01f);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(3, textures);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
