#include "content_images.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float pi = 3.14159265359f;
constexpr float two_pi = 2.0f * pi;

// Alpha below 3/255 reads as empty to the fill; such faint pixels are dropped.
constexpr float min_coverage = 3.0f / 255.0f;

P2 polar(P2 centre, float radius, float angle)
{
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

// Strokes of width 2 * half_width with round caps and joins in the
// context's source.
void segment(cairo_t* cr, P2 a, P2 b, float half_width)
{
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, 2.0 * half_width);
    cairo_stroke(cr);
}

void polyline(cairo_t* cr, const std::vector<P2>& points, float half_width, bool closed)
{
    for (size_t i = 0; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    if (closed)
        cairo_close_path(cr);
    cairo_set_line_width(cr, 2.0 * half_width);
    cairo_stroke(cr);
}

// Counter-clockwise from angle a0 to a1 (radians) in a y-up user space.
void arc(cairo_t* cr, P2 centre, float radius, float a0, float a1, float half_width)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, centre.y, radius, a0, a1);
    cairo_set_line_width(cr, 2.0 * half_width);
    cairo_stroke(cr);
}

void circle(cairo_t* cr, P2 centre, float radius, float half_width)
{
    arc(cr, centre, radius, 0.0f, two_pi, half_width);
}

// A regular tetrahedron, apex up, turned by yaw and tipped towards the viewer
// by pitch, projected orthographically (z towards the viewer).
struct Tetrahedron {
    Vec3 vertex[4];
    P2 screen[4];

    Tetrahedron(float yaw, float pitch, P2 centre, float radius)
    {
        const float base_radius = std::sqrt(8.0f) / 3.0f;
        Vec3 v[4] = {{0.0f, 1.0f, 0.0f}};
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
        Vec3 n = cross(vertex[b] - vertex[a], vertex[c] - vertex[a]);
        Vec3 centroid = {0, 0, 0};
        for (const Vec3& p : vertex)
            centroid = {centroid.x + p.x / 4, centroid.y + p.y / 4, centroid.z + p.z / 4};
        float sign = dot(n, vertex[a] - centroid) > 0.0f ? 1.0f : -1.0f;
        return sign * n.z > 0.0f;
    }
};

// Lines parallel to the three sides at steps of 1/n, ending on the sides.
void face_lattice(cairo_t* cr, P2 a, P2 b, P2 d, int n, float half_width)
{
    P2 corner[3] = {a, b, d};
    for (int k = 0; k < 3; ++k) {
        P2 p = corner[k], q = corner[(k + 1) % 3], r = corner[(k + 2) % 3];
        for (int i = 1; i < n; ++i) {
            float t = (float)i / n;
            segment(cr, lerp(p, q, t), lerp(p, r, t), half_width);
        }
    }
}

void incircle(cairo_t* cr, P2 a, P2 b, P2 d, float half_width)
{
    float la = std::hypot(b.x - d.x, b.y - d.y), lb = std::hypot(a.x - d.x, a.y - d.y),
          lc = std::hypot(a.x - b.x, a.y - b.y);
    float per = la + lb + lc;
    P2 centre = {(la * a.x + lb * b.x + lc * d.x) / per, (la * a.y + lb * b.y + lc * d.y) / per};
    float s = per * 0.5f;
    float radius = std::sqrt((s - la) * (s - lb) * (s - lc) / s);
    circle(cr, centre, radius, half_width);
    circle(cr, centre, radius * 0.62f, half_width * 0.8f);
}

// r(theta) = mid + amp * sin(lobes * theta + phase), closed.
void wave_ring(cairo_t* cr, P2 centre, float mid, float amp, int lobes, float phase, float half_width)
{
    const int steps = 1440;
    std::vector<P2> pts;
    pts.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        float t = two_pi * i / steps;
        pts.push_back(polar(centre, mid + amp * std::sin(lobes * t + phase), t));
    }
    polyline(cr, pts, half_width, true);
}

