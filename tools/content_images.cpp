#include "content_images.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float pi = 3.14159265359f;
constexpr float two_pi = 2.0f * pi;

// Alpha below 3/255 reads as empty to the fill; such faint pixels are dropped.
constexpr float min_coverage = 3.0f / 255.0f;

struct V3 {
    float x, y, z;
};

V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A regular tetrahedron, apex up, turned by yaw and tipped towards the viewer
// by pitch, projected orthographically (z towards the viewer).
struct Tetrahedron {
    V3 vertex[4];
    P2 screen[4];

    Tetrahedron(float yaw, float pitch, P2 centre, float radius)
    {
        const float base_radius = std::sqrt(8.0f) / 3.0f;
        V3 v[4] = {{0.0f, 1.0f, 0.0f}};
        for (int i = 0; i < 3; ++i) {
            float a = yaw + i * two_pi / 3.0f;
            v[i + 1] = {base_radius * std::cos(a), -1.0f / 3.0f, base_radius * std::sin(a)};
        }
        float cp = std::cos(pitch), sp = std::sin(pitch);
        float extent = 0.0f;
        for (int i = 0; i < 4; ++i) {
            vertex[i] = {v[i].x, v[i].y * cp - v[i].z * sp, v[i].y * sp + v[i].z * cp};
            extent = std::fmax(extent, std::hypot(vertex[i].x, vertex[i].y));
        }
        for (int i = 0; i < 4; ++i)
            screen[i] = {centre.x + vertex[i].x / extent * radius, centre.y + vertex[i].y / extent * radius};
    }

    // Faces wound outwards; true when facing the viewer.
    bool facing(int a, int b, int c) const
    {
        V3 n = cross(sub(vertex[b], vertex[a]), sub(vertex[c], vertex[a]));
        V3 centroid = {0, 0, 0};
        for (const V3& p : vertex)
            centroid = {centroid.x + p.x / 4, centroid.y + p.y / 4, centroid.z + p.z / 4};
        V3 out = sub(vertex[a], centroid);
        float sign = n.x * out.x + n.y * out.y + n.z * out.z > 0.0f ? 1.0f : -1.0f;
        return sign * n.z > 0.0f;
    }
};

// Lines parallel to the three sides at steps of 1/n, ending on the sides.
void face_lattice(Canvas& c, P2 a, P2 b, P2 d, int n, float half_width)
{
    P2 corner[3] = {a, b, d};
    for (int k = 0; k < 3; ++k) {
        P2 p = corner[k], q = corner[(k + 1) % 3], r = corner[(k + 2) % 3];
        for (int i = 1; i < n; ++i) {
            float t = (float)i / n;
            c.segment(lerp(p, q, t), lerp(p, r, t), half_width);
        }
    }
}

void incircle(Canvas& c, P2 a, P2 b, P2 d, float half_width)
{
    float la = std::hypot(b.x - d.x, b.y - d.y), lb = std::hypot(a.x - d.x, a.y - d.y),
          lc = std::hypot(a.x - b.x, a.y - b.y);
    float per = la + lb + lc;
    P2 centre = {(la * a.x + lb * b.x + lc * d.x) / per, (la * a.y + lb * b.y + lc * d.y) / per};
    float s = per * 0.5f;
    float radius = std::sqrt((s - la) * (s - lb) * (s - lc) / s);
    c.circle(centre, radius, half_width);
    c.circle(centre, radius * 0.62f, half_width * 0.8f);
}

// r(theta) = mid + amp * sin(lobes * theta + phase), closed.
void wave_ring(Canvas& c, P2 centre, float mid, float amp, int lobes, float phase, float half_width)
{
    const int steps = 1440;
    std::vector<P2> pts;
    pts.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        float t = two_pi * i / steps;
        pts.push_back(polar(centre, mid + amp * std::sin(lobes * t + phase), t));
    }
    c.polyline(pts, half_width, true);
}

