// Build-time generator of the tunnel's three growth-order images:
//   GrowthOrder OUT.h
// Each image is a diffusion-limited aggregation cluster grown from the centre
// pixel: random walkers stick to a 4-neighbour of the cluster with
// probability 0.15 and are numbered in the order they join. A cluster that
// misses a property of growth_order.h is dropped and the next fixed seed
// tried. The images go out as one C++ array.
#include "Rng.h"
#include "growth_order.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace growth_order;

constexpr double stick_probability = 0.15;
constexpr uint64_t first_seed = 0x7e3a1c55d2b90f41ULL;
constexpr int max_attempts = 64;
// The walk is sped up over 8 x 8 blocks: a walker whose block and its eight
// neighbours hold no cluster pixel is at least 8 pixels from the cluster.
constexpr int block = 8;
constexpr int blocks = size / block;

class Cluster {
public:
    explicit Cluster(uint64_t seed) : rng(seed), image(size * size, empty), near(blocks * blocks, 0)
    {
        attach(seed_x, seed_y, 1);
    }

    // Grows to count pixels; false when a walker leaves the image area.
    bool grow(int count)
    {
        for (int order = 2; order <= count; ++order)
            if (!add_walker(order))
                return false;
        return true;
    }

    const std::vector<uint16_t>& pixels() const { return image; }

private:
    Rng rng;
    std::vector<uint16_t> image;
    std::vector<uint8_t> near; // block holds, or neighbours, a cluster pixel
    double radius = 0;         // of the cluster about the seed

    double unit() { return (double)rng.next_u64() * 0x1p-64; }

    bool occupied(int x, int y) const { return image[y * size + x] != empty; }

    void attach(int x, int y, int order)
    {
        image[y * size + x] = (uint16_t)order;
        radius = std::max(radius, seed_distance(x, y));
        const int bx = x / block, by = y / block;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = bx + dx, ny = by + dy;
                if (nx >= 0 && ny >= 0 && nx < blocks && ny < blocks)
                    near[ny * blocks + nx] = 1;
            }
    }

    // A point on the circle of radius r about (cx, cy), on the pixel grid.
    void on_circle(double cx, double cy, double r, int& x, int& y)
    {
        const double a = 2 * M_PI * unit();
        x = (int)std::lround(cx + r * std::cos(a));
        y = (int)std::lround(cy + r * std::sin(a));
    }

    bool add_walker(int order)
    {
        const double launch = radius + 5, kill = std::min(radius + 60, size / 2 - 4.0);
        if (launch > kill)
            return false;
        int x, y;
        on_circle(seed_x, seed_y, launch, x, y);
        for (;;) {
            const double r = seed_distance(x, y);
            if (r > kill) {
                on_circle(seed_x, seed_y, launch, x, y);
                continue;
            }
            if (r > radius + 4) {
                // Outside the cluster's circle: a free jump that cannot reach it.
                on_circle(x, y, r - radius - 2, x, y);
                continue;
            }
            if (!near[(y / block) * blocks + x / block]) {
                on_circle(x, y, block - 1, x, y);
                continue;
            }
            const bool touching =
                occupied(x - 1, y) || occupied(x + 1, y) || occupied(x, y - 1) || occupied(x, y + 1);
            if (touching && unit() < stick_probability) {
                attach(x, y, order);
                return true;
            }
            static const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            const int* s = step[rng.next_u64() >> 62];
            if (!occupied(x + s[0], y + s[1])) {
                x += s[0];
                y += s[1];
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: GrowthOrder OUT.h\n");
        return 2;
    }
    std::vector<uint16_t> all;
    uint64_t seeds[images];
    uint64_t seed = first_seed;
    for (int k = 0; k < images; ++k) {
        for (int attempt = 0;; ++attempt, ++seed) {
            if (attempt == max_attempts) {
                std::fprintf(stderr, "GrowthOrder: no seed in %d gives image %d its properties\n", max_attempts, k);
                return 1;
            }
            Cluster cluster(seed);
            std::string failure = cluster.grow(occupied_counts[k]) ? check_image(cluster.pixels().data(),
                                                                                 occupied_counts[k])
                                                                   : "the cluster reached the image border";
            if (failure.empty()) {
                all.insert(all.end(), cluster.pixels().begin(), cluster.pixels().end());
                seeds[k] = seed++;
                break;
            }
            std::fprintf(stderr, "GrowthOrder: image %d, seed %#llx: %s; trying the next seed\n", k,
                         (unsigned long long)seed, failure.c_str());
        }
    }

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "GrowthOrder: cannot write '%s'\n", argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by GrowthOrder (seeds %#llx, %#llx, %#llx): the tunnel's growth-order images.\n",
                 (unsigned long long)seeds[0], (unsigned long long)seeds[1], (unsigned long long)seeds[2]);
    std::fprintf(out, "#pragma once\n#include <cstdint>\n\n");
    std::fprintf(out, "static const uint16_t tunnel_growth_images[%d * %d * %d] = {\n", images, size, size);
    for (size_t i = 0; i < all.size(); ++i)
        std::fprintf(out, "%u,%s", (unsigned)all[i], (i + 1) % size == 0 ? "\n" : "");
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "GrowthOrder: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