// Keeps only what an 8-connected fill from the seed (image coordinates)
// reaches, and drops pixels too faint for the fill; returns the number of
// visible pixels dropped for lack of a connection.
int keep_seed_component(Canvas& c, int seed_x, int seed_y)
{
    const int w = c.width(), h = c.height();
    std::vector<uint8_t> reached((size_t)w * h, 0);
    std::vector<int> stack;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        size_t i = (size_t)y * w + x;
        if (!reached[i] && c.alpha(x, y) >= min_coverage) {
            reached[i] = 1;
            stack.push_back((int)i);
        }
    };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            visit(seed_x + dx, seed_y + dy);
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                visit(i % w + dx, i / w + dy);
    }
    int dropped = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = c.alpha(x, y);
            if (!reached[(size_t)y * w + x] && a > 0.0f) {
                dropped += a >= min_coverage;
                c.erase(x, y);
            }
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
    cairo_t* cr = c.cr();
    // Drawn with y up from the bottom-left corner, the fill's own coordinates.
    cairo_translate(cr, 0.0, line_art_size);
    cairo_scale(cr, 1.0, -1.0);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const P2 centre = {332.0f, 332.0f};
    const P2 seed = {line_art_seed_x + 0.5f, line_art_seed_y + 0.5f};
    const float r_seed = std::hypot(seed.x - centre.x, seed.y - centre.y);
    const float r_outer = 318.0f, r_beads = 288.0f, r_inner = 252.0f;

    // Frame: a double square the outer ring touches, with corner rosettes.
    const float f0 = 12.0f, f1 = 651.0f, g0 = 20.0f, g1 = 643.0f;
    polyline(cr, {{f0, f0}, {f1, f0}, {f1, f1}, {f0, f1}}, 1.0f, true);
    polyline(cr, {{g0, g0}, {g1, g0}, {g1, g1}, {g0, g1}}, 0.55f, true);
    const P2 corners[4] = {{f0, f0}, {f1, f0}, {f1, f1}, {f0, f1}};
    for (int k = 0; k < 4; ++k) {
        P2 k0 = corners[k];
        float a0 = k * pi * 0.5f;
        for (float r : {30.0f, 44.0f, 58.0f})
            arc(cr, k0, r, a0, a0 + pi * 0.5f, r == 44.0f ? 0.9f : 0.55f);
        float diag = a0 + pi * 0.25f;
        P2 ring_point = polar(centre, r_outer, diag + pi);
        segment(cr, k0, ring_point, 0.7f);
        // A small crystal on the diagonal.
        P2 mid = polar(k0, 84.0f, diag);
        P2 tip_in = polar(mid, 16.0f, diag), tip_out = polar(mid, 16.0f, diag + pi);
        P2 side_a = polar(mid, 8.0f, diag + pi * 0.5f), side_b = polar(mid, 8.0f, diag - pi * 0.5f);
        polyline(cr, {tip_in, side_a, tip_out, side_b}, 0.7f, true);
        segment(cr, side_a, side_b, 0.5f);
    }

    // The dial: outer ring, the ring through the seed, ticks between them.
    circle(cr, centre, r_outer, 1.2f);
    circle(cr, centre, r_seed, 0.8f);
    const int ticks = 144;
    for (int i = 0; i < ticks; ++i) {
        float a = two_pi * i / ticks;
        bool major = i % 12 == 0;
        segment(cr, polar(centre, major ? r_inner : r_seed, a), polar(centre, r_outer, a), major ? 0.9f : 0.5f);
    }
    circle(cr, centre, r_beads, 1.0f);
    const float bead_r = (r_seed - r_beads) * 0.5f;
    for (int i = 0; i < 36; ++i) {
        float a = two_pi * (i + 0.5f) / 36.0f;
        circle(cr, polar(centre, r_beads + bead_r, a), bead_r, 0.55f);
    }

    // A braid between the inner ring and the bead ring.
    circle(cr, centre, r_inner, 1.4f);
    const float braid_mid = (r_inner + r_beads) * 0.5f, braid_amp = 12.0f;
    wave_ring(cr, centre, braid_mid, braid_amp, 24, 0.0f, 0.5f);
    wave_ring(cr, centre, braid_mid, braid_amp, 24, pi, 0.5f);

    // The crystal: a tetrahedron inscribed in the inner ring, a lattice on the
    // faces that face us, rings in them, nodes at the corners.
    Tetrahedron tet(pi * 0.5f + 0.17f, 0.33f, centre, r_inner);
    const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    for (const auto& f : faces) {
        P2 a = tet.screen[f[0]], b = tet.screen[f[1]], d = tet.screen[f[2]];
        if (tet.facing(f[0], f[1], f[2])) {
            face_lattice(cr, a, b, d, 4, 0.55f);
            incircle(cr, a, b, d, 0.7f);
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
            segment(cr, tet.screen[i], tet.screen[j], front ? 1.6f : 0.6f);
        }
    for (const P2& p : tet.screen) {
        circle(cr, p, 9.0f, 0.9f);
        circle(cr, p, 15.0f, 0.5f);
    }

    // The seed's own node on its ring.
    circle(cr, seed, 6.0f, 0.7f);

    int dropped = keep_seed_component(c, line_art_seed_x, line_art_size - 1 - line_art_seed_y);
    if (dropped > 0)
        std::fprintf(stderr, "make_content: %d pixels of the line drawing are not connected\n", dropped);
    return c;
}

