/*
 * Paints the four monster pictures with cairo and saves each one as a PNG. make_monster_png picks
 * the size and seed for a stage, runs that stage's drawing, clears a thin border and saves the
 * canvas. The drawings stack layers from back to front: limbs, feelers and horns where present,
 * then the body or skin, then mottle, which alters the pixels painted so far, and last the spots,
 * eyes and mouth, which stay unmottled. One random generator passes through the helpers, so
 * adding, removing or reordering calls that draw from it changes what is painted later.
 */
#include "content_bubbles.h"
#include "content_draw.h"
#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <vector>

// Indexed by stage. The stage drawings use absolute pixel positions that suit these sizes, so a
// change here crops or pads a picture and does not scale it.
const MonsterImageSize monster_image_sizes[4] = {{512, 384}, {1152, 864}, {1728, 1296}, {2560, 1440}};

namespace {

constexpr double pi = 3.14159265358979;

// Components from 0 to 1, not multiplied by alpha; cairo does that when it paints.
struct Colour {
    double r, g, b, a;
};

const Colour body_core = {0.46, 0.12, 0.56, 0.96};
const Colour body_edge = {0.14, 0.03, 0.26, 0.94};
const Colour glow = {0.35, 0.95, 1.0, 1.0};
const Colour horn = {0.92, 0.86, 0.72, 1.0};
// Transparent texels carry the edge colour, so filtering at the outline
// does not darken it.
const Rgb matte = {(float)body_edge.r, (float)body_edge.g, (float)body_edge.b};

void set_colour(cairo_t* cr, Colour c, double alpha_scale = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha_scale);
}

void add_stop(cairo_pattern_t* p, double at, Colour c, double alpha_scale = 1.0)
{
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a * alpha_scale);
}

// Fills the current path with a pattern and frees it.
void fill_with(cairo_t* cr, cairo_pattern_t* p, bool preserve = false)
{
    cairo_set_source(cr, p);
    if (preserve)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    // The context holds its own reference to its source, so dropping this one is enough; callers
    // must not use p after the call.
    cairo_pattern_destroy(p);
}

// A soft outline: radius times 1 + the wobble terms, squashed by sy.
struct Blob {
    double cx, cy, radius, sy;
    double wobble[4];
    double phase[4];

