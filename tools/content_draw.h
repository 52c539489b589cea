// Drawing helpers of the content tool: coverage canvases with anti-aliased
// strokes, periodic value noise and PNG output.
#pragma once
#include "Rng.h"
#include <cstdint>
#include <string>
#include <vector>

struct P2 {
    float x, y;
};
inline P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
inline P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
inline P2 operator*(P2 a, float s) { return {a.x * s, a.y * s}; }
inline P2 lerp(P2 a, P2 b, float t) { return a + (b - a) * t; }
P2 polar(P2 centre, float radius, float angle);

// One coverage value (0..1) per pixel, row 0 at the bottom. Pixel (x, y)
// covers [x, x+1] x [y, y+1]; strokes combine by maximum.
struct Canvas {
    int width, height;
    std::vector<float> values;

    Canvas(int w, int h) : width(w), height(h), values((size_t)w * h, 0.0f) {}
    float& at(int x, int y) { return values[(size_t)y * width + x]; }
    float at(int x, int y) const { return values[(size_t)y * width + x]; }

    // Lines of total width 2 * half_width with round caps, one pixel of ramp.
    void segment(P2 a, P2 b, float half_width);
    void polyline(const std::vector<P2>& points, float half_width, bool closed);
    void circle(P2 centre, float radius, float half_width);
    // Counter-clockwise from angle a0 to a1 (radians).
    void arc(P2 centre, float radius, float a0, float a1, float half_width);
    void disc(P2 centre, float radius);

private:
    void cover(int x, int y, float c)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || c <= 0.0f)
            return;
        float& v = at(x, y);
        if (c > v)
            v = c > 1.0f ? 1.0f : c;
    }
};

// Separable Gaussian blur of a canvas (sigma in pixels), edges clamped to 0.
Canvas blurred(const Canvas& src, float sigma);

// Value noise on a 256 x 256 lattice of values in [-1, 1]; lattice indices
// wrap at `period` (at most 256), so the noise tiles with that period.
class ValueNoise {
public:
    explicit ValueNoise(Rng rng);
    float at(float x, float y, int period = 256) const;
    // Octaves of doubling frequency and halving weight, normalised to [-1, 1];
    // tiles with `period` lattice cells at the first octave.
    float fbm(float x, float y, int octaves, int period = 256) const;

private:
    float lattice[256][256];
};

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float smoothstep(float e0, float e1, float v)
{
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline uint8_t to_byte(float v) { return (uint8_t)(clamp01(v) * 255.0f + 0.5f); }

// Writes an RGB (3) or RGBA (4) image, rows bottom first, through DevIL;
// the file appears complete or not at all. False with a message on failure.
bool save_png(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels);
