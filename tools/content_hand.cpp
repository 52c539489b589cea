#include "content_hand.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr float pi = 3.14159265359f;
constexpr RngState hand_rng_state = {0x6a1c0f3e9b27d845ULL, 0x1d93b5e7c04a6f21ULL, 0xc85e2a71f39d0b64ULL};
constexpr RngState grain_rng_state = {0x3b7e19c4d2a85f06ULL, 0x94f02d6b1ce73a58ULL, 0x5d28c7e90b4f16a3ULL};
const Rgb lead = {1.0f, 0.94f, 0.84f}; // warm off-white

// Frame coordinates with y up (origin at the bottom-left corner); the
// pencil flips them onto the canvas.
using P = P2;
float len(P a) { return std::sqrt(a.x * a.x + a.y * a.y); }
P unit(P a)
{
    float l = len(a);
    return l > 0 ? a * (1.0f / l) : P{0, 1};
}
P perp(P a) { return {a.y, -a.x}; } // a turned clockwise
P turned(P a, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {c * a.x - s * a.y, s * a.x + c * a.y};
}
// The direction `angle` radians counter-clockwise from straight up.
P heading(float angle) { return {-std::sin(angle), std::cos(angle)}; }

float ease(float t) { return smoothstep01(clamp01(t)); }
float ease_out(float t)
{
    t = clamp01(t);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}
float ease_in(float t)
{
    t = clamp01(t);
    return t * t * t;
}
float mix(float a, float b, float t) { return a + (b - a) * t; }
float span(int frame, int from, int to) { return clamp01((float)(frame - from) / (float)(to - from)); }

// Centripetal-free Catmull-Rom through the points, sampled about every 2 px.
std::vector<P> curve_through(const std::vector<P>& pts)
{
    if (pts.size() < 3)
        return pts;
    std::vector<P> out;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        P a = pts[i > 0 ? i - 1 : 0], b = pts[i], c = pts[i + 1], d = pts[i + 2 < pts.size() ? i + 2 : i + 1];
        int n = std::max(2, (int)(len(c - b) / 2.0f));
        for (int k = 0; k < n; ++k) {
            float t = (float)k / (float)n, t2 = t * t, t3 = t2 * t;
            out.push_back((b * 2.0f + (c - a) * t + (a * 2.0f - b * 5.0f + c * 4.0f - d) * t2 +
                           (b * 3.0f - a - c * 3.0f + d) * t3) *
                          0.5f);
        }
    }
    out.push_back(pts.back());
    return out;
}

// Pencil strokes on a canvas: every stroke boils (its ends and its bow move
// by about a pixel from frame to frame) and fades in and out along its
// length; the lead is laid twice, a firm line and a fainter one beside it.
class Pencil {
public:
    Pencil(cairo_t* cr, Rng& rng) : cr_(cr), rng_(rng)
    {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    }

    void line(const std::vector<P>& pts, float pressure = 1.0f, float width = 1.3f)
    {
        if (pts.size() < 2)
            return;
        std::vector<P> path = curve_through(pts);
        lay(path, pressure * 0.85f, width, 0.9f);
        lay(path, pressure * 0.4f, width * 0.7f, 0.6f);
    }
    void segment(P a, P b, float pressure = 1.0f, float width = 1.3f) { line({a, b}, pressure, width); }

private:
    float jitter(float amount) { return (rng_.unit() - 0.5f) * 2.0f * amount; }

