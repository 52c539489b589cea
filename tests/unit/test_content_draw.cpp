// The content toolkit's canvas: what it hands to PNG files and textures.
#include "content_draw.h"
#include "test_files.h"
#include <IL/il.h>
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace {

// Row 0 is the bottom row, as rgba() lays it out, so x 3 in row 2 of a 4-wide image starts at byte
// (2 * 4 + 3) * 4 = 44. The pointer looks into px and holds only while px keeps its storage.
const uint8_t* rgba_at(const std::vector<uint8_t>& px, int width, int x, int row)
{
    return &px[((size_t)row * width + x) * 4];
}

TEST(ContentCanvas, RgbaIsStraightAlphaBottomRowFirstWithTheMatteWhereEmpty)
{
    Canvas c(4, 3);
    cairo_t* cr = c.cr();
    cairo_set_source_rgba(cr, 1.0, 0.5, 0.0, 0.5);  // the top row, half covered
    cairo_rectangle(cr, 0, 0, 4, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);  // one opaque pixel in the bottom row
    cairo_rectangle(cr, 3, 2, 1, 1);
    cairo_fill(cr);

    // Cairo keeps colour multiplied by alpha, so the half-covered row is stored as about 128, 64,
    // 0 and rgba() has to divide the alpha out again. The matte comes back as 0.2 * 255 = 51, then
    // 102 and 153, under zero alpha.
    std::vector<uint8_t> px = c.rgba({0.2f, 0.4f, 0.6f});
    ASSERT_EQ(px.size(), (size_t)4 * 3 * 4);
    struct Case {
        int x, row;  // row 0 is the bottom
        int r, g, b, a;
    } cases[] = {
        {0, 2, 255, 128, 0, 128},  // top: straight colour, not 128, 64, 0
        {3, 2, 255, 128, 0, 128},
        {3, 0, 0, 0, 255, 255},
        {0, 0, 51, 102, 153, 0},  // empty: the matte
        {1, 1, 51, 102, 153, 0},
    };
    // Colour may be one off because the premultiplied bytes were rounded before the division;
    // alpha is not divided, so it must match exactly.
    for (const Case& k : cases) {
        const uint8_t* p = rgba_at(px, 4, k.x, k.row);
        EXPECT_NEAR(p[0], k.r, 1) << k.x << ", " << k.row;
        EXPECT_NEAR(p[1], k.g, 1) << k.x << ", " << k.row;
        EXPECT_NEAR(p[2], k.b, 1) << k.x << ", " << k.row;
        EXPECT_EQ(p[3], k.a) << k.x << ", " << k.row;
    }

    // alpha() and erase() count y from the top as Cairo does, so (2, 0) here is row 2 in the
    // rgba() bytes.
    EXPECT_NEAR(c.alpha(2, 0), 0.5f, 0.01f);
    c.erase(2, 0);
    EXPECT_EQ(c.alpha(2, 0), 0.0f);
    EXPECT_EQ(c.rgba()[((size_t)2 * 4 + 2) * 4 + 3], 0);
}

TEST(ContentCanvas, SavedPngLoadsUprightAsRgbaThroughDevil)
{
    const ScratchDir scratch("content_draw_test");
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = (scratch.path / "mark.png").string();

    Canvas c(8, 6);
    cairo_set_source_rgb(c.cr(), 1, 1, 1);
    cairo_rectangle(c.cr(), 0, 0, 2, 1);  // top-left corner
    cairo_fill(c.cr());
    ASSERT_TRUE(c.save_png(path));

    // As load_texture reads it.
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ASSERT_TRUE(ilLoadImage(path.c_str()));
    EXPECT_EQ(ilGetInteger(IL_IMAGE_FORMAT), IL_RGBA);
    EXPECT_EQ(ilGetInteger(IL_IMAGE_TYPE), IL_UNSIGNED_BYTE);
    ASSERT_EQ(ilGetInteger(IL_IMAGE_WIDTH), 8);
    ASSERT_EQ(ilGetInteger(IL_IMAGE_HEIGHT), 6);
    // DevIL owns these bytes until ilDeleteImages, hence the copy before the image goes.
    const uint8_t* data = ilGetData();
    std::vector<uint8_t> loaded(data, data + 8 * 6 * 4);
    ilDeleteImages(1, &image);
    EXPECT_EQ(loaded, c.rgba());
    EXPECT_EQ(loaded[((size_t)5 * 8 + 1) * 4 + 3], 255);  // last row is the top
    EXPECT_EQ(loaded[((size_t)0 * 8 + 1) * 4 + 3], 0);

    // A file that cannot be written is refused with no file left behind.
    EXPECT_FALSE(c.save_png((scratch.path / "no_such_dir" / "mark.png").string()));
}

TEST(ContentCanvas, BlurSpreadsADotWithTheWidthAskedAndKeepsItsMass)
{
    for (float sigma : {1.5f, 4.0f, 9.0f}) {
        SCOPED_TRACE(sigma);
        // At the widest sigma the edge is 50 / 9, over five sigmas, from the middle, so the corner
        // stays empty.
        const int size = 101, mid = 50;
        Canvas c(size, size);
        cairo_set_source_rgb(c.cr(), 1, 1, 1);
        cairo_rectangle(c.cr(), mid - 2, mid - 2, 5, 5);
        cairo_fill(c.cr());
        Canvas b = c.blurred(sigma);
        double mass = 0, mx = 0, var = 0;
        // The second moment is taken about mid, not about the measured mean; the mean check below
        // keeps the two within 0.05.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                double a = b.alpha(x, y);
                mass += a;
                mx += a * (x - mid);
                var += a * (x - mid) * (x - mid);
            }
        EXPECT_NEAR(mass, 25.0, 25.0 * 0.03);
        EXPECT_NEAR(mx / mass, 0.0, 0.05);
        // The square's own variance is 2; the blur adds sigma squared.
        EXPECT_NEAR(var / mass - 2.0, sigma * sigma, 0.12 * sigma * sigma + 0.3);
        EXPECT_NEAR(b.alpha(mid, mid + 3), b.alpha(mid + 3, mid), 1.0f / 255);
        EXPECT_EQ(b.alpha(0, 0), 0.0f);
    }
}

TEST(ContentNoise, TilesWithItsPeriod)
{
    ValueNoise noise(Rng(12345));
    // x is shifted for at() and y for fbm(), so both axes are covered. The match is near rather
    // than exact because a float around 257.7 moves in steps of about 3e-5.
    for (int period : {2, 4, 8, 256})
        for (float x : {0.25f, 1.7f, 3.1f}) {
            EXPECT_NEAR(noise.at(x, 0.6f, period), noise.at(x + period, 0.6f, period), 1e-4f);
            EXPECT_NEAR(noise.fbm(x, 0.6f, 4, period), noise.fbm(x, 0.6f + period, 4, period), 1e-4f);
        }
}

}  // namespace
