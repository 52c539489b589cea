// The CPU side of the mipmap chain: level counts and box averages.
#include "Texture.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Mipmaps, LevelCounts)
{
    // Sides halve rounding down and the longer one decides: 5x2, 2x1, 1x1 is three levels, and 664
    // passes through 83, 41, 20 on its way to ten.
    struct {
        int w, h, levels;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 2}, {4, 1, 3}, {256, 256, 9}, {664, 664, 10}, {5, 2, 3}, {1, 8, 4}};
    for (auto& c : cases)
        EXPECT_EQ(mipmap_level_count(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

std::vector<uint8_t> image(int w, int h)
{
    // Every byte is distinct enough to expose a wrong pixel or channel, and with nine pixels the
    // largest is 83, so nothing wraps.
    std::vector<uint8_t> px(w * h * 4);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c)
            px[4 * i + c] = (uint8_t)(10 * i + c);
    return px;
}

TEST(Mipmaps, ThreeByThreeAveragesTheFirstTwoPixelsOfTheFirstTwoRows)
{
    // Pixels 0, 1, 3 and 4 are averaged; the odd column and row are dropped. Channel 0 gives (0 +
    // 10 + 30 + 40) >> 2 = 20.
    std::vector<uint8_t> px = image(3, 3);
    std::vector<uint8_t> orig = px;
    int w = 3, h = 3;
    next_mipmap_level(px.data(), w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(px[c], (orig[c] + orig[4 + c] + orig[12 + c] + orig[16 + c]) >> 2);
}

TEST(Mipmaps, OnePixelHighRowsAverageHorizontalPairs)
{
    // With one row each pixel counts twice, so the divisor stays 4: (2 * 0 + 2 * 10) >> 2 = 5.
    std::vector<uint8_t> px = image(4, 1);
    std::vector<uint8_t> orig = px;
    int w = 4, h = 1;
    next_mipmap_level(px.data(), w, h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(px[4 * x + c], (2 * orig[8 * x + c] + 2 * orig[8 * x + 4 + c]) >> 2);
    next_mipmap_level(px.data(), w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

TEST(Mipmaps, AveragesTruncate)
{
    // The channel sums are 1019, 1, 3 and 11; shifted right by 2 they give 254, 0, 0 and 2.
    uint8_t px[16] = {255, 0, 1, 3, 255, 0, 1, 3, 255, 0, 1, 3, 254, 1, 0, 2};
    int w = 2, h = 2;
    next_mipmap_level(px, w, h);
    EXPECT_EQ(px[0], 254);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 2);
}

} // namespace
