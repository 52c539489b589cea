// Offline coverage precompute: sums of a disc mask over the triangles
// (0, 0), (i, j), (k, l) of a small grid. The show does not use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int coverage_grid = 64;

// grid x grid bytes, row m and column o at [m * grid + o]: 255 (1 - r)
// rounded, 0 where that is not positive; r is the distance of
// ((o - grid/2) / (grid/2), (m - grid/2) / (grid/2)) from the origin.
std::vector<uint8_t> coverage_mask(int grid = coverage_grid);

// Sum of the mask over the pixels (o, m) inside or on the triangle
// (0, 0), (i, j), (k, l) (x first); 0 for a degenerate triangle.
uint32_t coverage_sum(const std::vector<uint8_t>& mask, int grid, int i, int j, int k, int l);

// Index of the entry of (i, j, k, l) in the table, i varying fastest.
inline size_t coverage_index(int grid, int i, int j, int k, int l)
{
    return (((size_t)l * grid + k) * grid + j) * grid + i;
}

// The sums of every triangle of the grid: grid^4 entries (64 MiB at 64).
std::vector<uint32_t> coverage_table(int grid = coverage_grid);