bool make_lines_png(const std::string& data_dir)
{
    return draw_line_art().save_png(image_path(data_dir, "lines.png"), {1.0f, 1.0f, 1.0f});
}

bool make_lines2_png(const std::string& data_dir)
{
    // The lines in warm white over a cool halo of two widths.
    Canvas lines = draw_line_art();
    Canvas near_glow = lines.blurred(2.0f), far_glow = lines.blurred(6.0f);
    const Rgb ink = {0.96f, 0.93f, 0.86f}, glow = {0.62f, 0.78f, 1.0f};
    Canvas c(lines.width(), lines.height());
    cairo_t* cr = c.cr();
    cairo_set_source_rgba(cr, glow.r, glow.g, glow.b, 0.9);
    cairo_mask_surface(cr, far_glow.surface(), 0, 0);
    cairo_set_source_rgba(cr, glow.r, glow.g, glow.b, 0.55);
    cairo_mask_surface(cr, near_glow.surface(), 0, 0);
    cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
    cairo_mask_surface(cr, lines.surface(), 0, 0);
    return c.save_png(image_path(data_dir, "lines2.png"), glow);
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
    const double spacing = 32.0;
    Canvas lattice(size, size);
    cairo_t* cr = lattice.cr();
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    // Lines on the borders are drawn on both, so the tile wraps.
    for (int k = 0; k <= size / spacing; ++k) {
        cairo_move_to(cr, -1.0, k * spacing);
        cairo_line_to(cr, size + 1.0, k * spacing);
    }
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Diagonals twice as far apart as the rows cross on every row.
    for (int k = -(int)(size / spacing); k <= size / spacing; ++k) {
        double c0 = k * 2.0 * spacing;
        cairo_move_to(cr, c0 - 1.0, -1.0);
        cairo_line_to(cr, c0 + size + 1.0, size + 1.0);
        cairo_move_to(cr, c0 - 1.0, size + 1.0);
        cairo_line_to(cr, c0 + size + 1.0, -1.0);
    }
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);

    ValueNoise noise(Rng(0x7e7a11c5ULL));
    std::vector<uint8_t> px((size_t)size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float caustic = 0.0f;
            for (int layer = 0; layer < 3; ++layer) {
                float warp = noise.fbm(u * 4.0f + layer * 50.0f, v * 4.0f, 3, 4) * 0.6f;
                float n = noise.fbm(u * 6.0f + warp + layer * 20.0f, v * 6.0f - warp, 3, 6);
                caustic += std::pow(1.0f - smoothstep(0.0f, 0.12f, std::fabs(n)), 3.0f) * (0.55f - 0.15f * layer);
            }
            caustic = clamp01(caustic);
            float engraved = lattice.alpha(x, size - 1 - y);
            float shine = clamp01(engraved * 0.85f + caustic * 0.7f);
            size_t i = ((size_t)y * size + x) * 4;
            px[i + 0] = to_byte(0.55f + 0.45f * shine);
            px[i + 1] = to_byte(0.68f + 0.32f * shine);
            px[i + 2] = to_byte(0.80f + 0.20f * shine);
            px[i + 3] = to_byte(0.18f + 0.82f * shine);
        }
    return save_png(image_path(data_dir, "tet.png"), size, size, 4, px);
}
