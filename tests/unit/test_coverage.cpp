// The coverage precompute on small grids.
#include "coverage.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

constexpr int g = 8;

TEST(CoverageMask, IsADiscFullAtTheCentreAndEmptyAtTheRim)
{
    std::vector<uint8_t> mask = coverage_mask(g);
    ASSERT_EQ(mask.size(), (size_t)g * g);
    auto at = [&](int o, int m) { return (int)mask[(size_t)m * g + o]; };
    EXPECT_EQ(at(4, 4), 255);
    EXPECT_EQ(at(6, 4), 128);  // r = 1/2
    EXPECT_EQ(at(0, 4), 0);    // r = 1
    EXPECT_EQ(at(0, 0), 0);
    for (int d = 1; d < 4; ++d) {
        EXPECT_EQ(at(4 + d, 4), at(4 - d, 4));
        EXPECT_EQ(at(4, 4 + d), at(4 + d, 4));
        EXPECT_LT(at(4 + d, 4), at(4 + d - 1, 4));
    }
    std::vector<uint8_t> full = coverage_mask();
    ASSERT_EQ(full.size(), (size_t)coverage_grid * coverage_grid);
    EXPECT_EQ(full[32 * coverage_grid + 32], 255);
}

TEST(CoverageTable, HoldsTriangleSumsOverTheMask)
{
    const std::vector<uint8_t> mask = coverage_mask(g);
    const uint32_t total = std::accumulate(mask.begin(), mask.end(), 0u);
    const std::vector<uint32_t> table = coverage_table(g);
    ASSERT_EQ(table.size(), (size_t)g * g * g * g);
    for (int l = 0; l < g; ++l)
        for (int k = 0; k < g; ++k)
            for (int j = 0; j < g; ++j)
                for (int i = 0; i < g; ++i) {
                    uint32_t v = table[coverage_index(g, i, j, k, l)];
                    // Collinear corners, coincident ones included, cover nothing.
                    if (i * l - j * k == 0) {
                        EXPECT_EQ(v, 0u) << i << j << k << l;
                    }
                    EXPECT_EQ(v, table[coverage_index(g, k, l, i, j)]) << i << j << k << l;
                    EXPECT_LE(v, total);
                }

    // The square's two halves cover the whole disc and share the diagonal.
    uint32_t diagonal = 0;
    for (int m = 0; m < g; ++m)
        diagonal += mask[(size_t)m * g + m];
    EXPECT_EQ(table[coverage_index(g, 7, 0, 7, 7)] + table[coverage_index(g, 7, 7, 0, 7)], total + diagonal);
    // A thin sliver off the disc is empty; a triangle over the centre is not.
    EXPECT_EQ(table[coverage_index(g, 7, 0, 7, 1)], 0u);
    EXPECT_GE(table[coverage_index(g, 7, 2, 2, 7)], 255u);
}

}  // namespace
