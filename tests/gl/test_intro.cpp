// The title scene through the scene runner: its programs get their units at
// load; the state passes ping-pong between data textures 0 and 1 and keep the
// fourth channel; the bloom never reads outside its regions; frames across
// the scene draw without a GL error and differ; deletion is clean.
#include "IntroScene.h"
#include "GlState.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

IntroScene& scene() { return *static_cast<IntroScene*>(intro_scene); }

std::vector<float> read_states(int k) { return read_texture_floats(scene().particle_data_textures[k], GL_RGBA, 4); }

// Every texel of a colour texture set to (value, value, value, alpha).
void fill_texture(GLuint texture, float value, float alpha = 0)
{
    const float texel[4] = {value, value, value, alpha};
    glClearTexImage(texture, 0, GL_RGBA, GL_FLOAT, texel);
}

// A 4x4 RGBA8 texture of one colour.
GLuint solid_texture(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> texels(16 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = r;
        texels[i + 1] = g;
        texels[i + 2] = b;
        texels[i + 3] = a;
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The composite of a near-black frame (its unwritten alpha huge) with
// `overlay` on unit 2 at `fade` (fade < 0: "tex2_fade" left as it is); the
// window's mean red.
double composite_red(const Shader& composite, GLuint overlay, float fade)
{
    IntroScene& s = scene();
    fill_texture(s.render_textures[0], 0.001f, 60000);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, s.window_width, s.window_height);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    composite.use();
    if (fade >= 0)
        composite.set_float("tex2_fade", fade);
    bind_texture(2, GL_TEXTURE_2D, overlay);
    bind_texture(1, GL_TEXTURE_2D, s.noise2d_tex);
    bind_texture(0, GL_TEXTURE_2D, s.render_textures[0]);
    draw_quad();
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return pixel_stats(read_pixels(0, 0, s.window_width, s.window_height)).mean[0];
}

} // namespace

TEST(IntroSceneGl, RunsTheCloudAndTheTitle)
{
    ASSERT_NE(intro_scene, nullptr);
    SceneRunner runner(*intro_scene, 79.943f);
    runner.load();

    expect_sampler_units({
        {scene().bloom_blur_shader, "tex", 0},
        {scene().bloom_downsample_shader, "tex", 0},
        {scene().particle_update_shader, "particle_data_texture", 0},
        {scene().particle_shader, "particle_data_textures[0]", 0},
        {scene().particle_shader, "particle_data_textures[1]", 1},
        {scene().postproc_shader, "particle_output_texture", 0},
        {scene().postproc_shader, "blur_texture", 2},
        {scene().composite_shader, "tex0", 0},
        {scene().composite_shader, "tex1", 1},
        {scene().composite_shader, "tex2", 2},
        {scene().mb_accum_shader, "tex0", 0},
    });
    EXPECT_EQ(uniform_int(scene().particle_shader.program, "particle_data_texture_size"), 1024);
    EXPECT_NE(scene().particle_init_shader.program, 0u);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the second start does nothing
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // The init pass fills textures 0 and 1 alike; the window-size particle
    // images start black.
    const std::vector<float> init0 = read_states(0);
    const std::vector<float> init1 = read_states(1);
    EXPECT_EQ(changed_texels(init0, init1, 0, 4), 0u);
    float max_radius = 0, min_w = 1, max_w = 0;
    for (size_t i = 0; i < init0.size() / 4; ++i) {
        const float* s = &init0[4 * i];
        max_radius = std::fmax(max_radius, std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
        min_w = std::fmin(min_w, s[3]);
        max_w = std::fmax(max_w, s[3]);
    }
    EXPECT_LE(max_radius, 2.0001f);
    EXPECT_GT(max_radius, 1.99f);
    EXPECT_GE(min_w, 0.0f);
    EXPECT_LT(max_w, 1.0f);
    for (GLuint t : {scene().particle_output_texture, scene().half_texture, scene().quarter_texture})
        EXPECT_EQ(max_abs(read_texture_floats(t, GL_RGB, 3)), 0.0f);

    // The first frame reads texture 0 and writes texture 1.
    runner.render_at(0.5);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(intro_step_count(), 1);
    const std::vector<float> after0 = read_states(0);
    const std::vector<float> after1 = read_states(1);
    EXPECT_EQ(changed_texels(init0, after0, 0, 4), 0u);
    EXPECT_GT(changed_texels(init1, after1, 0, 3), after1.size() / 4 * 9 / 10);
    EXPECT_EQ(changed_texels(init1, after1, 3, 1), 0u);

    // Frames across the scene: the ball, its turn, the cut with the title
    // fading in, the steep view.
    std::vector<std::vector<uint8_t>> frames = {runner.frame()};
    for (double t : {3.0, 6.25, 9.0}) {
        SCOPED_TRACE(t);
        runner.render_at(t);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        frames.push_back(runner.frame());
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        PixelStats stats = pixel_stats(frames[i]);
        EXPECT_GT(stats.max_luma, 40.0) << "frame " << i;
        EXPECT_GT(stats.stddev, 3.0) << "frame " << i;
        if (i > 0) {
            EXPECT_GT(image_difference(frames[i - 1], frames[i]), 1.0) << "frames " << i - 1 << " and " << i;
        }
    }
    EXPECT_EQ(intro_step_count(), 4);
    // Four passes later both still hold the init pass's fourth channel.
    EXPECT_EQ(changed_texels(init0, read_states(0), 3, 1), 0u);
    EXPECT_EQ(changed_texels(init1, read_states(1), 3, 1), 0u);

    // The bloom reads only its regions: with every texel outside them huge,
    // a black point image still gives a black sample.
    fill_texture(scene().half_texture, 60000);
    fill_texture(scene().quarter_texture, 60000);
    fill_texture(scene().particle_output_texture, 0);
    scene().run_post_passes(scene(), scene().particle_output_texture, scene().framebuffers[6], 1.0f);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    std::vector<float> sample = read_texture_floats(scene().render_textures[6], GL_RGB, 3);
    EXPECT_EQ(max_abs(sample), 0.0f);

    // The title is added as rgb * alpha * "tex2_fade"; a missing title or a
    // fade of 0 adds nothing, nor does a program that never sets the fade.
    const Shader& composite = scene().composite_shader;
    GLuint half_white = solid_texture(255, 255, 255, 128);
    EXPECT_NEAR(composite_red(composite, half_white, 1.0f), 128, 3);
    EXPECT_NEAR(composite_red(composite, half_white, 0.5f), 64, 3);
    EXPECT_LT(composite_red(composite, half_white, 0.0f), 2);
    EXPECT_LT(composite_red(composite, 0, 1.0f), 2);
    // As a scene without a title builds it: "tex2" and "tex2_fade" never set,
    // so "tex2" would read the frame's unit (and its unwritten alpha).
    Shader untitled = {0, false};
    untitled.load("shaders/generic_v.glsl", nullptr, "shaders/cubes_composite2_f.glsl");
    untitled.set_int("tex0", 0);
    untitled.set_int("tex1", 1);
    EXPECT_LT(composite_red(untitled, half_white, -1), 2);
    untitled.destroy();
    glDeleteTextures(1, &half_white);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // The engine deletes the scene through Scene at the switch to the cave.
    delete intro_scene;
    intro_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
