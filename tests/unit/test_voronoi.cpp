/*
 * Builds the cells once per test and checks them as geometry, as log output and as an appended
 * array. The fixture opens a log in a fresh temporary directory, runs build_voronoi_cells and
 * closes the log again, so a test body starts with finished cells and a complete log file. The
 * geometric checks rest on edges running counter-clockwise: then signed_area is positive and side
 * is positive for points inside.
 */
#include "Voronoi.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int capacity = 128;

// Shoelace sum: each edge adds half the cross product of its end points. The edges must form a
// closed loop, but their order in the vector does not matter.
double signed_area(const VoronoiCell& cell)
{
    double a = 0;
    for (const VoronoiEdge& e : cell.edges)
        a += 0.5 * ((double)e.x0 * e.y1 - (double)e.x1 * e.y0);
    return a;
}

// > 0 when (px, py) lies to the left of the edge.
double side(const VoronoiEdge& e, double px, double py)
{
    return ((double)e.x1 - e.x0) * (py - e.y0) - ((double)e.y1 - e.y0) * (px - e.x0);
}

std::string format(const char* f, double a, double b)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

class VoronoiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/test_voronoi_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp_dir = pattern;
        log_path = temp_dir + "/error_log.txt";
        open_log(log_path.c_str());
        ASSERT_NE(error_log, nullptr);
        build_voronoi_cells(cells, num_cells, capacity);
        // Closing flushes the log, which LogsFourLinesPerCell then reads back through its path.
        close_log();
    }
    void TearDown() override { std::system(("rm -rf '" + temp_dir + "'").c_str()); }

    std::vector<VoronoiCell> storage = std::vector<VoronoiCell>(capacity);
    // Points into storage, so storage must be declared first and must not be resized afterwards.
    VoronoiCell* cells = storage.data();
    int num_cells = 0;
    std::string temp_dir, log_path;
};

TEST_F(VoronoiTest, ThirtyTwoConvexCellsTileTheSquare)
{
    ASSERT_EQ(num_cells, 32);
    EXPECT_NEAR(cells[0].site_x, 0.474972, 1e-6);
    EXPECT_NEAR(cells[0].site_y, 0.380953, 1e-6);
    EXPECT_NEAR(cells[1].site_x, 0.997621, 1e-6);
    EXPECT_NEAR(cells[1].site_y, 0.206487, 1e-6);

    size_t total_edges = 0;
    double total_area = 0;
    for (int c = 0; c < num_cells; ++c) {
        SCOPED_TRACE(c);
        const VoronoiCell& cell = cells[c];
        EXPECT_GE(cell.edges.size(), 3u);
        EXPECT_LE(cell.edges.size(), 7u);
        total_edges += cell.edges.size();
        EXPECT_GT(signed_area(cell), 0);
        total_area += signed_area(cell);
        // Start times divide 3 evenly among 32 cells: cell 8 starts at 0.75 and ends at 1.75.
        EXPECT_FLOAT_EQ(cell.start_time, 3.0f * c / 32);
        EXPECT_FLOAT_EQ(cell.end_time, cell.start_time + 1);
        for (const VoronoiEdge& e : cell.edges) {
            for (float v : {e.x0, e.y0, e.x1, e.y1}) {
                EXPECT_GE(v, -1e-6f);
                EXPECT_LE(v, 1 + 1e-6f);
            }
            EXPECT_GT(side(e, cell.site_x, cell.site_y), 0);
            double dx = (double)e.x1 - e.x0, dy = (double)e.y1 - e.y0;
            // Rejects degenerate edges: a squared length of 1e-8 is a length of 1e-4.
            EXPECT_GT(dx * dx + dy * dy, 1e-8);
        }
    }
    EXPECT_EQ(total_edges, 172u);
    EXPECT_NEAR(total_area, 1, 1e-5);
    EXPECT_FLOAT_EQ(cells[31].start_time, 2.90625f);

    // Each sample point lies in exactly one cell: the one of its nearest site.
    for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 41; ++j) {
            // The uneven offsets keep samples off the square's border; px runs from about 0.009 to
            // 0.985.
            double px = (i + 0.37) / 41, py = (j + 0.61) / 41;
            int nearest = 0, containing = -1, count = 0;
            double best = 1e9;
            for (int c = 0; c < num_cells; ++c) {
                double d = std::hypot(px - cells[c].site_x, py - cells[c].site_y);
                if (d < best) {
                    best = d;
                    nearest = c;
                }
                // The cells are convex, so a point is inside when no edge has it on its right,
                // give or take rounding.
                bool inside = true;
                for (const VoronoiEdge& e : cells[c].edges)
                    inside = inside && side(e, px, py) > -1e-9;
                if (inside) {
                    containing = c;
                    ++count;
                }
            }
            // A count of 0 would mean a gap between cells, 2 or more an overlap.
            ASSERT_EQ(count, 1) << px << " " << py;
            EXPECT_EQ(containing, nearest) << px << " " << py;
        }
}

TEST_F(VoronoiTest, LogsFourLinesPerCell)
{
    std::ifstream in(log_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 32u * 4);
    for (int c = 0; c < 32; ++c) {
        SCOPED_TRACE(c);
        const VoronoiCell& cell = cells[c];
        // Lines come in groups of four; the first is the same for each cell, the second gives the
        // cell's final edge count.
        EXPECT_EQ(lines[4 * c], "35 edges");
        EXPECT_EQ(lines[4 * c + 1], std::to_string(cell.edges.size()) + " edges");
        EXPECT_EQ(lines[4 * c + 2], format("%f %f", cell.site_x, cell.site_y));
        EXPECT_EQ(lines[4 * c + 3], format("%f %f", cell.edges[0].x0, cell.edges[0].y0));
    }
    EXPECT_EQ(lines[2], "0.474972 0.380953");
}

TEST_F(VoronoiTest, SecondCallAppendsTheSameCells)
{
    build_voronoi_cells(cells, num_cells, capacity);
    // num_cells is read as well as written: the second call starts at index 32 and leaves the
    // first cells in place.
    ASSERT_EQ(num_cells, 64);
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(cells[c + 32].site_x, cells[c].site_x);
        EXPECT_EQ(cells[c + 32].site_y, cells[c].site_y);
        EXPECT_EQ(cells[c + 32].edges.size(), cells[c].edges.size());
    }
    // Timing follows the array index, not the call: 3 * 32 / 32 = 3.
    EXPECT_FLOAT_EQ(cells[32].start_time, 3);
}

TEST(VoronoiCapacity, OverflowIsAnAssertion)
{
    std::vector<VoronoiCell> cells(capacity);
    int num_cells = 0;
    // The limit of 31 is one short of the 32 cells, while the vector itself has room for 128.
    EXPECT_DEATH(build_voronoi_cells(cells.data(), num_cells, 31), "num_voronoi_cells<max_voronoi_cells");
}

} // namespace
