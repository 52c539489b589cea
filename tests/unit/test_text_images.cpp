// The show's text images, as load_texture reads them from data/, and made
// again byte for byte.
#include "content_text.h"
#include "png_image.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// As load_texture reads it (lower-left origin), refusing all but RGBA8.
RgbaImage load(const fs::path& path)
{
    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // only recorded here. The callers' fatal size checks then stop the test before any pixel is
    // used.
    RgbaImage image = load_rgba_png(path.string());
    EXPECT_GT(image.width, 0) << path << " does not load as RGBA8";
    return image;
}

fs::path data_image(const std::string& name) { return fs::path(DATA_DIR) / "images" / name; }

// The weights add up to 1000, so white gives 255 and black 0, without floating point.
int luma(const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }

// Alphas from 128 to 254 count as neither solid nor glow. The rows stay -1 when nothing is inked.
struct Census {
    int solid = 0, glow = 0;  // alpha 255; alpha 1 to 127
    int border = 0;           // non-zero alpha within two pixels of an edge
    int lowest_inked_row = -1, highest_inked_row = -1;
};

// Row 0 is the bottom of the image, so the first inked row met is the lowest and the last one met
// is the highest.
Census census(const RgbaImage& im)
{
    Census c;
    for (int row = 0; row < im.height; ++row)
        for (int x = 0; x < im.width; ++x) {
            int a = im.alpha(x, row);
            if (a == 0)
                continue;
            c.solid += a == 255;
            c.glow += a < 128;
            c.border += x < 2 || row < 2 || x >= im.width - 2 || row >= im.height - 2;
            if (c.lowest_inked_row < 0)
                c.lowest_inked_row = row;
            c.highest_inked_row = row;
        }
    return c;
}

TEST(TextImages, TitleIsWhiteTypeInASoftGlowInsideATransparentMargin)
{
    RgbaImage im = load(data_image("title.png"));
    ASSERT_EQ(im.width, 1280);
    ASSERT_EQ(im.height, 720);
    Census c = census(im);
    EXPECT_EQ(c.border, 0);
    EXPECT_GT(c.solid, 5000);
    EXPECT_GT(c.glow, 2 * c.solid);  // the glow reaches well past the type
    // Even the faintest glow pixel must be nearly white, so the colours may not be darkened by
    // their alpha. The number printed on failure is the pixel's index, row * width + x.
    for (size_t i = 0; i < im.px.size(); i += 4)
        if (im.px[i + 3] > 0) {
            ASSERT_GE(std::min({im.px[i], im.px[i + 1], im.px[i + 2]}), 250) << i / 4;
        }
}

TEST(TextImages, LogoIsLightLetteringAsWideAsTheRoomDrawsIt)
{
    RgbaImage im = load(data_image("logo.png"));
    ASSERT_EQ(im.width, 1136);
    ASSERT_EQ(im.height, 240);
    // Both ratios are about 4.7333. One pixel more or less in width would shift the ratio by
    // 1/240, about 0.004, and fail.
    EXPECT_NEAR((double)im.width / im.height, 1.6566665 / 0.35, 0.002);
    Census c = census(im);
    EXPECT_EQ(c.border, 0);
    EXPECT_GT(c.solid, 20000);
    int light = 0;
    for (size_t i = 0; i < im.px.size(); i += 4)
        light += im.px[i + 3] == 255 && luma(&im.px[i]) > 200;
    EXPECT_GT(light, c.solid / 2);
}

TEST(TextImages, CreditsAreDarkUprightWordsAboveTheirRuleClearOfTheFrameBottom)
{
    for (const char* role : {"gfx", "code", "music"}) {
        SCOPED_TRACE(role);
        RgbaImage im = load(data_image(std::string(role) + ".png"));
        ASSERT_EQ(im.width, 270);
        ASSERT_EQ(im.height, 530);
        // Cross-multiplying compares 270:530 with 135:265 exactly, as both products are 71550.
        EXPECT_EQ(im.width * 265, im.height * 135);
        // Rows count from the bottom: 0.092 * 530 is 48.76, rounded up to 49, so rows 0 to 48 must
        // be free of ink.
        Census c = census(im);
        EXPECT_EQ(c.border, 0);
        EXPECT_GT(c.solid, 300);
        // The lowest 9.2 % lies below the screen.
        EXPECT_GE(c.lowest_inked_row, (int)std::ceil(0.092 * im.height));
        // Fainter pixels, such as the soft edges of the letters, are left out of the darkness
        // check.
        for (size_t i = 0; i < im.px.size(); i += 4)
            if (im.px[i + 3] > 128) {
                ASSERT_LT(luma(&im.px[i]), 64) << i / 4;
            }
        // Upright: the lowest ink is the rule, a thin bar with the word above.
        int bar_rows = 0, bar_width = 0;
        // Walks up from the lowest ink to the first empty row, so the bar is measured alone only
        // if a clear row separates it from the word. If they touched, the letters' rows would be
        // counted too and break the limit of 4.
        for (int row = c.lowest_inked_row; row < im.height; ++row) {
            int inked = 0;
            for (int x = 0; x < im.width; ++x)
                inked += im.alpha(x, row) > 0;
            if (inked == 0)
                break;
            ++bar_rows;
            bar_width = std::max(bar_width, inked);
        }
        EXPECT_LE(bar_rows, 4);
        EXPECT_NEAR(bar_width, 72, 3);
        EXPECT_GT(c.highest_inked_row, c.lowest_inked_row + 30);
    }
}

TEST(TextImages, AreMadeAgainByteForByte)
{
    ScratchDir scratch("text_images_test");
    const fs::path dir = scratch.path;
    // With an empty path the directory below would be created relative to the working directory,
    // so the test stops here.
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir / "images");
    // The lambdas hold dir by reference and run only in the loop below, while it is still alive.
    const std::pair<const char*, std::function<bool()>> outputs[] = {
        {"title.png", [&] { return make_title_png(dir.string()); }},
        {"logo.png", [&] { return make_logo_png(dir.string()); }},
        {"gfx.png", [&] { return make_credit_png(dir.string(), "gfx"); }},
        {"code.png", [&] { return make_credit_png(dir.string(), "code"); }},
        {"music.png", [&] { return make_credit_png(dir.string(), "music"); }},
    };
    for (const auto& [name, make] : outputs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(make());
        // A missing reference image is reported as such, not as a difference in bytes.
        ASSERT_TRUE(fs::exists(data_image(name)));
        EXPECT_EQ(file_bytes(dir / "images" / name), file_bytes(data_image(name)));
    }
}

}  // namespace