    void lay(const std::vector<P>& path, float alpha, float width, float boil)
    {
        const P j0 = {jitter(boil), jitter(boil)}, j1 = {jitter(boil), jitter(boil)};
        const float bow = jitter(boil * 0.8f);
        const P first = path.front(), last = path.back();
        const P across = perp(unit(last - first));
        cairo_new_path(cr_);
        for (size_t i = 0; i < path.size(); ++i) {
            float t = (float)i / (float)(path.size() - 1);
            P p = path[i] + lerp(j0, j1, t) + across * (bow * std::sin(pi * t));
            cairo_line_to(cr_, p.x, hand_frame_height - p.y);
        }
        // Lighter at both ends, along the chord.
        P a = first + j0, b = last + j1;
        cairo_pattern_t* fade = cairo_pattern_create_linear(a.x, hand_frame_height - a.y, b.x, hand_frame_height - b.y);
        cairo_pattern_add_color_stop_rgba(fade, 0.0, lead.r, lead.g, lead.b, alpha * 0.35);
        cairo_pattern_add_color_stop_rgba(fade, 0.18, lead.r, lead.g, lead.b, alpha);
        cairo_pattern_add_color_stop_rgba(fade, 0.82, lead.r, lead.g, lead.b, alpha);
        cairo_pattern_add_color_stop_rgba(fade, 1.0, lead.r, lead.g, lead.b, alpha * 0.35);
        cairo_set_source(cr_, fade);
        cairo_set_line_width(cr_, width);
        cairo_stroke(cr_);
        cairo_pattern_destroy(fade);
    }

    cairo_t* cr_;
    Rng& rng_;
};

// ---- The hand: a right hand seen from its back, fingers up, wrist at the
// origin, about 180 px from wrist to fingertips at scale 1.

struct Finger {
    P knuckle;
    float width;
    float lengths[3];
    float angle;  // lean from straight up, counter-clockwise
    float spread; // extra lean when spread
};

const Finger fingers[4] = {
    {{-26, 88}, 17, {32, 22, 19}, 0.10f, 0.18f},  // index
    {{-8, 93}, 18, {36, 25, 20}, 0.02f, 0.05f},   // middle
    {{10, 90}, 17, {34, 23, 19}, -0.07f, -0.08f}, // ring
    {{26, 80}, 14, {26, 18, 16}, -0.17f, -0.20f}, // little
};

struct HandPose {
    bool visible = false;
    P wrist = {0, 0};
    float angle = 0; // counter-clockwise from fingers up
    float scale = 1;
    float curl[4] = {0, 0, 0, 0};
    float thumb = 0;    // 0 open, 1 folded over the fingers
    float spread = 0;   // 0 together, 1 spread
    float streaks = 0;  // speed lines behind the index tip
};

// Local hand coordinates to frame coordinates.
struct HandFrame {
    P wrist;
    float angle, scale;
    P at(P local) const { return wrist + turned(local * scale, angle); }
    P dir(P local) const { return turned(local, angle); }
};

// One finger, foreshortened as it curls away from the viewer: the visible
// reach, creases at the joints, a nail while the tip still faces up, the
// fold of the tip once it bends under. Returns the tip's frame position.
P draw_finger(Pencil& pen, const HandFrame& h, const Finger& f, float curl, float spread, P* base_left,
              P* base_right)
{
    const float angle = f.angle + f.spread * spread;
    const P d = heading(angle), n = perp(d);
    const float phi1 = curl * 1.35f, phi2 = phi1 + curl * 1.7f, phi3 = phi2 + curl * 1.2f;
    const float s1 = f.lengths[0] * std::cos(phi1);
    const float s2 = s1 + f.lengths[1] * std::cos(phi2);
    const float s3 = s2 + f.lengths[2] * std::cos(phi3);
    const float reach = std::max({s1, s2, s3, 0.3f * f.lengths[0]});
    const float w0 = 0.5f * f.width, w1 = 0.42f * f.width;

    auto at = [&](float s, float side) { return h.at(f.knuckle + d * s + n * side); };
    const float r = w1;
    std::vector<P> outline = {at(0, -w0), at(reach * 0.5f, -mix(w0, w1, 0.5f)), at(reach - r, -w1)};
    for (int k = 1; k < 6; ++k) {
        float a = pi * (float)k / 6.0f;
        outline.push_back(h.at(f.knuckle + d * (reach - r + r * std::sin(a)) - n * (r * std::cos(a))));
    }
    outline.push_back(at(reach - r, w1));
    outline.push_back(at(reach * 0.5f, mix(w0, w1, 0.5f)));
    outline.push_back(at(0, w0));
    pen.line(outline);
    *base_left = at(0, -w0);
    *base_right = at(0, w0);

    // Creases across the finger where its joints show.
    for (float s : {s1, s2})
        if (s > 4 && s < reach - 4)
            pen.line({at(s - 1, -0.5f * w1), at(s + 1.5f, 0), at(s - 1, 0.5f * w1)}, 0.5f, 1.0f);
    if (phi3 < 1.0f && s3 > s2 + 6) {
        // The nail on the last joint.
        const float a = s2 + 0.3f * (s3 - s2), b = s3 - 2.5f, nw = 0.55f * w1;
        pen.line({at(a, -nw), at(b - 2, -nw), at(b, 0), at(b - 2, nw), at(a, nw)}, 0.45f, 1.0f);
    } else if (phi2 > 1.5f) {
        // The tip folded under: its round end against the finger.
        pen.line({at(reach - 0.8f * f.width, -0.7f * w1), at(reach - 0.45f * f.width, 0),
                  at(reach - 0.8f * f.width, 0.7f * w1)},
                 0.6f, 1.1f);
    }
    if (curl > 0.3f)
        pen.line({at(-3, -0.4f * w0), at(-1, 0), at(-3, 0.4f * w0)}, 0.4f * curl, 1.0f);
    return at(reach, 0);
}

