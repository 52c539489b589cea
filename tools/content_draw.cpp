/*
 * Cairo draws into premultiplied 32-bit pixels, and the code here reads or writes those words
 * directly for alpha tests, erasing, blurring and export. Each direct access first flushes cairo's
 * pending drawing, and each direct write to a surface is followed by marking it dirty. Saving runs
 * from the canvas through conversion to straight-alpha bytes, bottom row first, then through DevIL
 * into a temporary file that is finally renamed. The noise needs no canvas: it only interpolates a
 * lattice filled once at construction.
 */
#include "content_draw.h"
#include <IL/il.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

void content_fail(const char* format, ...)
{
    std::fputs("make_content: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    // Exiting does not unwind the stack, so destructors of the callers' local objects do not run.
    std::exit(1);
}

namespace {

uint32_t* row_of(cairo_surface_t* surface, int y)
{
    // The stride counts bytes and may include padding, so it is added to the byte pointer before
    // the cast.
    return (uint32_t*)(cairo_image_surface_get_data(surface) + (size_t)y * cairo_image_surface_get_stride(surface));
}

// Radii of three box passes whose combination has about the variance of a
// Gaussian of sigma.
void box_radii(float sigma, int radii[3])
{
    const int n = 3;
    double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = (int)std::floor(ideal);
    // Widths must be odd for a box to centre on a pixel. For sigma 8, ideal is about 16.03, so
    // lower becomes 15, m rounds from 1.5 to 2, and the radii are 7, 7 and 8.
    if (lower % 2 == 0)
        --lower;
    int m = (int)std::lround((12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) /
                             (-4.0 * lower - 4.0));
    for (int i = 0; i < n; ++i)
        radii[i] = ((i < m ? lower : lower + 2) - 1) / 2;
}

// One box pass over count values spaced stride apart, zero beyond both ends.
void box_pass(float* values, int count, size_t stride, int radius, std::vector<float>& scratch)
{
    // Results overwrite values in place, while the sliding sum still has to subtract the original
    // samples, hence the copy.
    scratch.resize(count);
    for (int i = 0; i < count; ++i)
        scratch[i] = values[i * stride];
    double sum = 0.0;
    // Holds the window just short of index 0; the loop below adds the sample at radius before
    // writing. With radius 1, the values 3, 6, 9 become 3, 6, 5.
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += scratch[i];
    // The divisor stays the full box width at the ends too, which is what makes samples outside
    // count as zero.
    const double norm = 1.0 / (2 * radius + 1);
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sum += scratch[i + radius];
        if (i - radius - 1 >= 0)
            sum -= scratch[i - radius - 1];
        values[i * stride] = (float)(sum * norm);
    }
}

}  // namespace

Canvas::Canvas(int width, int height) : width_(width), height_(height)
{
    if (width <= 0 || height <= 0)
        content_fail("cannot make a %d x %d canvas", width, height);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    // Cairo reports failure through an error object rather than a null pointer, so the status has
    // to be asked for.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
        content_fail("cannot make a %d x %d canvas: %s", width, height,
                     cairo_status_to_string(cairo_surface_status(surface_)));
}

Canvas::~Canvas()
{
    if (cr_)
        cairo_destroy(cr_);
    if (surface_)
        cairo_surface_destroy(surface_);
}

Canvas::Canvas(Canvas&& other) noexcept
    : width_(other.width_), height_(other.height_), surface_(other.surface_), cr_(other.cr_)
{
    // The source gives up its handles, so its destructor releases nothing.
    other.surface_ = nullptr;
    other.cr_ = nullptr;
}

Canvas& Canvas::operator=(Canvas&& other) noexcept
{
    // The old surface passes to other and is released when other is destroyed; moving a canvas
    // onto itself changes nothing.
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(surface_, other.surface_);
    std::swap(cr_, other.cr_);
    return *this;
}

float Canvas::alpha(int x, int y) const
{
    // x and y must lie inside the canvas, here and in erase, as the row is indexed unchecked.
    cairo_surface_flush(surface_);
    return (row_of(surface_, y)[x] >> 24) / 255.0f;
}