// Keeps only what an 8-connected fill from the seed reaches; returns the
// number of pixels dropped.
int keep_seed_component(Canvas& c, int seed_x, int seed_y)
{
    std::vector<uint8_t> reached(c.values.size(), 0);
    std::vector<int> stack;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int x = seed_x + dx, y = seed_y + dy;
            if (c.at(x, y) >= min_coverage) {
                reached[(size_t)y * c.width + x] = 1;
                stack.push_back(y * c.width + x);
            }
        }
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        int x = i % c.width, y = i / c.width;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= c.width || ny >= c.height)
                    continue;
                int j = ny * c.width + nx;
                if (!reached[j] && c.values[j] >= min_coverage) {
                    reached[j] = 1;
                    stack.push_back(j);
                }
            }
    }
    int dropped = 0;
    for (size_t i = 0; i < c.values.size(); ++i)
        if (!reached[i] && c.values[i] > 0.0f) {
            dropped += c.values[i] >= min_coverage;
            c.values[i] = 0.0f;
        }
    return dropped;
}

std::string image_path(const std::string& data_dir, const char* name)
{
    return data_dir + "/images/" + name;
}

}  // namespace

Canvas draw_line_art()
{
    Canvas c(line_art_size, line_art_size);
    const P2 centre = {332.0f, 332.0f};
    const P2 seed = {line_art_seed_x + 0.5f, line_art_seed_y + 0.5f};
    const float r_seed = std::hypot(seed.x - centre.x, seed.y - centre.y);
    const float r_outer = 318.0f, r_beads = 288.0f, r_inner = 252.0f;

    // Frame: a double square the outer ring touches, with corner rosettes.
    const float f0 = 12.0f, f1 = 651.0f, g0 = 20.0f, g1 = 643.0f;
    c.polyline({{f0, f0}, {f1, f0}, {f1, f1}, {f0, f1}}, 1.0f, true);
    c.polyline({{g0, g0}, {g1, g0}, {g1, g1}, {g0, g1}}, 0.55f, true);
    const P2 corners[4] = {{f0, f0}, {f1, f0}, {f1, f1}, {f0, f1}};
    for (int k = 0; k < 4; ++k) {
        P2 k0 = corners[k];
        float a0 = k * pi * 0.5f;
        for (float r : {30.0f, 44.0f, 58.0f})
            c.arc(k0, r, a0, a0 + pi * 0.5f, r == 44.0f ? 0.9f : 0.55f);
        float diag = a0 + pi * 0.25f;
        P2 ring_point = polar(centre, r_outer, diag + pi);
        c.segment(k0, ring_point, 0.7f);
        // A small crystal on the diagonal.
        P2 mid = polar(k0, 84.0f, diag);
        P2 tip_in = polar(mid, 16.0f, diag), tip_out = polar(mid, 16.0f, diag + pi);
        P2 side_a = polar(mid, 8.0f, diag + pi * 0.5f), side_b = polar(mid, 8.0f, diag - pi * 0.5f);
        c.polyline({tip_in, side_a, tip_out, side_b}, 0.7f, true);
        c.segment(side_a, side_b, 0.5f);
    }

    // The dial: outer ring, the ring through the seed, ticks between them.
    c.circle(centre, r_outer, 1.2f);
    c.circle(centre, r_seed, 0.8f);
    const int ticks = 144;
    for (int i = 0; i < ticks; ++i) {
        float a = two_pi * i / ticks;
        bool major = i % 12 == 0;
        c.segment(polar(centre, major ? r_inner : r_seed, a), polar(centre, r_outer, a), major ? 0.9f : 0.5f);
    }
    c.circle(centre, r_beads, 1.0f);
    const float bead_r = (r_seed - r_beads) * 0.5f;
    for (int i = 0; i < 36; ++i) {
        float a = two_pi * (i + 0.5f) / 36.0f;
        c.circle(polar(centre, r_beads + bead_r, a), bead_r, 0.55f);
    }

    // A braid between the inner ring and the bead ring.
    c.circle(centre, r_inner, 1.4f);
    const float braid_mid = (r_inner + r_beads) * 0.5f, braid_amp = 12.0f;
    wave_ring(c, centre, braid_mid, braid_amp, 24, 0.0f, 0.5f);
    wave_ring(c, centre, braid_mid, braid_amp, 24, pi, 0.5f);

    // The crystal: a tetrahedron inscribed in the inner ring, a lattice on the
    // faces that face us, rings in them, nodes at the corners.
    Tetrahedron tet(pi * 0.5f + 0.17f, 0.33f, centre, r_inner);
    const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    for (const auto& f : faces) {
        P2 a = tet.screen[f[0]], b = tet.screen[f[1]], d = tet.screen[f[2]];
        if (tet.facing(f[0], f[1], f[2])) {
            face_lattice(c, a, b, d, 4, 0.55f);
            incircle(c, a, b, d, 0.7f);
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            bool front = false;
            for (const auto& f : faces) {
                bool has_i = f[0] == i || f[1] == i || f[2] == i;
                bool has_j = f[0] == j || f[1] == j || f[2] == j;
                if (has_i && has_j && tet.facing(f[0], f[1], f[2]))
                    front = true;
            }
            c.segment(tet.screen[i], tet.screen[j], front ? 1.6f : 0.6f);
        }
    for (const P2& p : tet.screen) {
        c.circle(p, 9.0f, 0.9f);
        c.circle(p, 15.0f, 0.5f);
    }

    // The seed's own node on its ring.
    c.circle(seed, 6.0f, 0.7f);

    int dropped = keep_seed_component(c, line_art_seed_x, line_art_seed_y);
    if (dropped > 0)
        std::fprintf(stderr, "make_content: %d pixels of the line drawing are not connected\n", dropped);
    for (float& v : c.values)
        if (v < min_coverage)
            v = 0.0f;
    return c;
}

bool make_lines_png(const std::string& data_dir)
{
    Canvas c = draw_line_art();
    std::vector<uint8_t> px(c.values.size() * 4);
    for (size_t i = 0; i < c.values.size(); ++i) {
        px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
        px[i * 4 + 3] = to_byte(c.values[i]);
    }
    return save_png(image_path(data_dir, "lines.png"), c.width, c.height, 4, px);
}

bool make_lines2_png(const std::string& data_dir)
{
    Canvas c = draw_line_art();
    Canvas near_glow = blurred(c, 2.0f), far_glow = blurred(c, 6.0f);
    const float ink[3] = {0.96f, 0.93f, 0.86f};
    const float glow[3] = {0.62f, 0.78f, 1.0f};
    std::vector<uint8_t> px(c.values.size() * 4);
    for (size_t i = 0; i < c.values.size(); ++i) {
        float line = c.values[i];
        float halo = clamp01(near_glow.values[i] * 0.55f + far_glow.values[i] * 0.9f);
        float alpha = line + (1.0f - line) * halo;
        float mix = alpha > 0.0f ? line / alpha : 0.0f;
        for (int k = 0; k < 3; ++k)
            px[i * 4 + k] = to_byte(glow[k] + (ink[k] - glow[k]) * mix);
        px[i * 4 + 3] = to_byte(alpha);
    }
    return save_png(image_path(data_dir, "lines2.png"), c.width, c.height, 4, px);
}

bool make_stone_png(const std::string& data_dir)
{
    // Dark slate: a tiling height field of value noise (broad relief, fine
    // strata stretched along x, thin pale veins), lit from the upper left.
    const int size = 512;
    ValueNoise noise(Rng(0x5a7e5707e5ULL));
    std::vector<float> height((size_t)size * size), vein((size_t)size * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = (float)x / size, v = (float)y / size;
            float broad = noise.fbm(u * 8.0f, v * 8.0f, 6, 8);
            float strata = noise.fbm(u * 4.0f + 40.0f, v * 32.0f, 4, 4);
            float ridge = std::fabs(noise.fbm(u * 4.0f + 90.0f, v * 4.0f + 90.0f, 5, 4));
            height[(size_t)y * size + x] = broad * 0.7f + strata * 0.3f;
            float vein_mask = smoothstep(0.1f, 0.5f, noise.fbm(u * 2.0f + 150.0f, v * 2.0f, 3, 2));
            vein[(size_t)y * size + x] = (1.0f - smoothstep(0.0f, 0.02f, ridge)) * vein_mask;
        }
    Rng grain(0x6ea1a5ULL);
    std::vector<uint8_t> px((size_t)size * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            auto h = [&](int xx, int yy) { return height[(size_t)((yy + size) % size) * size + (xx + size) % size]; };
            float gx = h(x + 1, y) - h(x - 1, y), gy = h(x, y + 1) - h(x, y - 1);
            float light = clamp01(0.55f + (-gx + gy) * 9.0f);
            float base = 0.5f + 0.5f * h(x, y);
            float g = (grain.unit() - 0.5f) * 0.05f;
            float value = 0.07f + 0.1f * base + 0.07f * light + g + 0.1f * vein[(size_t)y * size + x];
            const float tint[3] = {0.93f, 1.0f, 1.12f};
            for (int k = 0; k < 3; ++k)
                px[((size_t)y * size + x) * 3 + k] = to_byte(value * tint[k]);
        }
    return save_png(image_path(data_dir, "stone.png"), size, size, 3, px);
}

bool make_tet_png(const std::string& data_dir)
{
    // Glass engraving: a tiling lattice of fine lines (rows and both
    // diagonals, so it reads as triangles) over a caustic web of noise ridges.
    const int size = 256;
    const float spacing = 32.0f;
    ValueNoise noise(Rng(0x7e7a11c5ULL));
    auto line = [](float distance, float half_width) { return clamp01(half_width + 0.5f - distance); };
    // Distance from t to the nearest multiple of step.
    auto to_line = [](float t, float step) {
        float f = t / step - std::floor(t / step + 0.5f);
        return std::fabs(f) * step;
    };
    std::vector<uint8_t> px((size_t)size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            // Diagonals twice as far apart as the rows cross on every row.
            float engraved = std::fmax(line(to_line(fy, spacing), 0.6f),
                                       std::fmax(line(to_line(fx + fy, 2.0f * spacing) / std::sqrt(2.0f), 0.45f),
                                                 line(to_line(fx - fy, 2.0f * spacing) / std::sqrt(2.0f), 0.45f)));
            float u = fx / size, v = fy / size;
            float caustic = 0.0f;
            for (int layer = 0; layer < 3; ++layer) {
                float warp = noise.fbm(u * 4.0f + layer * 50.0f, v * 4.0f, 3, 4) * 0.6f;
                float n = noise.fbm(u * 6.0f + warp + layer * 20.0f, v * 6.0f - warp, 3, 6);
                caustic += std::pow(1.0f - smoothstep(0.0f, 0.12f, std::fabs(n)), 3.0f) * (0.55f - 0.15f * layer);
            }
            caustic = clamp01(caustic);
            float shine = clamp01(engraved * 0.85f + caustic * 0.7f);
            size_t i = ((size_t)y * size + x) * 4;
            px[i + 0] = to_byte(0.55f + 0.45f * shine);
            px[i + 1] = to_byte(0.68f + 0.32f * shine);
            px[i + 2] = to_byte(0.80f + 0.20f * shine);
            px[i + 3] = to_byte(0.18f + 0.82f * shine);
        }
    return save_png(image_path(data_dir, "tet.png"), size, size, 4, px);
}