void draw_hand(Pencil& pen, const HandPose& pose)
{
    const HandFrame h = {pose.wrist, pose.angle, pose.scale};

    // Fingers, index to little, and the webbing between them.
    P left[4], right[4], index_tip = {0, 0};
    for (int i = 0; i < 4; ++i) {
        P tip = draw_finger(pen, h, fingers[i], pose.curl[i], pose.spread, &left[i], &right[i]);
        if (i == 0)
            index_tip = tip;
    }
    for (int i = 0; i < 3; ++i) {
        P valley = lerp(right[i], left[i + 1], 0.5f) - h.dir({0, 5}) * pose.scale;
        pen.line({right[i], valley, left[i + 1]}, 0.7f);
    }

    // Thumb: two joints, swinging from open to folded over the fingers.
    const float ta = mix(0.85f, 0.15f, pose.thumb);
    const P tb = {-31, 30};
    const P d1 = heading(ta), d2 = heading(ta - 0.35f - 0.3f * pose.thumb);
    const P j = tb + d1 * 34, tip = j + d2 * 27;
    const P n1 = perp(d1), n2 = perp(d2);
    std::vector<P> thumb = {tb - n1 * 11, j - n1 * 10, tip - n2 * 8.5f};
    for (int k = 1; k < 6; ++k) {
        float a = pi * (float)k / 6.0f;
        thumb.push_back(tip + d2 * (8.5f * std::sin(a)) - n2 * (8.5f * std::cos(a)));
    }
    thumb.push_back(tip + n2 * 8.5f);
    thumb.push_back(j + n1 * 9);
    thumb.push_back(tb + n1 * 8 + d1 * 8);
    for (P& p : thumb)
        p = h.at(p);
    pen.line(thumb);
    pen.line({h.at(tip - d2 * 14 - n2 * 5), h.at(tip - d2 * 3), h.at(tip - d2 * 14 + n2 * 5)}, 0.45f, 1.0f);
    pen.line({h.at(j - d1 * 2 - n1 * 6), h.at(j + d1 * 1.5f), h.at(j - d1 * 2 + n1 * 6)}, 0.4f, 1.0f);

    // Palm: the thumb side, the web to the index, the little-finger side.
    pen.line({h.at({-27, 0}), h.at({-33, 14}), h.at(tb - n1 * 11)});
    pen.line({h.at(tb + n1 * 8 + d1 * 8), h.at({-34, 66}), left[0]}, 0.9f);
    pen.line({h.at({27, 0}), h.at({37, 40}), h.at({37, 64}), right[3]});
    // Tendons fanning to the knuckles, and a little shading on the far side.
    for (int i = 0; i < 4; ++i)
        pen.line({h.at({-8.0f + 5.0f * i, 18}), h.at(fingers[i].knuckle - P{0, 14})}, 0.22f, 1.0f);
    for (int k = 0; k < 5; ++k) {
        float y = 22.0f + 9.0f * k;
        pen.segment(h.at({28, y}), h.at({35, y + 7}), 0.3f, 1.0f);
    }

    // Forearm and sleeve, running off the frame.
    pen.line({h.at({-27, 0}), h.at({-31, -40}), h.at({-34, -62})});
    pen.line({h.at({27, 0}), h.at({31, -40}), h.at({33, -62})});
    pen.line({h.at({-44, -70}), h.at({-20, -58}), h.at({4, -64}), h.at({26, -56}), h.at({45, -68})});
    pen.line({h.at({-44, -70}), h.at({-48, -180}), h.at({-52, -400})});
    pen.line({h.at({45, -68}), h.at({50, -180}), h.at({55, -400})});
    for (int k = 0; k < 4; ++k)
        pen.line({h.at({-38.0f + 4 * k, -82.0f - 14 * k}), h.at({-24.0f + 5 * k, -104.0f - 14 * k})}, 0.3f, 1.0f);
    pen.line({h.at({-10, -78}), h.at({-6, -120}), h.at({-9, -170})}, 0.35f, 1.0f);

    // Speed lines beside the index tip, trailing back where it came from.
    if (pose.streaks > 0) {
        const P d = heading(pose.angle + 0.18f), side = perp(d);
        for (int k : {-1, 1}) {
            P start = index_tip + side * (15.0f * k * pose.scale) - d * 4.0f;
            P end = start - d * (36.0f * pose.streaks);
            pen.line({start, lerp(start, end, 0.5f) + side * (2.5f * k), end}, 0.85f * pose.streaks, 1.2f);
        }
        P start = index_tip + d * 5.0f;
        pen.line({start + side * 10.0f, start + d * 4.0f, start - side * 10.0f}, 0.6f * pose.streaks, 1.1f);
    }
}

