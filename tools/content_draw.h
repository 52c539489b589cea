// Drawing for the content tool: cairo canvases, blur, periodic value noise
// and PNG output.
//
//     Canvas c(512, 256);                        // transparent
//     cairo_t* cr = c.cr();                      // plain cairo from here on
//     cairo_set_source_rgb(cr, 1, 1, 1);
//     cairo_arc(cr, 256, 128, 100, 0, 2 * M_PI);
//     cairo_fill(cr);
//     Canvas glow = c.blurred(8);                // a soft copy, painted under it:
//     cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
//     cairo_set_source_surface(cr, glow.surface(), 0, 0);
//     cairo_paint(cr);
//     c.save_png(data_dir + "/images/disc.png"); // straight-alpha RGBA, upright in GL
//
// Text on a canvas: content_type.h.
#pragma once
#include "Mat.h"
#include "Rng.h"
#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

// Ends the content tool with "make_content: <message>" on stderr, for what a
// drawing cannot go on without (no memory for a surface, no font).
[[noreturn]] void content_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct Rgb {
    float r, g, b;
};

// A point or a vector in canvas pixels.
struct P2 {
    float x, y;
};
inline P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
inline P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
inline P2 operator*(P2 a, float s) { return {a.x * s, a.y * s}; }
inline P2 lerp(P2 a, P2 b, float t) { return a + (b - a) * t; }

// A cairo ARGB32 image surface and a context on it, transparent at first.
// User space is pixels: origin at the top-left corner, y down, pixel (x, y)
// covering [x, x+1] x [y, y+1]. Saved images come out upright: the top row
// drawn is the top of the texture (t = 1).
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

    // Coverage of pixel (x, y) in [0, 1], and making it transparent.
    float alpha(int x, int y) const;
    void erase(int x, int y);

    // A blurred copy: three box passes along x and y, close to a Gaussian of
    // sigma pixels; what lies outside the canvas counts as transparent.
    Canvas blurred(float sigma) const;

    // Straight-alpha RGBA bytes, rows bottom first (the order save_png and
    // load_texture take). Fully transparent pixels carry the matte colour, so
    // a bilinear read at an edge does not pull the colour towards black.
    std::vector<uint8_t> rgba(Rgb matte = {0, 0, 0}) const;
    bool save_png(const std::string& path, Rgb matte = {0, 0, 0}) const;

private:
    int width_ = 0, height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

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

inline float smoothstep(float e0, float e1, float v) { return smoothstep01(clamp01((v - e0) / (e1 - e0))); }
inline uint8_t to_byte(float v) { return (uint8_t)(clamp01(v) * 255.0f + 0.5f); }

// Writes an RGB (3) or RGBA (4) image, rows bottom first, as a PNG; the
// file appears complete or not at all. False with a message on failure.
// Safe to call from several threads at once.
bool save_png(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels);

// Ends writing path through its temporary file tmp: moves tmp into place when
// it was written whole, else removes it. False with a message on failure.
bool finish_file(bool written, const std::string& tmp, const std::string& path);
