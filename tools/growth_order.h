// The tunnel's growth-order images: 512 x 512 16-bit values, pixel (x, y) at
// 512 y + x. An occupied pixel holds the order in which it joined the tree
// (the seed in the centre is 1), every other pixel 65535. This checks that
// an image is such a tree; the generator and the tests share it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace growth_order {

constexpr int size = 512;
constexpr int seed_x = 256, seed_y = 256;
constexpr uint16_t empty = 65535;
constexpr int max_order = 17999;
constexpr int images = 3;
constexpr int occupied_counts[images] = {17990, 17990, 17991};
// The first early_count pixels lie within early_radius of the seed, all within max_radius.
constexpr int early_count = 1000;
constexpr double early_radius = 46.0;
constexpr double max_radius = 247.0;
// No occupied pixel is closer than this to an edge.
constexpr int edge_margin = 59;

inline double seed_distance(int x, int y)
{
    const double dx = x - seed_x, dy = y - seed_y;
    return std::sqrt(dx * dx + dy * dy);
}

// An empty string when the image has every property, else what it lacks.
inline std::string check_image(const uint16_t* image, int expected_count)
{
    char message[160];
    auto fail = [&](const char* what, int x, int y, int value) {
        std::snprintf(message, sizeof message, "%s at (%d, %d), value %d", what, x, y, value);
        return std::string(message);
    };
    if (image[seed_y * size + seed_x] != 1)
        return fail("the seed does not hold 1", seed_x, seed_y, image[seed_y * size + seed_x]);

    std::vector<bool> used(max_order + 1, false);
    std::vector<std::pair<int, int>> by_order; // (order, pixel index)
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int v = image[y * size + x];
            if (v == empty)
                continue;
            if (v < 1 || v > max_order)
                return fail("an order outside 1 .. 17999", x, y, v);
            if (used[v])
                return fail("an order held twice", x, y, v);
            used[v] = true;
            by_order.push_back({v, y * size + x});
            if (std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y)) < edge_margin)
                return fail("an occupied pixel near the edge", x, y, v);
            if (seed_distance(x, y) > max_radius)
                return fail("an occupied pixel too far from the seed", x, y, v);
            if (v == 1)
                continue;
            bool joined = false;
            for (int dy = -1; dy <= 1 && !joined; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = image[(y + dy) * size + x + dx];
                    if ((dx || dy) && n != empty && n < v) {
                        joined = true;
                        break;
                    }
                }
            if (!joined)
                return fail("no neighbour with a smaller order", x, y, v);
        }
    if ((int)by_order.size() != expected_count) {
        std::snprintf(message, sizeof message, "%d occupied pixels, not %d", (int)by_order.size(), expected_count);
        return message;
    }
    std::sort(by_order.begin(), by_order.end());
    for (int i = 0; i < early_count && i < (int)by_order.size(); ++i) {
        const int x = by_order[i].second % size, y = by_order[i].second / size;
        if (seed_distance(x, y) > early_radius)
            return fail("an early pixel far from the seed", x, y, by_order[i].first);
    }
    return "";
}

} // namespace growth_order