// ---- The story of the frames.

// The camera's sway at hand frame k (it starts with frame 83, 26.6975 s,
// and freezes with frame 124, 28.03 s), without its noise.
float sway(int k)
{
    float x = std::min(0.0325f * (float)(k - 83), 1.3325f);
    if (x <= 0)
        return 0;
    float s = 3.5f * x;
    if (s > pi)
        s += 2 * (s - pi);
    return -0.6f * std::sin(s) * ease(x / 0.2f);
}

const P centre = {320, 180};
const P rest_wrist = {470, 38};
const float rest_angle = 0.62f;

HandPose relaxed()
{
    HandPose p;
    p.visible = true;
    p.wrist = rest_wrist;
    p.angle = rest_angle;
    for (float& c : p.curl)
        c = 0.45f;
    p.curl[0] = 0.38f;
    p.thumb = 0.35f;
    p.spread = 0.15f;
    p.scale = 1.2f;
    return p;
}

HandPose opened()
{
    HandPose p = relaxed();
    for (int i = 0; i < 4; ++i)
        p.curl[i] = 0.04f + 0.03f * i;
    p.thumb = 0.0f;
    p.spread = 1.0f;
    p.scale = 1.25f;
    return p;
}

HandPose turned_about_centre(HandPose p, float a)
{
    p.wrist = centre + turned(p.wrist - centre, a);
    p.angle += a;
    return p;
}

// Cocked for a flick: off the cloud's right side, pointing left, the index
// held under the thumb.
HandPose cocked()
{
    HandPose p;
    p.visible = true;
    p.wrist = {600, 112};
    p.angle = 1.2f;
    p.curl[0] = 0.92f;
    p.curl[1] = 0.78f;
    p.curl[2] = 0.82f;
    p.curl[3] = 0.85f;
    p.thumb = 0.8f;
    p.spread = 0.1f;
    p.scale = 1.2f;
    return p;
}

HandPose blend(const HandPose& a, const HandPose& b, float t)
{
    HandPose p = a;
    p.wrist = lerp(a.wrist, b.wrist, t);
    p.angle = mix(a.angle, b.angle, t);
    p.scale = mix(a.scale, b.scale, t);
    for (int i = 0; i < 4; ++i)
        p.curl[i] = mix(a.curl[i], b.curl[i], t);
    p.thumb = mix(a.thumb, b.thumb, t);
    p.spread = mix(a.spread, b.spread, t);
    p.streaks = mix(a.streaks, b.streaks, t);
    return p;
}

