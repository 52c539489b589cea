// The loading screen traces its drawing as "time" grows and fades with "fade".
#include "LoadingBar.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Share of pixels, from 0 to 1, whose red, green and blue add up to more than 288, a mean above 96
// per channel. Alpha is left out. An empty buffer would give 0/0, a NaN that fails every
// comparison made on it.
double bright_share(const std::vector<uint8_t>& rgba)
{
    size_t bright = 0, n = rgba.size() / 4;
    for (size_t i = 0; i < n; ++i)
        if (rgba[4 * i] + rgba[4 * i + 1] + rgba[4 * i + 2] > 3 * 96)
            ++bright;
    return (double)bright / n;
}

// Draws one frame and reads it from the back buffer with no swap, since a swap would leave that
// buffer's contents undefined.
std::vector<uint8_t> frame_at(float fade, float time)
{
    draw_loading_bar(fade, time);
    glFinish();
    glReadBuffer(GL_BACK);
    return read_pixels(0, 0, gl_window_width(), gl_window_height());
}

TEST(LoadingBar, RevealsTheDrawingAlongTheFillOrder)
{
    init_loading_bar(gl_window_width(), gl_window_height());
    // Braced initialisers run left to right, so the four frames are drawn in order of rising time,
    // all at fade 0.
    double shares[] = {bright_share(frame_at(0, 0.0f)), bright_share(frame_at(0, 0.3f)),
                       bright_share(frame_at(0, 0.7f)), bright_share(frame_at(0, 1.0f))};
    EXPECT_LT(shares[0], shares[1]);
    EXPECT_LT(shares[1], shares[2]);
    EXPECT_LE(shares[2], shares[3]);
    EXPECT_GT(shares[3], 0.02);
    // The last step runs "time" past 1: the drawing stays whole.
    EXPECT_NEAR(bright_share(frame_at(0, 1.0833f)), shares[3], 0.01);

    // Fading out to black.
    PixelStats faded = pixel_stats(frame_at(1.0f, 1.0f));
    EXPECT_LT(faded.max_luma, 8.0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(LoadingBar, TableRanksStayInsideTheDrawingArea)
{
    const uint16_t* table = loading_bar_table();
    int ranked = 0;
    for (int row = 0; row < loading_table_size; ++row)
        for (int col = 0; col < loading_table_size; ++col) {
            // Entries of 65535 carry no rank, so they are neither counted nor held to the bounds.
            if (table[row * loading_table_size + col] == 65535)
                continue;
            ++ranked;
            EXPECT_TRUE(col >= 8 && col <= 655 && row >= 8 && row <= 655) << col << "," << row;
        }
    // Without this count a table with no ranks at all would pass the loop above.
    EXPECT_GT(ranked, 1000);
}

TEST(LoadingBar, UniformsOfEachKindOfCall)
{
    // Step time is (150 * step + elapsed) / 1800: step 11 at 150 ms gives 1800 / 1800 = 1, and
    // step 12 gives 1950 / 1800, past the end. Fade-out at 350 of its 700 ms gives 0.5; fade-in at
    // 500 of 1000 ms gives 0.5 squared, 0.25.
    struct {
        int step, steps;
        bool fade_out, fade_in;
        uint32_t elapsed;
        float fade, time;
    } cases[] = {
        {0, 0, false, true, 0, 1.0f, 0.0f},      // fade-in starts opaque black
        {0, 0, false, true, 500, 0.25f, 0.0f},   // (1 - e/1000)^2
        {0, 0, true, false, 350, 0.5f, 1.0f},    // fade-out, time held at 1
        {0, 15, false, false, 0, 0.0f, 0.0f},    // first step
        {11, 15, false, false, 150, 0.0f, 1.0f}, // end of the twelfth step
        {12, 15, false, false, 150, 0.0f, 1950.0f / 1800.0f},
    };
    for (auto& c : cases) {
        LoadingBarUniforms u = loading_bar_uniforms(c.step, c.steps, c.fade_out, c.fade_in, c.elapsed);
        EXPECT_FLOAT_EQ(u.fade, c.fade) << c.step << " " << c.elapsed;
        EXPECT_FLOAT_EQ(u.time, c.time) << c.step << " " << c.elapsed;
    }
    EXPECT_EQ(loading_bar_duration_ms(true, false), 700u);
    EXPECT_EQ(loading_bar_duration_ms(false, true), 1000u);
    EXPECT_EQ(loading_bar_duration_ms(false, false), 150u);
}

// A missing drawing stops the start at once; a missing background at the
// first redraw.
TEST(LoadingBarDeathTest, MissingImagesAreAssertionFailures)
{
    // The child starts afresh with its own window: the GL driver runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each case supplies one image and lacks the other. The condition is matched as a pattern
    // against the child's error output, so its spacing must equal that of the assertion's text.
    struct {
        const char* present_image;
        const char* condition;
    } cases[] = {
        {"stone.png", "loading_bar_texture != 0"},
        {"lines2.png", "loading_bar_bg_texture!=0"},
    };
    for (auto& c : cases) {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array, made anew
        // for each case.
        char pattern[] = "/tmp/loading_bar_test_XXXXXX";
        const std::string dir = mkdtemp(pattern);
        const std::string data = DATA_DIR;
        ASSERT_EQ(mkdir((dir + "/images").c_str(), 0755), 0);
        // A relative link target would resolve from the link's own directory, so DATA_DIR has to
        // be absolute.
        ASSERT_EQ(symlink((data + "/images/" + c.present_image).c_str(),
                          (dir + "/images/" + c.present_image).c_str()),
                  0);
        ASSERT_EQ(symlink((data + "/shaders").c_str(), (dir + "/shaders").c_str()), 0);
        // Only the child changes directory. If chdir fails, the statement ends without dying and
        // the test fails.
        EXPECT_DEATH(
            {
                if (chdir(dir.c_str()) == 0) {
                    init_loading_bar(gl_window_width(), gl_window_height());
                    draw_loading_bar(0.0f, 0.0f);
                }
            },
            c.condition);
    }
}

} // namespace
