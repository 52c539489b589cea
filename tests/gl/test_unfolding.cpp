// The closing scene through the scene runner, on its own: its programs get
// their units at load, its noise image holds the shared texels, and it renders
// from the white opening through the folds and credits to black without a GL
// error.
#include "UnfoldingScene.h"
#include "RenderTargets.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

UnfoldingScene& scene() { return *static_cast<UnfoldingScene*>(unfolding_scene); }

} // namespace

TEST(UnfoldingSceneGl, LoadsStartsAndRendersFromWhiteToBlack)
{
    ASSERT_NE(unfolding_scene, nullptr);
    SceneRunner runner(*unfolding_scene, 350.451f);
    runner.load();
    expect_sampler_units({
        {scene().unfolding_shader, "tex0", 0},
        {scene().credit_shader, "tex0", 0},
        {scene().mb_accum_shader, "tex0", 0},
        {scene().composite_shader, "tex0", 0},
        {scene().composite_shader, "tex1", 1},
    });
    for (GLuint texture : scene().credit_textures)
        EXPECT_NE(texture, 0u);
    EXPECT_EQ(scene().num_panels(), 34);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the switch calls it again; that one does nothing
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // The noise image: the shared texels, in mutable storage.
    Rng rng = noise_texture_rng_state.make();
    std::vector<unsigned char> expected(128 * 128 * 4), image(128 * 128 * 4);
    fill_noise2d_bytes(expected.data(), rng);
    glBindTexture(GL_TEXTURE_2D, scene().noise2d_tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    GLint immutable = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(immutable, GL_FALSE);
    EXPECT_EQ(scene().noise2d_tex, scene().render_textures[11]);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.render_at(0.1);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    const PixelStats opening = pixel_stats(runner.frame());
    for (double m : opening.mean)
        EXPECT_GT(m, 240.0) << "the opening is white";

    const FrameBounds shows_something = {60.0, 5.0};
    const std::vector<std::vector<uint8_t>> frames = render_phases(runner,
        {
            {2.0, "the first nets folding"},
            {4.0, "the fourth net branching"},
            {6.5, "boxes and credits"},
            {9.5, "halfway to black"},
        },
        shows_something);
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 0.5) << "frames " << i << " and " << i + 1;

    runner.render_at(12.0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_LT(pixel_stats(runner.frame()).max_luma, 1.0) << "black at the end";
}
