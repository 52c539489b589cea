#include "content_draw.h"
#include <IL/il.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

P2 polar(P2 centre, float radius, float angle)
{
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

namespace {

constexpr float two_pi = 6.28318530718f;

struct Box {
    int x0, y0, x1, y1;
};

Box clipped_box(const Canvas& c, float xmin, float ymin, float xmax, float ymax)
{
    Box b;
    b.x0 = std::max(0, (int)std::floor(xmin));
    b.y0 = std::max(0, (int)std::floor(ymin));
    b.x1 = std::min(c.width - 1, (int)std::ceil(xmax));
    b.y1 = std::min(c.height - 1, (int)std::ceil(ymax));
    return b;
}

float distance_to_segment(P2 p, P2 a, P2 b)
{
    P2 ab = b - a, ap = p - a;
    float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = len2 > 0.0f ? clamp01((ap.x * ab.x + ap.y * ab.y) / len2) : 0.0f;
    P2 d = ap - ab * t;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Angle of v in [0, 2 pi).
float angle_of(P2 v)
{
    float a = std::atan2(v.y, v.x);
    return a < 0.0f ? a + two_pi : a;
}

}  // namespace

void Canvas::segment(P2 a, P2 b, float half_width)
{
    float reach = half_width + 1.0f;
    Box box = clipped_box(*this, std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                          std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            float d = distance_to_segment({x + 0.5f, y + 0.5f}, a, b);
            cover(x, y, half_width + 0.5f - d);
        }
}

void Canvas::polyline(const std::vector<P2>& points, float half_width, bool closed)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        segment(points[i], points[i + 1], half_width);
    if (closed && points.size() > 2)
        segment(points.back(), points.front(), half_width);
}

void Canvas::circle(P2 centre, float radius, float half_width)
{
    arc(centre, radius, 0.0f, two_pi, half_width);
}

void Canvas::arc(P2 centre, float radius, float a0, float a1, float half_width)
{
    float span = a1 - a0;
    bool full = span >= two_pi;
    float start = std::fmod(a0, two_pi);
    if (start < 0.0f)
        start += two_pi;
    P2 e0 = polar(centre, radius, a0), e1 = polar(centre, radius, a1);
    float reach = radius + half_width + 1.0f;
    Box box = clipped_box(*this, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            P2 p = {x + 0.5f, y + 0.5f};
            P2 v = p - centre;
            float r = std::sqrt(v.x * v.x + v.y * v.y);
            float d;
            float rel = angle_of(v) - start;
            if (rel < 0.0f)
                rel += two_pi;
            if (full || rel <= span) {
                d = std::fabs(r - radius);
            } else {
                P2 d0 = p - e0, d1 = p - e1;
                d = std::sqrt(std::min(d0.x * d0.x + d0.y * d0.y, d1.x * d1.x + d1.y * d1.y));
            }
            cover(x, y, half_width + 0.5f - d);
        }
}

void Canvas::disc(P2 centre, float radius)
{
    float reach = radius + 1.0f;
    Box box = clipped_box(*this, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            P2 v = P2{x + 0.5f, y + 0.5f} - centre;
            cover(x, y, radius + 0.5f - std::sqrt(v.x * v.x + v.y * v.y));
        }
}

Canvas blurred(const Canvas& src, float sigma)
{
    int radius = std::max(1, (int)std::ceil(sigma * 3.0f));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& k : kernel)
        k /= sum;
    Canvas tmp(src.width, src.height), out(src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                int xi = x + i;
                if (xi >= 0 && xi < src.width)
                    acc += kernel[i + radius] * src.at(xi, y);
            }
            tmp.at(x, y) = acc;
        }
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                int yi = y + i;
                if (yi >= 0 && yi < src.height)
                    acc += kernel[i + radius] * tmp.at(x, yi);
            }
            out.at(x, y) = acc;
        }
    return out;
}

ValueNoise::ValueNoise(Rng rng)
{
    for (auto& row : lattice)
        for (float& v : row)
            v = (rng.unit() - 0.5f) * 2.0f;
}

float ValueNoise::at(float x, float y, int period) const
{
    float fx = std::floor(x), fy = std::floor(y);
    int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    auto wrap = [period](int i) { return ((i % period) + period) % period; };
    int x0 = wrap(ix), x1 = wrap(ix + 1), y0 = wrap(iy), y1 = wrap(iy + 1);
    float a = lattice[y0][x0] + (lattice[y0][x1] - lattice[y0][x0]) * tx;
    float b = lattice[y1][x0] + (lattice[y1][x1] - lattice[y1][x0]) * tx;
    return a + (b - a) * ty;
}

float ValueNoise::fbm(float x, float y, int octaves, int period) const
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Offsets keep the octaves' lattice points apart.
        sum += weight * at(x + 17.0f * o, y + 31.0f * o, std::min(period, 256));
        total += weight;
        weight *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
    }
    return sum / total;
}

bool save_png(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels)
{
    static bool initialised = false;
    if (!initialised) {
        ilInit();
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilEnable(IL_FILE_OVERWRITE);
        initialised = true;
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool ok = ilTexImage(width, height, 1, (ILubyte)channels, channels == 4 ? IL_RGBA : IL_RGB,
                         IL_UNSIGNED_BYTE, const_cast<uint8_t*>(pixels.data()));
    std::string tmp = path + ".tmp";
    ok = ok && ilSave(IL_PNG, tmp.c_str());
    ilDeleteImages(1, &image);
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "make_content: cannot write '%s'\n", path.c_str());
    }
    return ok;
}
