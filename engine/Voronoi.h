// The convex cells of the unit square around 32 fixed random sites.
#pragma once
#include <vector>

struct VoronoiEdge {
    float x0, y0, x1, y1; // the cell lies to the left of (x0, y0) -> (x1, y1)
};

struct VoronoiCell {
    std::vector<VoronoiEdge> edges; // boundary segments, not sorted around the cell
    float site_x = 0, site_y = 0;
    float start_time = 0; // 3 c / 32 for cell c
    float end_time = 0;   // start_time + 1
};

constexpr int voronoi_site_count = 32;

// Appends the cells after the num_cells already in cells (asserting room for
// each against max_cells) and logs four lines per cell. Makes no GL call.
void build_voronoi_cells(VoronoiCell* cells, int& num_cells, int max_cells);
