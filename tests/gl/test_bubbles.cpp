// The bubbles scene through the scene runner: programs and units at load,
// the creature images as the quads need them, the layer targets, frames
// across the scene (the focus pull among them) and deletion through Scene.
#include "BubblesScene.h"
#include "GlState.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

BubblesScene& scene() { return *static_cast<BubblesScene*>(bubbles_scene); }

std::vector<uint8_t> texture_rgba(GLuint texture, int w, int h)
{
    std::vector<uint8_t> px((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, (GLsizei)px.size(), px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return px;
}

} // namespace

// One test: the scene object is the show's, loaded and started once.
TEST(BubblesSceneGl, LoadsDrawsAndIsDeleted)
{
    ASSERT_NE(bubbles_scene, nullptr);
    SceneRunner runner(*bubbles_scene, 138.082f);
    runner.load();

    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {scene().monster_shader, "tex0", 0},      {scene().bubbles_shader, "tex0", 0},
        {scene().bubbles_post_shader, "tex0", 0}, {chain.bokeh_shader, "tex0", 0},
        {chain.bokeh2_shader, "tex1", 0},         {chain.bokeh2_shader, "tex2", 1},
        {chain.gaussblur_shader, "tex0", 0},      {chain.mb_accum_shader, "tex0", 0},
        {chain.composite_shader, "tex0", 0},      {chain.composite_shader, "tex1", 1},
        {chain.composite_shader, "bloom_tex", 4}, {chain.composite_shader, "bloom2_tex", 5},
        {chain.bgfg_shader, "tex0", 0},           {chain.bgfg_shader, "tex1", 1},
    });
    const float aspect = (float)gl_window_height() / (float)gl_window_width();
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh_shader.program, "aspect_ratio"), aspect);
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh2_shader.program, "aspect_ratio"), aspect);

    // The creature: a texel per pixel at 1280x720, clamped, one level, clear
    // borders, and on screen what each quad shows (its middle, by the ratio of
    // the screen to the quad).
    const struct {
        int w, h;
        float shown_x, shown_y;
    } images[4] = {{512, 384, 1, 1}, {1152, 864, 1, 1 / 1.2f}, {1728, 1296, 1 / 1.35f, 1 / 1.8f},
                   {2560, 1440, 0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("p" + std::to_string(i + 1));
        const GLuint tex = scene().monster_texs[i];
        ASSERT_NE(tex, 0u);
        const int w = images[i].w, h = images[i].h;
        ASSERT_EQ(texture_level_param(tex, GL_TEXTURE_WIDTH), w);
        ASSERT_EQ(texture_level_param(tex, GL_TEXTURE_HEIGHT), h);
        EXPECT_EQ(texture_level_param(tex, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
        EXPECT_EQ(texture_param(tex, GL_TEXTURE_IMMUTABLE_LEVELS), 1);
        EXPECT_EQ(texture_param(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(texture_param(tex, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texture_param(tex, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

        const std::vector<uint8_t> px = texture_rgba(tex, w, h);
        int border_alpha = 0;
        for (int x = 0; x < w; ++x)
            border_alpha = std::max({border_alpha, (int)px[4 * x + 3], (int)px[4 * ((size_t)(h - 1) * w + x) + 3]});
        for (int y = 0; y < h; ++y)
            border_alpha = std::max({border_alpha, (int)px[4 * (size_t)y * w + 3], (int)px[4 * ((size_t)y * w + w - 1) + 3]});
        EXPECT_EQ(border_alpha, 0);

        const int x0 = (int)(w * (1 - images[i].shown_x) / 2), x1 = w - x0;
        const int y0 = (int)(h * (1 - images[i].shown_y) / 2), y1 = h - y0;
        double total = 0, shown = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double a = px[4 * ((size_t)y * w + x) + 3];
                total += a;
                if (x >= x0 && x < x1 && y >= y0 && y < y1)
                    shown += a;
            }
        const double shown_mean = shown / ((double)(x1 - x0) * (y1 - y0) * 255);
        if (i < 3) {
            EXPECT_GT(shown / total, 0.9) << "the creature lies on screen";
            EXPECT_GT(shown_mean, 0.15);
        } else {
            EXPECT_GT(shown_mean, 0.9) << "the close-up fills the screen";
        }
    }
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the engine's second call at the switch does nothing
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // The layer targets: single-channel 16-bit float, full and half size.
    const int w = gl_window_width(), h = gl_window_height();
    const struct {
        GLuint fbo, tex, alias_fbo, alias_tex;
        int w, h;
    } layers[] = {{scene().framebuffers[14], scene().render_textures[14], scene().bubble_layer_framebuffer,
                   scene().bubble_layer_tex, w, h},
                  {scene().framebuffers[15], scene().render_textures[15], scene().bubble_layer_half_framebuffer,
                   scene().bubble_layer_half_tex, w / 2, h / 2}};
    for (const auto& l : layers) {
        EXPECT_EQ(l.fbo, l.alias_fbo);
        EXPECT_EQ(l.tex, l.alias_tex);
        EXPECT_EQ(texture_level_param(l.tex, GL_TEXTURE_INTERNAL_FORMAT), GL_R16F);
        EXPECT_EQ(texture_level_param(l.tex, GL_TEXTURE_WIDTH), l.w);
        EXPECT_EQ(texture_level_param(l.tex, GL_TEXTURE_HEIGHT), l.h);
        EXPECT_EQ(glCheckNamedFramebufferStatus(l.fbo, GL_DRAW_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
        GLint attached = 0;
        glGetNamedFramebufferAttachmentParameteriv(l.fbo, GL_COLOR_ATTACHMENT0,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        EXPECT_EQ(attached, (GLint)l.tex);
    }
    EXPECT_EQ(scene().noise2d_tex, scene().render_textures[11]);
    EXPECT_EQ(scene().dof_framebuffer, scene().framebuffers[12]);

    // The circle of confusion the bokeh pass was given last: the background's
    // on the plain path, the foreground's at a switch.
    const struct {
        double t;
        float coc;
    } focus[] = {{1.0, 0.02f}, {2.918, 0.04f}, {10.0, 0.02f}, {15.0, 0.02f}, {23.2, 0.02f}};
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& f : focus) {
        const double t = f.t;
        const std::vector<std::vector<uint8_t>> one = render_phases(runner, {{t, "a moment of the scene"}}, {40.0, 4.0});
        frames.push_back(one[0]);
        const std::vector<float> coc = uniform_floats(chain.bokeh_shader.program, "CoC", 2);
        EXPECT_NEAR(coc[0], f.coc * w / h, 1e-5f) << t;
        EXPECT_NEAR(coc[1], f.coc, 1e-6f) << t;
    }
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_GT(image_difference(frames[i], frames[j]), 2.0) << "frames " << i << " and " << j;

    // The foreground changes combination between 2.465 s (plain) and 2.466 s
    // (depth of field): no more change than between two plain frames.
    // (Half a millisecond more: the runner truncates to whole milliseconds.)
    runner.render_at(2.4645);
    const std::vector<uint8_t> before = runner.frame();
    runner.render_at(2.4655);
    const std::vector<uint8_t> plain = runner.frame();
    EXPECT_FLOAT_EQ(uniform_floats(chain.bokeh_shader.program, "CoC", 2)[1], 0.02f);
    runner.render_at(2.4665);
    const std::vector<uint8_t> blurred = runner.frame();
    EXPECT_GT(uniform_floats(chain.bokeh_shader.program, "CoC", 2)[1], 0.001f);
    EXPECT_LT(uniform_floats(chain.bokeh_shader.program, "CoC", 2)[1], 0.0011f);
    const double steady = image_difference(before, plain), at_switch = image_difference(plain, blurred);
    EXPECT_LT(at_switch, 2.0 * steady + 0.5) << "steady " << steady;

    // The layers' blending: the background's layer 0 is the same draw with
    // blending off, every other layer the same draw adding up (and the two
    // differ where the layer's sprites overlap).
    const struct {
        bool background;
        int layer;
        bool additive;
    } layer_cases[] = {{true, 0, false}, {true, 1, true}, {true, 2, true}, {false, 0, true}};
    for (const auto& c : layer_cases) {
        SCOPED_TRACE(std::string(c.background ? "background" : "foreground") + " layer " + std::to_string(c.layer));
        scene().set_background_pass(c.background);
        scene().draw_sample(12.0f); // the camera
        scene().draw_layer(c.layer);
        const GLuint tex = c.background ? scene().bubble_layer_half_tex : scene().bubble_layer_tex;
        const std::vector<float> drawn = read_texture_floats(tex, GL_RED, 1);
        std::vector<float> redrawn[2];
        for (int additive = 0; additive < 2; ++additive) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.background ? scene().bubble_layer_half_framebuffer
                                                                : scene().bubble_layer_framebuffer);
            glClear(GL_COLOR_BUFFER_BIT);
            bind_texture(0, GL_TEXTURE_2D, scene().noise2d_tex); // the read-back took unit 0
            if (additive) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
            } else {
                glDisable(GL_BLEND);
            }
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, scene().bubble_positions[c.layer]);
            scene().draw_bubble_set(c.layer);
            glDisableVertexAttribArray(0);
            redrawn[additive] = read_texture_floats(tex, GL_RED, 1);
        }
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        EXPECT_TRUE(drawn == redrawn[c.additive]);
        EXPECT_FALSE(redrawn[0] == redrawn[1]);
        EXPECT_GT(max_abs(drawn), 0.0f);
    }

    delete bubbles_scene;
    bubbles_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
