/*
 * Computes Voronoi cells by brute-force clipping, without building any adjacency. For each site,
 * the bisectors with the other sites and the four sides of the unit square become directed
 * segments with the site on their left. Each segment is cut by the lines of the others, and what
 * remains is an edge of the cell. The cells go into the caller's array, with start times staggered
 * by their index there.
 */
#include "Voronoi.h"
#include "Log.h"
#include "Rng.h"
#include <cmath>

namespace {

const RngState voronoi_rng_state = {0xb71d19fd3b1ab884ULL, 0x9be92e4946c58189ULL, 0xd4d55eada6eb8ffaULL};

// Half-length of a bisector segment, in units of the distance between sites.
constexpr double bisector_reach = 100;

// Clips g to the site's side of the line through q; false when nothing is left.
bool clip_to_line(VoronoiEdge& g, const VoronoiEdge& q)
{
    double dx = (double)q.x1 - q.x0, dy = (double)q.y1 - q.y0;
    double len = std::sqrt(dx * dx + dy * dy);
    double nx = dy / len, ny = -dx / len; // unit normal on q's right, away from the site
    // Signed distances of g's two ends from the line: negative on the site's side, positive beyond
    // it.
    double s = ((double)g.x0 - q.x0) * nx + ((double)g.y0 - q.y0) * ny;
    double r = ((double)g.x1 - q.x0) * nx + ((double)g.y1 - q.y0) * ny;
    if (s < 0 && r < 0)
        return true;
    if (s > 0 && r > 0)
        return false;
    // The start is inside, so the end moves to the crossing. With s = -1 and r = 3, t is 0.25 and
    // the new end lies a quarter of the way from start to end.
    if (s < 0) {
        double t = s / (s - r);
        double w = (float)(1 - t);
        g.x1 = (float)(w * g.x0 + t * g.x1);
        g.y1 = (float)(w * g.y0 + t * g.y1);
    } else {
        double t = r / (r - s);
        double w = (float)(1 - t);
        g.x0 = (float)(t * g.x0 + w * g.x1);
        g.y0 = (float)(t * g.y0 + w * g.y1);
    }
    return true;
}

} // namespace

void build_voronoi_cells(VoronoiCell* cells, int& num_cells, int max_cells)
{
    int& num_voronoi_cells = num_cells;
    const int max_voronoi_cells = max_cells;

    Rng rng = voronoi_rng_state.make();
    struct Site {
        float x, y;
    };
    std::vector<Site> sites(voronoi_site_count);
    for (Site& s : sites) {
        // y is drawn before x; swapping the two would give other sites from the same generator
        // state.
        s.y = rng.unit();
        s.x = rng.unit();
    }

    std::vector<VoronoiEdge> candidates, kept;
    for (size_t i = 0; i < sites.size(); ++i) {
        const Site s = sites[i];
        candidates.clear();
        for (size_t j = 0; j < sites.size(); ++j) {
            if (j == i)
                continue;
            // The segment runs along the site-to-site vector turned 90 degrees left, which puts s
            // on its left. For sites (0.2, 0.5) and (0.6, 0.5) it goes from (0.4, -39.5) up to
            // (0.4, 40.5), long enough to cross the whole square.
            double dx = (double)sites[j].x - s.x, dy = (double)sites[j].y - s.y;
            double mx = s.x + dx * 0.5, my = s.y + dy * 0.5;
            candidates.push_back({(float)(mx + bisector_reach * dy), (float)(my - bisector_reach * dx),
                                  (float)(mx - bisector_reach * dy), (float)(my + bisector_reach * dx)});
        }
        // The square's sides run counter-clockwise, so its inside is also on their left.
        candidates.push_back({0, 0, 1, 0});
        candidates.push_back({1, 0, 1, 1});
        candidates.push_back({1, 1, 0, 1});
        candidates.push_back({0, 1, 0, 0});
        write_log("%d edges\n", (int)candidates.size());

        kept.clear();
        for (size_t k = 0; k < candidates.size(); ++k) {
            // Works on a copy: the other candidates must still be clipped against the full, uncut
            // line.
            VoronoiEdge g = candidates[k];
            bool inside = true;
            for (size_t q = 0; q < candidates.size() && inside; ++q)
                if (q != k)
                    inside = clip_to_line(g, candidates[q]);
            if (!inside)
                continue;
            // Drops remnants up to 0.0001 long (1e-8 squared), such as those left where lines meet
            // in a corner.
            double lx = (double)g.x1 - g.x0, ly = (double)g.y1 - g.y0;
            if (lx * lx + ly * ly > 1e-8)
                kept.push_back(g);
        }
        // A site without edges takes no slot, so a cell's index need not equal its site's index.
        if (kept.empty())
            continue;

        write_log("%d edges\n", (int)kept.size());
        write_log("%f %f\n", s.x, s.y);
        write_log("%f %f\n", kept[0].x0, kept[0].y0);
        demo_assert(num_voronoi_cells<max_voronoi_cells);
        VoronoiCell& cell = cells[num_voronoi_cells];
        cell.edges = kept;
        cell.site_x = s.x;
        cell.site_y = s.y;
        // Steps of 0.09375: cell 0 starts at 0, cell 31 at 2.90625.
        cell.start_time = (float)(num_voronoi_cells * 0.03125 * 3);
        cell.end_time = cell.start_time + 1;
        num_voronoi_cells = num_voronoi_cells + 1;
    }
}