void Canvas::erase(int x, int y)
{
    cairo_surface_flush(surface_);
    row_of(surface_, y)[x] = 0;
    cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

Canvas Canvas::blurred(float sigma) const
{
    cairo_surface_flush(surface_);
    const size_t n = (size_t)width_ * height_;
    // Planes hold blue, green, red and alpha in that order. They stay premultiplied, so
    // transparent pixels add no colour to their neighbours.
    std::vector<float> planes[4];
    for (auto& p : planes)
        p.resize(n);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = row_of(surface_, y);
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 4; ++c)
                planes[c][(size_t)y * width_ + x] = (float)((row[x] >> (8 * c)) & 0xff);
    }
    int radii[3];
    box_radii(sigma, radii);
    std::vector<float> scratch;
    for (auto& p : planes)
        for (int r : radii) {
            if (r <= 0)
                continue;
            for (int y = 0; y < height_; ++y)
                box_pass(&p[(size_t)y * width_], width_, 1, r, scratch);
            for (int x = 0; x < width_; ++x)
                box_pass(&p[x], height_, width_, r, scratch);
        }

    Canvas out(width_, height_);
    cairo_surface_flush(out.surface_);
    for (int y = 0; y < height_; ++y) {
        uint32_t* row = row_of(out.surface_, y);
        for (int x = 0; x < width_; ++x) {
            size_t i = (size_t)y * width_ + x;
            // Colour is capped at the rounded alpha below, since a premultiplied pixel may not
            // have a channel above its alpha.
            uint32_t a = (uint32_t)std::lround(std::clamp(planes[3][i], 0.0f, 255.0f));
            uint32_t pixel = a << 24;
            for (int c = 0; c < 3; ++c)
                pixel |= std::min(a, (uint32_t)std::lround(std::max(planes[c][i], 0.0f))) << (8 * c);
            row[x] = pixel;
        }
    }
    cairo_surface_mark_dirty(out.surface_);
    return out;
}

std::vector<uint8_t> Canvas::rgba(Rgb matte) const
{
    cairo_surface_flush(surface_);
    const uint8_t matte_bytes[3] = {to_byte(matte.r), to_byte(matte.g), to_byte(matte.b)};
    std::vector<uint8_t> px((size_t)width_ * height_ * 4);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = row_of(surface_, height_ - 1 - y);
        uint8_t* out = &px[(size_t)y * width_ * 4];
        for (int x = 0; x < width_; ++x, out += 4) {
            uint32_t p = row[x], a = p >> 24;
            const uint32_t channel[3] = {(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff};
            // Undoes the premultiplication with rounding: channel 64 at alpha 128 gives (16320 +
            // 64) / 128 = 128. Zero alpha takes the matte and avoids dividing by zero.
            for (int c = 0; c < 3; ++c)
                out[c] = a == 0 ? matte_bytes[c] : (uint8_t)std::min<uint32_t>(255, (channel[c] * 255 + a / 2) / a);
            out[3] = (uint8_t)a;
        }
    }
    return px;
}

bool Canvas::save_png(const std::string& path, Rgb matte) const
{
    return ::save_png(path, width_, height_, 4, rgba(matte));
}

ValueNoise::ValueNoise(Rng rng)
{
    for (auto& row : lattice)
        for (float& v : row)
            v = (rng.unit() - 0.5f) * 2.0f;
}

float ValueNoise::at(float x, float y, int period) const
{
    // Floor, unlike a plain cast, keeps the fraction in [0, 1) below zero: x = -0.25 gives cell -1
    // and fraction 0.75, and with period 4 wrap turns -1 into 3.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    // Easing the fractions gives zero slope at lattice points, so cell borders show no creases.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    auto wrap = [period](int i) { return ((i % period) + period) % period; };
    int x0 = wrap(ix), x1 = wrap(ix + 1), y0 = wrap(iy), y1 = wrap(iy + 1);
    float a = lattice[y0][x0] + (lattice[y0][x1] - lattice[y0][x0]) * tx;
    float b = lattice[y1][x0] + (lattice[y1][x1] - lattice[y1][x0]) * tx;
    return a + (b - a) * ty;
}

// The period doubles along with the frequency, so the octaves repeat over the same span. From 64
// it runs 64, 128, 256, then stays capped at the lattice size, where the fourth octave's 512 cells
// are two whole repeats. octaves must be at least 1, because the result is divided by the summed
// weights.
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
    // DevIL keeps one global state: one image at a time, whichever thread draws it.
    static std::mutex devil;
    std::lock_guard<std::mutex> lock(devil);
    // Read and set only under the lock, so DevIL is set up once.
    static bool initialised = false;
    if (!initialised) {
        ilInit();
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilEnable(IL_FILE_OVERWRITE);
        initialised = true;
    }
    // The size is checked before DevIL gets the raw pointer. A failure skips the later steps
    // through ok, yet the image is still deleted and finish_file still reports it.
    bool ok = (channels == 3 || channels == 4) && pixels.size() == (size_t)width * height * channels;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ok = ok && ilTexImage(width, height, 1, (ILubyte)channels, channels == 4 ? IL_RGBA : IL_RGB,
                          IL_UNSIGNED_BYTE, const_cast<uint8_t*>(pixels.data()));
    std::string tmp = path + ".tmp";
    // The format is named outright because the .tmp ending does not reveal it.
    ok = ok && ilSave(IL_PNG, tmp.c_str());
    ilDeleteImages(1, &image);
    return finish_file(ok, tmp, path);
}

bool finish_file(bool written, const std::string& tmp, const std::string& path)
{
    // Rename happens only after a whole write, so a failed write leaves any earlier file at path
    // untouched.
    if (written && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(tmp.c_str());
    std::fprintf(stderr, "make_content: cannot write '%s'\n", path.c_str());
    return false;
}