// The flick starting at frame f0: the index springs out over two frames as
// the hand snaps left, then it is cocked again by f0 + 12.
HandPose flick(int frame, int f0)
{
    HandPose p = cocked();
    HandPose out = cocked();
    out.wrist = out.wrist + P{-42, 6};
    out.angle += 0.18f;
    out.curl[0] = 0.0f;
    out.curl[1] = 0.55f;
    out.thumb = 0.35f;
    int k = frame - f0;
    if (k < 0)
        return p;
    if (k <= 2) {
        const float t[3] = {0.45f, 0.9f, 1.0f};
        HandPose q = blend(p, out, t[k]);
        q.streaks = k == 0 ? 0.6f : 1.0f;
        return q;
    }
    HandPose q = blend(out, p, ease((float)(k - 2) / 10.0f));
    q.streaks = std::max(0.0f, 1.0f - (float)(k - 2) / 2.0f);
    return q;
}

HandPose hand_pose(int frame)
{
    const P off = {730, -190};
    if (frame <= 70) {
        HandPose p = relaxed();
        float t = ease_out(span(frame, 0, 70));
        p.wrist = lerp(off, rest_wrist, t);
        p.angle = mix(0.2f, rest_angle, t);
        return p;
    }
    if (frame <= 82)
        return blend(relaxed(), opened(), ease(span(frame, 70, 82)));
    if (frame <= 124)
        return turned_about_centre(opened(), sway(frame));
    if (frame < 134)
        return blend(turned_about_centre(opened(), sway(124)), cocked(), ease(span(frame, 124, 133)));
    if (frame < 147)
        return flick(frame, 134);
    if (frame < 160)
        return flick(frame, 147);
    if (frame < 172)
        return flick(frame, 160);
    if (frame <= 192) {
        HandPose away = relaxed();
        away.wrist = off + P{60, 0};
        away.angle = 0.9f;
        return blend(cocked(), away, ease_in(span(frame, 172, 192)));
    }
    return HandPose{};
}

// ---- The triangle and the pencil that draws it.

P corner(int i)
{
    const P tri[3] = {{0, 0.65f}, {0.55f, -0.65f}, {-0.55f, -0.65f}};
    return {centre.x + 320.0f * 0.53f * tri[i].x, centre.y + 180.0f * 0.69f * tri[i].y};
}

struct Side {
    int from, to; // corners
    int start, end; // frames
    float pressure;
    float offset; // drawn a little beside the true side
};
// Three firm sides, then two quick lighter passes over them.
const Side sides[5] = {
    {0, 1, 203, 219, 1.0f, 0.0f},
    {1, 2, 221, 237, 1.0f, 0.0f},
    {2, 0, 239, 253, 1.0f, 0.0f},
    {0, 1, 253, 256, 0.45f, 1.6f},
    {1, 2, 256, 258, 0.4f, -1.4f},
};
constexpr float overshoot = 7.0f;

void draw_pencil(Pencil& pen, P tip)
{
    const P axis = unit(P{0.62f, -0.78f}), n = perp(axis);
    const P cone = tip + axis * 20.0f;
    pen.line({tip + n * 1.0f + axis * 4.0f, cone + n * 5.0f}, 0.8f);
    pen.line({tip - n * 1.0f + axis * 4.0f, cone - n * 5.0f}, 0.8f);
    pen.line({cone + n * 5.0f, cone + n * 1.5f + axis * 2.5f, cone - n * 2.0f + axis * 1.0f, cone - n * 5.0f}, 0.7f);
    pen.line({tip + n * 1.6f + axis * 4.0f, tip, tip - n * 1.6f + axis * 4.0f}, 0.9f);
    pen.segment(cone + n * 5.0f, cone + n * 5.0f + axis * 300.0f, 0.85f);
    pen.segment(cone - n * 5.0f, cone - n * 5.0f + axis * 300.0f, 0.85f);
    pen.segment(cone + n * 1.2f + axis * 3.0f, cone + n * 1.2f + axis * 300.0f, 0.35f, 1.0f);
}

