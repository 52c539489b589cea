// The opening scene through the scene runner: it loads, starts and renders
// its four phases without a GL error, and each frame shows something.
#include "PreIntroScene.h"
#include "gl_context.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <vector>

TEST(PreIntroSceneGl, RendersEveryPhase)
{
    ASSERT_NE(pre_intro_scene, nullptr);
    SceneRunner runner(*pre_intro_scene, 0.0f);
    runner.load();
    runner.start();
    // The engine calls start again at the switch; that one does nothing.
    runner.start();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    struct Phase {
        double t;
        const char* what;
    };
    const Phase phases[] = {
        {0.0, "opening, black backdrop"},
        {12.0, "backdrop fading in"},
        {55.0, "first tetrahedron rising"},
        {75.0, "camera tilting away"},
    };
    std::vector<std::vector<uint8_t>> frames;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        runner.render_at(phase.t);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        frames.push_back(runner.frame());
        PixelStats stats = pixel_stats(frames.back());
        EXPECT_GT(stats.max_luma, 20.0);
        EXPECT_GT(stats.stddev, 1.0);
    }
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 0.5) << "frames " << i << " and " << i + 1;
}