    // Adds waves with 2, 3, 4 and 5 bumps around the outline. The sum of the wobbles bounds the
    // result: 0.05 + 0.03 + 0.015 + 0.01 keeps a radius of 100 between 89.5 and 110.5.
    double reach(double angle) const
    {
        double r = 1.0;
        for (int k = 0; k < 4; ++k)
            r += wobble[k] * std::cos((k + 2) * angle + phase[k]);
        return radius * r;
    }
    void path(cairo_t* cr) const
    {
        // Half a degree per step, so at a radius of 320 the straight pieces are about 3 pixels
        // long and read as a curve.
        const int steps = 720;
        for (int i = 0; i < steps; ++i) {
            double a = 2 * pi * i / steps, r = reach(a);
            double x = cx + r * std::cos(a), y = cy + sy * r * std::sin(a);
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
    }
    bool inside(double x, double y, double margin) const
    {
        // Undoes the squash first, so that the angle is the one path() passed to reach(). The
        // margin is therefore in unsquashed units and shrinks by sy vertically.
        double dx = x - cx, dy = (y - cy) / sy;
        return std::sqrt(dx * dx + dy * dy) < reach(std::atan2(dy, dx)) - margin;
    }
};

// The body: a lit jelly, an inner rim glow and a thin outer rim.
void draw_body(cairo_t* cr, const Blob& b)
{
    // The small inner circle sits up and to the left of the centre, which makes the body look lit
    // from there.
    cairo_pattern_t* fill = cairo_pattern_create_radial(b.cx - 0.25 * b.radius, b.cy - 0.3 * b.radius,
                                                        0.1 * b.radius, b.cx, b.cy, 1.1 * b.radius);
    add_stop(fill, 0.0, {0.62, 0.22, 0.66, 0.97});
    add_stop(fill, 0.5, body_core);
    add_stop(fill, 1.0, body_edge);
    b.path(cr);
    fill_with(cr, fill);

    cairo_save(cr);
    b.path(cr);
    // Clipping keeps just the inner half of each stroke below: for a radius of 100 the widths 16,
    // 8 and 2.5 show as 8, 4 and 1.25 pixels. It also consumes the path, hence the new one for
    // each stroke.
    cairo_clip(cr);
    // Narrower strokes with higher alpha go over wider faint ones, so the glow builds up towards
    // the rim.
    const double widths[3] = {0.16, 0.08, 0.025}, alphas[3] = {0.07, 0.12, 0.45};
    for (int i = 0; i < 3; ++i) {
        b.path(cr);
        set_colour(cr, glow, alphas[i]);
        cairo_set_line_width(cr, widths[i] * b.radius);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Darker and lighter patches on what is drawn, by value noise; colours only.
void mottle(cairo_surface_t* surface, const ValueNoise& noise, double scale, double depth)
{
    // Pending drawing must reach the pixels before they are edited directly;
    // cairo_surface_mark_dirty at the end tells cairo that they changed.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Rows are found by stride, which may be larger than four bytes per pixel times the width.
        uint32_t* row = (uint32_t*)(data + (size_t)y * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            if ((p >> 24) == 0)
                continue;
            float n = noise.fbm((float)(x / scale), (float)(y / scale), 4);
            // One factor serves the three colour channels, so a patch changes in brightness and
            // keeps its hue unless a channel is clamped.
            double k = 1.0 + depth * n;
            uint32_t a = p >> 24, out = a << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                double c = ((p >> shift) & 0xff) * k;
                // Colours are stored multiplied by alpha and may not exceed it. With alpha 200, a
                // channel of 180 times 1.25 gives 225 and is held at 200.
                out |= (uint32_t)std::min(std::max(c, 0.0), (double)a) << shift;
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(surface);
}

void glow_dot(cairo_t* cr, double x, double y, double r, double strength)
{
    // Alpha falls to zero at radius r, so the disc shows no edge. The current path must be empty
    // on entry, or cairo_arc would join the circle to it with a line.
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    add_stop(p, 0.0, {0.85, 1.0, 1.0, 1.0}, strength);
    add_stop(p, 0.25, glow, 0.8 * strength);
    add_stop(p, 1.0, glow, 0.0);
    cairo_arc(cr, x, y, r, 0, 2 * pi);
    fill_with(cr, p);
}

// Glowing spots scattered inside the body, clear of its rim.
void spots(cairo_t* cr, const Blob& b, Rng& rng, int count, double size)
{
    // Picks points in the bounding box and drops those outside the body or near its rim. The cap
    // of 50 tries per spot ends the loop even if few points fit, in which case fewer spots are
    // drawn.
    int placed = 0;
    for (int tries = 0; placed < count && tries < 50 * count; ++tries) {
        double x = b.cx + (2 * rng.unit() - 1) * b.radius, y = b.cy + (2 * rng.unit() - 1) * b.radius * b.sy;
        if (!b.inside(x, y, 0.12 * b.radius))
            continue;
        // Between half and one and a half times size: 4.5 to 13.5 pixels for size 9.
        double r = size * (0.5 + rng.unit());
        glow_dot(cr, x, y, r, 0.5 + 0.5 * rng.unit());
        ++placed;
    }
}

// Centre and radius in pixels. The look values shift the iris as a fraction of its permitted
// travel, and lid is the share of the eye's height that the upper lid covers.
struct Eye {
    double x, y, r;
    double look_x, look_y; // -1..1
    double lid;            // 0 open .. 0.5 half shut
};

void draw_eye(cairo_t* cr, const Eye& e, Rng& rng)
{
    // Socket.
    cairo_pattern_t* socket = cairo_pattern_create_radial(e.x, e.y, e.r * 0.9, e.x, e.y, e.r * 1.3);
    add_stop(socket, 0.0, {0.05, 0.0, 0.08, 0.85});
    add_stop(socket, 1.0, {0.05, 0.0, 0.08, 0.0});
    cairo_arc(cr, e.x, e.y, e.r * 1.3, 0, 2 * pi);
    fill_with(cr, socket);

    // The clip to the eyeball lets the white, lid and shade below be painted as oversized areas;
    // it lasts until the highlights.
    cairo_save(cr);
    cairo_arc(cr, e.x, e.y, e.r, 0, 2 * pi);
    cairo_clip(cr);
    cairo_pattern_t* white = cairo_pattern_create_radial(e.x - 0.2 * e.r, e.y - 0.2 * e.r, 0, e.x, e.y, e.r);
    add_stop(white, 0.0, {1.0, 0.98, 0.9, 1.0});
    add_stop(white, 0.75, {0.9, 0.84, 0.74, 1.0});
    add_stop(white, 1.0, {0.55, 0.42, 0.45, 1.0});
    cairo_set_source(cr, white);
    cairo_paint(cr);
    cairo_pattern_destroy(white);

    // Iris with streaks, and a slit pupil.
    const double ix = e.x + 0.22 * e.r * e.look_x, iy = e.y + 0.22 * e.r * e.look_y, ir = 0.64 * e.r;
    // The iris stays within the eyeball for look values up to 1 both ways: the shift is at most
    // 0.31 r, and 0.31 + 0.64 is below 1.
    cairo_pattern_t* iris = cairo_pattern_create_radial(ix, iy, 0.1 * ir, ix, iy, ir);
    add_stop(iris, 0.0, {1.0, 0.93, 0.45, 1.0});
    add_stop(iris, 0.55, {1.0, 0.62, 0.12, 1.0});
    add_stop(iris, 0.92, {0.72, 0.2, 0.04, 1.0});
    add_stop(iris, 1.0, {0.25, 0.05, 0.02, 1.0});
    cairo_arc(cr, ix, iy, ir, 0, 2 * pi);
    fill_with(cr, iris);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 90; ++i) {
        // The inner end lies at 0.25 to 0.45 of the iris radius and the outer at 0.7 to 0.98, so a
        // streak neither turns inside out nor leaves the iris. Each eye makes 270 calls to
        // rng.unit() here.
        double a = 2 * pi * rng.unit(), r0 = ir * (0.25 + 0.2 * rng.unit()), r1 = ir * (0.7 + 0.28 * rng.unit());
        cairo_move_to(cr, ix + r0 * std::cos(a), iy + r0 * std::sin(a));
        cairo_line_to(cr, ix + r1 * std::cos(a), iy + r1 * std::sin(a));
        if (i % 3 == 0)
            cairo_set_source_rgba(cr, 1.0, 0.95, 0.6, 0.35);
        else
            cairo_set_source_rgba(cr, 0.55, 0.15, 0.02, 0.3);
        cairo_set_line_width(cr, std::max(1.0, 0.02 * ir));
        cairo_stroke(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, ix, iy);
    cairo_scale(cr, 0.17 * ir, 0.78 * ir);
    cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
    // The path keeps the ellipse it was built with, as cairo_restore brings back the scale but
    // leaves the path alone.
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0.02, 0.0, 0.03, 1.0);
    cairo_fill(cr);

    // Upper lid, then the wet highlights.
    if (e.lid > 0) {
        // Height of the lid's edge: lid 0 puts it at the top of the eye, 0.5 at the centre. For r
        // = 86 and lid = 0.12 it lies about 65 pixels above the centre.
        const double edge = e.y - e.r + 2 * e.r * e.lid;
        cairo_move_to(cr, e.x - 1.2 * e.r, e.y - 1.2 * e.r);
        cairo_line_to(cr, e.x + 1.2 * e.r, e.y - 1.2 * e.r);
        cairo_line_to(cr, e.x + 1.2 * e.r, edge - 0.15 * e.r);
        cairo_curve_to(cr, e.x + 0.5 * e.r, edge + 0.12 * e.r, e.x - 0.5 * e.r, edge + 0.12 * e.r, e.x - 1.2 * e.r,
                       edge - 0.15 * e.r);
        cairo_close_path(cr);
        cairo_pattern_t* lid = cairo_pattern_create_linear(0, e.y - e.r, 0, edge + 0.1 * e.r);
        add_stop(lid, 0.0, body_core);
        add_stop(lid, 0.85, {0.3, 0.07, 0.36, 1.0});
        add_stop(lid, 1.0, {0.08, 0.01, 0.12, 1.0});
        fill_with(cr, lid);
    }
    // Painted after the lid so that eyeball and lid darken together towards the rim, which makes
    // the eye look round.
    cairo_pattern_t* shade = cairo_pattern_create_radial(e.x, e.y, 0.7 * e.r, e.x, e.y, e.r);
    add_stop(shade, 0.0, {0, 0, 0, 0});
    add_stop(shade, 1.0, {0.1, 0.0, 0.12, 0.55});
    cairo_set_source(cr, shade);
    cairo_paint(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);

    // The main highlight slides down with the lid to stay below it. At lid 0.26 it sits 0.09 r
    // above the centre while the lid's edge is 0.48 r above.
    const double hx = e.x - 0.32 * e.r, hy = e.y - 0.3 * e.r + 1.6 * e.r * e.lid * 0.5;
    cairo_arc(cr, hx, hy, 0.12 * e.r, 0, 2 * pi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_fill(cr);
    cairo_arc(cr, e.x + 0.3 * e.r, e.y + 0.34 * e.r, 0.05 * e.r, 0, 2 * pi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_fill(cr);
}

// A mouth between two arcs, teeth along both edges.
void draw_mouth(cairo_t* cr, double x, double y, double w, double h, int teeth, double tooth_length)
{
    // (x, y) is the midpoint between the mouth's corners, and both lips hang below it. The fill,
    // the clip and the final stroke each use up the path, so it is rebuilt for each of them.
    auto outline = [&]() {
        cairo_move_to(cr, x - w / 2, y);
        cairo_curve_to(cr, x - w / 4, y + 0.25 * h, x + w / 4, y + 0.25 * h, x + w / 2, y);
        cairo_curve_to(cr, x + w / 3, y + 1.1 * h, x - w / 3, y + 1.1 * h, x - w / 2, y);
        cairo_close_path(cr);
    };
    outline();
    cairo_pattern_t* maw = cairo_pattern_create_linear(0, y, 0, y + h);
    add_stop(maw, 0.0, {0.05, 0.0, 0.03, 1.0});
    add_stop(maw, 0.7, {0.3, 0.02, 0.08, 1.0});
    add_stop(maw, 1.0, {0.12, 0.0, 0.04, 1.0});
    fill_with(cr, maw);

    cairo_save(cr);
    outline();
    cairo_clip(cr);
    // Draws one tooth with its base centred on (tx, ty); dir is 1 for pointing down and -1 for
    // pointing up. The gradient runs from base to tip in either direction.
    auto tooth = [&](double tx, double ty, double len, double half_base, double dir) {
        cairo_move_to(cr, tx - half_base, ty);
        cairo_curve_to(cr, tx - 0.5 * half_base, ty + dir * 0.5 * len, tx, ty + dir * 0.9 * len, tx,
                       ty + dir * len);
        cairo_curve_to(cr, tx, ty + dir * 0.9 * len, tx + 0.5 * half_base, ty + dir * 0.5 * len, tx + half_base, ty);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, ty, 0, ty + dir * len);
        add_stop(p, 0.0, {0.75, 0.68, 0.55, 1.0});
        add_stop(p, 0.4, horn);
        add_stop(p, 1.0, {1.0, 0.98, 0.92, 1.0});
        fill_with(cr, p);
    };
    for (int i = 0; i < teeth; ++i) {
        double t = (i + 0.5) / teeth, tx = x - w / 2 + w * t;
        // Follows the upper lip: 4t(1 - t) is 0 at the corners and 1 in the middle, where the
        // curve hangs 0.75 * 0.25 h below y. For h = 120 that is 22.5 pixels.
        double edge = y + 0.75 * 0.25 * h * 4 * t * (1 - t);
        double len = tooth_length * (0.6 + 0.4 * std::sin(pi * t));
        // Starting 2 pixels behind the lip leaves no gap at the root, and the clip trims the
        // excess.
        tooth(tx, edge - 2, len, 0.45 * w / teeth, 1.0);
    }
    for (int i = 0; i < teeth - 2; ++i) {
        // The lower row has two teeth fewer and spans the middle 80 percent of the width, away
        // from the narrow corners.
        double t = (i + 0.5) / (teeth - 2), tx = x - w / 2 + w * (0.1 + 0.8 * t);
        // The same parabola for the lower lip, since 0.9 - 0.8t is 1 minus the position 0.1 +
        // 0.8t. Its depth of 0.82 h is close to the curve's own 0.75 * 1.1 h.
        double edge = y + 0.82 * h * 4 * (0.1 + 0.8 * t) * (0.9 - 0.8 * t) * 1.0;
        tooth(tx, edge + 2, 0.7 * tooth_length * (0.6 + 0.4 * std::sin(pi * t)), 0.4 * w / teeth, -1.0);
    }
    cairo_restore(cr);

    // Drawn after the clip is lifted, so the lip line keeps its full width and covers the roots of
    // the teeth.
    outline();
    set_colour(cr, {0.07, 0.0, 0.1, 0.9});
    cairo_set_line_width(cr, std::max(2.0, 0.03 * h));
    cairo_stroke(cr);
}

// A tapering limb along a cubic, fading out towards its tip when asked.
void draw_tentacle(cairo_t* cr, const double (&p)[8], double w0, double w1, bool fade, Rng& rng)
{
    // p holds the cubic's four control points as x, y pairs, root first and tip last. The curve is
    // sampled at 97 points, and each sample is pushed out to both sides to give the outline.
    const int steps = 96;
    std::vector<double> lx, ly, rx, ry, cx, cy;
    for (int i = 0; i <= steps; ++i) {
        double t = (double)i / steps, u = 1 - t;
        double x = u * u * u * p[0] + 3 * u * u * t * p[2] + 3 * u * t * t * p[4] + t * t * t * p[6];
        double y = u * u * u * p[1] + 3 * u * u * t * p[3] + 3 * u * t * t * p[5] + t * t * t * p[7];
        double dx = 3 * u * u * (p[2] - p[0]) + 6 * u * t * (p[4] - p[2]) + 3 * t * t * (p[6] - p[4]);
        double dy = 3 * u * u * (p[3] - p[1]) + 6 * u * t * (p[5] - p[3]) + 3 * t * t * (p[7] - p[5]);
        // The lower bound avoids a division by zero where control points coincide and the tangent
        // vanishes.
        double len = std::max(1e-6, std::sqrt(dx * dx + dy * dy));
        double w = 0.5 * (w0 + (w1 - w0) * t);
        // (-dy, dx) / len is the unit normal, and w is half the local width, which goes linearly
        // from w0 to w1.
        lx.push_back(x - dy / len * w);
        ly.push_back(y + dx / len * w);
        rx.push_back(x + dy / len * w);
        ry.push_back(y - dx / len * w);
        cx.push_back(x);
        cy.push_back(y);
    }
    cairo_move_to(cr, lx[0], ly[0]);
    for (int i = 1; i <= steps; ++i)
        cairo_line_to(cr, lx[i], ly[i]);
    // Rounds the tip; the path then returns to the root along the other side.
    cairo_arc(cr, cx[steps], cy[steps], 0.5 * w1, 0, 2 * pi);
    for (int i = steps; i >= 0; --i)
        cairo_line_to(cr, rx[i], ry[i]);
    cairo_close_path(cr);
    // The colours run along the straight line from root to tip, not along the curve. With fade
    // set, the limb turns transparent over the last 40 percent of that line.
    cairo_pattern_t* along = cairo_pattern_create_linear(p[0], p[1], p[6], p[7]);
    add_stop(along, 0.0, body_core);
    add_stop(along, 0.6, body_edge);
    add_stop(along, 1.0, body_edge, fade ? 0.0 : 1.0);
    fill_with(cr, along);

    // A row of small lights down one side.
    for (int i = 6; i < steps - 4; i += 7) {
        double t = (double)i / steps;
        // Just under halfway from the centre line to one edge, so the lights stay on the limb as
        // it narrows; their radius shrinks with the local width too.
        double sx = 0.55 * cx[i] + 0.45 * lx[i], sy = 0.55 * cy[i] + 0.45 * ly[i];
        glow_dot(cr, sx, sy, (0.3 + 0.15 * rng.unit()) * (w0 + (w1 - w0) * t), fade ? 1.0 - t : 0.9);
    }
}

// A feeler: a thin curve from the body with a glowing bulb at its end.
void draw_feeler(cairo_t* cr, double x0, double y0, double x1, double y1, double bend, double width)
{
    cairo_move_to(cr, x0, y0);
    // The two control points are moved by bend in opposite directions, which gives the feeler a
    // slight S shape.
    cairo_curve_to(cr, x0 + bend, y0 - 0.4 * (y0 - y1), x1 - bend, y1 + 0.3 * (y0 - y1), x1, y1);
    set_colour(cr, body_edge);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    glow_dot(cr, x1, y1, 5 * width, 1.0);
    cairo_arc(cr, x1, y1, 1.2 * width, 0, 2 * pi);
    cairo_set_source_rgba(cr, 0.9, 1.0, 1.0, 1.0);
    cairo_fill(cr);
}

// A curved horn rising from (x, y), leaning by lean.
void draw_horn(cairo_t* cr, double x, double y, double length, double base, double lean)
{
    // y grows downwards, so the tip is at y - length. With x = 456, y = 260, length 60 and lean
    // -22 it lands at (434, 200).
    cairo_move_to(cr, x - base / 2, y);
    cairo_curve_to(cr, x - base / 3, y - 0.5 * length, x + lean * 0.6, y - 0.8 * length, x + lean, y - length);
    cairo_curve_to(cr, x + lean * 0.5, y - 0.7 * length, x + base / 3, y - 0.4 * length, x + base / 2, y);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y - length);
    add_stop(p, 0.0, {0.45, 0.3, 0.4, 1.0});
    add_stop(p, 0.5, horn);
    add_stop(p, 1.0, {1.0, 0.97, 0.9, 1.0});
    fill_with(cr, p);
}

// Wrinkles around an eye: short dark arcs.
void folds(cairo_t* cr, double x, double y, double r, int count, Rng& rng)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < count; ++i) {
        // The radius starts at 1.35 r, just outside the eye's socket shadow at 1.3 r. With y down,
        // angles from pi to 2 pi pass over the top, so the folds gather above the eye.
        double rr = r * (1.35 + 0.5 * rng.unit()), a = pi * (0.9 + 1.2 * rng.unit());
        double span = 0.3 + 0.4 * rng.unit();
        cairo_arc(cr, x, y, rr, a, a + span);
        cairo_set_source_rgba(cr, 0.06, 0.0, 0.1, 0.35);
        cairo_set_line_width(cr, 0.04 * r);
        cairo_stroke(cr);
        // A lighter arc slightly further out turns each dark line into a raised crease.
        cairo_arc(cr, x, y, rr + 0.05 * r, a, a + span);
        cairo_set_source_rgba(cr, 0.75, 0.45, 0.85, 0.18);
        cairo_set_line_width(cr, 0.025 * r);
        cairo_stroke(cr);
    }
}

// Stage drawings, in pixels with y down.

void draw_hatchling(cairo_t* cr, cairo_surface_t* surface, Rng& rng)
{
    const Blob body = {256, 205, 100, 0.92, {0.05, 0.03, 0.015, 0.01}, {0.3, 1.1, 2.0, 0.4}};
    for (int i = 0; i < 4; ++i) {
        const double a = 0.35 + 0.3 * i;
        const double x0 = 256 + 70 * std::cos(pi * a), y0 = 270;
        const double p[8] = {x0, y0, x0 + 10, y0 + 40, x0 - 20 * (i - 1.5), y0 + 60, x0 - 12 * (i - 1.5), 345};
        draw_tentacle(cr, p, 26, 6, false, rng);
    }
    draw_feeler(cr, 220, 130, 170, 52, -30, 5);
    draw_feeler(cr, 292, 130, 345, 48, 30, 5);
    // Painted after the limbs and feelers so that their roots disappear behind the body.
    draw_body(cr, body);
    // The noise has its own fixed seed, so the mottling does not depend on how many numbers the
    // limbs have drawn.
    mottle(surface, ValueNoise(Rng(0xb0bb1e01ULL)), 40, 0.25);
    spots(cr, body, rng, 9, 9);
    draw_eye(cr, {256, 192, 44, 0.1, 0.15, 0.0}, rng);
    // With y down, these angles cover the lower part of the circle, which makes the stroke a
    // smile.
    cairo_arc(cr, 256, 258, 16, 0.15 * pi, 0.85 * pi);
    cairo_set_source_rgba(cr, 0.08, 0.0, 0.1, 0.8);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void draw_youngling(cairo_t* cr, cairo_surface_t* surface, Rng& rng)
{
    const double cx = 576, cy = 410;
    const Blob body = {cx, cy, 225, 0.9, {0.05, 0.035, 0.02, 0.012}, {1.3, 0.2, 2.5, 1.0}};
    for (int i = 0; i < 6; ++i) {
        // Runs from -1 for the leftmost leg to 1 for the rightmost; the s * s term lifts the outer
        // roots by up to 40 pixels to follow the body's curve.
        const double s = (i - 2.5) / 2.5;
        const double x0 = cx + 170 * s, y0 = cy + 150 - 40 * s * s;
        // The sine of 3i bends each leg differently without drawing from rng.
        const double p[8] = {x0, y0, x0 + 60 * s, y0 + 120, x0 + 130 * s - 40 * std::sin(3.0 * i), y0 + 250,
                             x0 + 150 * s, 850};
        draw_tentacle(cr, p, 60 - 8 * std::fabs(s), 10, true, rng);
    }
    draw_feeler(cr, cx - 80, cy - 180, cx - 210, 115, -60, 9);
    draw_feeler(cr, cx + 80, cy - 180, cx + 215, 110, 60, 9);
    draw_horn(cr, cx - 120, cy - 150, 60, 36, -22);
    draw_horn(cr, cx + 120, cy - 150, 60, 36, 22);
    draw_body(cr, body);
    mottle(surface, ValueNoise(Rng(0xb0bb1e02ULL)), 70, 0.3);
    spots(cr, body, rng, 26, 14);
    draw_eye(cr, {cx, cy - 40, 86, 0.0, 0.2, 0.12}, rng);
    draw_eye(cr, {cx - 128, cy - 95, 27, 0.3, 0.3, 0.1}, rng);
    draw_eye(cr, {cx + 130, cy - 100, 31, -0.3, 0.3, 0.1}, rng);
    draw_mouth(cr, cx, cy + 95, 170, 55, 9, 18);
}

void draw_monster_grown(cairo_t* cr, cairo_surface_t* surface, Rng& rng)
{
    const double cx = 864, cy = 650;
    const Blob body = {cx, cy, 320, 0.88, {0.045, 0.04, 0.02, 0.015}, {0.7, 2.2, 0.9, 3.0}};
    // Arms reaching out and curling, legs hanging below the screen's edge.
    for (int side = -1; side <= 1; side += 2) {
        // The outer loop visits side -1 and 1, which mirrors the two arms. The upper right one
        // runs from (1124, 690) to (1454, 940); the second starts 90 pixels lower and is thinner.
        for (int j = 0; j < 2; ++j) {
            const double y0 = cy + 40 + 90 * j;
            const double p[8] = {cx + side * 260, y0, cx + side * 430, y0 - 120 + 120 * j, cx + side * 560,
                                 y0 + 60 + 80 * j, cx + side * (590 - 60 * j), y0 + 250 - 20 * j};
            draw_tentacle(cr, p, 90 - 20 * j, 14, false, rng);
        }
    }
    for (int i = 0; i < 5; ++i) {
        const double s = (i - 2) / 2.0;
        const double x0 = cx + 200 * s, y0 = cy + 220 - 40 * s * s;
        // The legs end at y = 1250, inside the 1296 pixel height, and have faded out by then.
        const double p[8] = {x0, y0, x0 + 40 * s, y0 + 150, x0 + 120 * s, y0 + 300, x0 + 160 * s, 1250};
        draw_tentacle(cr, p, 80, 12, true, rng);
    }
    for (int i = 0; i < 5; ++i) {
        const double s = (i - 2) / 2.0;
        // The horns form a crown: the middle one is 75 long and upright at y = 395, the outermost
        // are 60 long at y = 445 and lean outwards by 30.
        draw_horn(cr, cx + 230 * s, cy - 255 + 50 * s * s, 75 - 15 * std::fabs(s), 46, 30 * s);
    }
    draw_body(cr, body);
    mottle(surface, ValueNoise(Rng(0xb0bb1e03ULL)), 90, 0.35);
    spots(cr, body, rng, 48, 18);
    // Comes before the eye at the same centre and radius, so the eye is painted over anything that
    // meets it.
    folds(cr, cx, cy - 60, 110, 10, rng);
    draw_eye(cr, {cx, cy - 60, 110, 0.0, 0.25, 0.22}, rng);
    draw_eye(cr, {cx - 160, cy - 140, 34, 0.4, 0.3, 0.2}, rng);
    draw_eye(cr, {cx + 165, cy - 145, 38, -0.4, 0.3, 0.2}, rng);
    draw_eye(cr, {cx - 205, cy - 20, 24, 0.5, 0.2, 0.15}, rng);
    draw_eye(cr, {cx + 210, cy - 25, 26, -0.5, 0.2, 0.15}, rng);
    draw_mouth(cr, cx, cy + 120, 360, 120, 13, 42);
}

void draw_close_up(cairo_t* cr, cairo_surface_t* surface, Rng& rng)
{
    const double cx = 1280, cy = 720;
    // Skin over the whole screen, thinning out towards the image edge.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Half axes of 1240 and 700 leave 40 pixels free at the left and right and 20 at the top and
    // bottom.
    cairo_scale(cr, 1240, 700);
    cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
    cairo_restore(cr);
    cairo_pattern_t* skin = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_matrix_t m;
    // A pattern matrix maps picture positions to gradient space, so it is the inverse of the
    // scaling above. The translation applies first: (2520, 720) becomes (1240, 0) and then (1, 0),
    // the fully transparent end of the gradient.
    cairo_matrix_init_scale(&m, 1.0 / 1240, 1.0 / 700);
    cairo_matrix_translate(&m, -cx, -cy);
    cairo_pattern_set_matrix(skin, &m);
    add_stop(skin, 0.0, {0.6, 0.2, 0.64, 0.97});
    add_stop(skin, 0.4, body_core);
    add_stop(skin, 0.62, body_edge);
    add_stop(skin, 0.8, body_edge, 0.5);
    add_stop(skin, 1.0, body_edge, 0.0);
    fill_with(cr, skin);
    mottle(surface, ValueNoise(Rng(0xb0bb1e04ULL)), 110, 0.4);
    // Not painted: it merely tells spots() where to place lights, within an ellipse of 700 by 525
    // less the margin.
    const Blob skin_area = {cx, cy, 700, 0.75, {0, 0, 0, 0}, {0, 0, 0, 0}};
    spots(cr, skin_area, rng, 70, 24);
    folds(cr, cx, cy - 110, 215, 18, rng);
    folds(cr, cx - 360, cy - 250, 62, 6, rng);
    folds(cr, cx + 370, cy - 265, 72, 6, rng);
    draw_eye(cr, {cx, cy - 110, 215, 0.0, 0.15, 0.26}, rng);
    draw_eye(cr, {cx - 360, cy - 250, 62, 0.5, 0.35, 0.2}, rng);
    draw_eye(cr, {cx + 370, cy - 265, 72, -0.5, 0.35, 0.2}, rng);
    draw_eye(cr, {cx - 470, cy + 40, 40, 0.6, 0.0, 0.18}, rng);
    draw_eye(cr, {cx + 480, cy + 30, 44, -0.6, 0.0, 0.18}, rng);
    draw_mouth(cr, cx, cy + 160, 760, 190, 15, 80);
}

} // namespace

bool make_monster_png(const std::string& data_dir, int stage)
{
    // stage must be from 0 to 3: it indexes the table here, before the switch sends 3 to its
    // default case.
    const MonsterImageSize size = monster_image_sizes[stage];
    Canvas canvas(size.width, size.height);
    cairo_t* cr = canvas.cr();
    // A fixed seed for each stage makes a picture repeatable and independent of whether the others
    // were made.
    Rng rng(0x9b0b1e5ULL + (uint64_t)stage);
    switch (stage) {
    case 0: draw_hatchling(cr, canvas.surface(), rng); break;
    case 1: draw_youngling(cr, canvas.surface(), rng); break;
    case 2: draw_monster_grown(cr, canvas.surface(), rng); break;
    default: draw_close_up(cr, canvas.surface(), rng); break;
    }
    // Nothing on the border: the texture clamps to its edge.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // With the even-odd rule the area inside both rectangles counts as outside, so just a frame 2
    // pixels wide is cleared.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_rectangle(cr, 2, 2, size.width - 4, size.height - 4);
    cairo_fill(cr);
    cairo_restore(cr);

    char name[32];
    // File numbers start at 1, so stage 0 becomes p1.png; the leading slash joins the name to
    // data_dir.
    std::snprintf(name, sizeof name, "/images/p%d.png", stage + 1);
    return canvas.save_png(data_dir + name, matte);
}