void draw_triangle(Pencil& pen, int frame)
{
    P tip = {0, 0};
    bool drawing = false;
    for (const Side& s : sides) {
        if (frame < s.start)
            break;
        P a = corner(s.from), b = corner(s.to);
        const P d = unit(b - a), n = perp(d) * s.offset;
        a = a - d * overshoot * 0.5f + n;
        b = b + d * overshoot + n;
        const float t = span(frame, s.start, s.end);
        const P end = lerp(a, b, t);
        if (t > 0.02f)
            pen.line({a, lerp(a, end, 0.5f), end}, s.pressure, 1.4f);
        if (frame < s.end) {
            tip = end;
            drawing = true;
        }
    }
    // The pencil comes in to the first corner, and lifts away after the last pass.
    const P away = corner(0) + P{300, -330};
    if (frame >= 192 && frame < sides[0].start)
        draw_pencil(pen, lerp(away, corner(0) - unit(corner(1) - corner(0)) * overshoot * 0.5f,
                              ease_out(span(frame, 192, sides[0].start))));
    else if (drawing)
        draw_pencil(pen, tip);
    else if (frame >= sides[4].end && frame < hand_triangle_held)
        draw_pencil(pen, lerp(corner(2) + P{-8, -2}, away, ease_in(span(frame, sides[4].end, hand_triangle_held))));
}

// Grain of the paper, the same under every frame: the lead catches it unevenly.
struct Grain {
    std::vector<float> factor;
    Grain() : factor((size_t)hand_frame_width * hand_frame_height)
    {
        ValueNoise noise(grain_rng_state.make());
        for (int y = 0; y < hand_frame_height; ++y)
            for (int x = 0; x < hand_frame_width; ++x) {
                float g = 0.6f * noise.at(x * 0.9f, y * 0.9f) + 0.4f * noise.at(x * 0.23f + 50, y * 0.23f + 90);
                factor[(size_t)y * hand_frame_width + x] = std::min(1.0f, std::max(0.35f, 0.78f + 0.5f * g));
            }
    }
};

const Grain& grain()
{
    static const Grain g;
    return g;
}

void apply_grain(Canvas& c)
{
    cairo_surface_t* s = c.surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const std::vector<float>& g = grain().factor;
    for (int y = 0; y < c.height(); ++y) {
        uint32_t* row = (uint32_t*)(data + (size_t)y * stride);
        for (int x = 0; x < c.width(); ++x) {
            uint32_t p = row[x];
            if (!p)
                continue;
            float f = g[(size_t)y * hand_frame_width + x];
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= (uint32_t)((float)((p >> shift) & 0xff) * f + 0.5f) << shift;
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(s);
}

} // namespace

FramePoint hand_triangle_corner(int i)
{
    P p = corner(i);
    return {p.x, hand_frame_height - p.y};
}

Canvas draw_hand_frame(int frame)
{
    Canvas c(hand_frame_width, hand_frame_height);
    Rng rng(hand_rng_state.u + 0x9e3779b97f4a7c15ULL * (uint64_t)frame, hand_rng_state.v, hand_rng_state.w);
    Pencil pen(c.cr(), rng);
    const HandPose pose = hand_pose(frame);
    if (pose.visible)
        draw_hand(pen, pose);
    if (frame >= 192)
        draw_triangle(pen, frame);
    apply_grain(c);
    return c;
}

bool save_hand_frame(int frame, const std::string& path) { return draw_hand_frame(frame).save_png(path, lead); }

bool make_hand_frames(const std::string& data_dir)
{
    const std::string dir = data_dir + "/hand_frames";
    auto path = [&](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.png", i);
        return dir + name;
    };
    grain();
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        for (int i = next++; i < hand_frame_count - 1 && ok; i = next++)
            if (!save_hand_frame(i, path(i)))
                ok = false;
    };
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    // The last frame marks the set as complete.
    return ok && save_hand_frame(hand_frame_count - 1, path(hand_frame_count - 1));
}
