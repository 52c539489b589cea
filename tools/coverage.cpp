/*
 * Builds a disc-shaped weight mask, sums it over triangles that have one corner at pixel (0, 0),
 * and tabulates those sums for every pair of other corners. The table builds its mask once and
 * hands it to each sum, so mask and grid must match in size.
 */
#include "coverage.h"
#include <algorithm>
#include <cmath>

std::vector<uint8_t> coverage_mask(int grid)
{
    std::vector<uint8_t> mask((size_t)grid * grid);
    const double half = grid / 2.0;
    for (int m = 0; m < grid; ++m)
        for (int o = 0; o < grid; ++o) {
            // With grid 64, half is 32: pixel (32, 32) gives 255, (48, 32) has r = 0.5 and rounds
            // 127.5 to 128, and (0, 0) has r above 1 and gives 0.
            double r = std::hypot((o - half) / half, (m - half) / half);
            double v = 255.0 * (1.0 - r);
            mask[(size_t)m * grid + o] = v > 0.0 ? (uint8_t)std::lround(std::min(v, 255.0)) : 0;
        }
    return mask;
}

namespace {

// Twice the signed area of (a, b, p): positive when p is left of a -> b.
inline long edge(long ax, long ay, long bx, long by, long px, long py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

uint32_t coverage_sum(const std::vector<uint8_t>& mask, int grid, int i, int j, int k, int l)
{
    // Orient the edges by the triangle's winding, so both windings agree.
    long winding = edge(0, 0, i, j, k, l);
    if (winding == 0)
        return 0;
    long s = winding > 0 ? 1 : -1;
    // Clamping the bounding box keeps mask indices in range when a corner lies outside the grid.
    int x0 = std::max(0, std::min({0, i, k})), x1 = std::min(grid - 1, std::max({0, i, k}));
    int y0 = std::max(0, std::min({0, j, l})), y1 = std::min(grid - 1, std::max({0, j, l}));
    uint32_t sum = 0;
    for (int m = y0; m <= y1; ++m)
        for (int o = x0; o <= x1; ++o)
            if (s * edge(0, 0, i, j, o, m) >= 0 && s * edge(i, j, k, l, o, m) >= 0 &&
                s * edge(k, l, 0, 0, o, m) >= 0)
                sum += mask[(size_t)m * grid + o];
    return sum;
}

std::vector<uint32_t> coverage_table(int grid)
{
    const std::vector<uint8_t> mask = coverage_mask(grid);
    std::vector<uint32_t> table((size_t)grid * grid * grid * grid);
    // This nesting matches coverage_index, so entries are written in memory order.
    for (int l = 0; l < grid; ++l)
        for (int k = 0; k < grid; ++k)
            for (int j = 0; j < grid; ++j)
                for (int i = 0; i < grid; ++i)
                    table[coverage_index(grid, i, j, k, l)] = coverage_sum(mask, grid, i, j, k, l);
    return table;
}
