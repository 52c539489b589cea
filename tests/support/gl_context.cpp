/*
 * Opens the one SDL window and GL context of a process, then reads results back from it: pixels,
 * textures, uniforms and errors, along with plain arithmetic on images and a PNG writer.
 * open_gl_window() has to succeed before anything that calls GL. The window size it keeps doubles
 * as the sign that the window exists.
 */
#include "gl_context.h"
#include <IL/il.h>
#include "Window.h"
#include <SDL.h>
#include <cmath>
#include <cstdio>

namespace {
int window_w = 0;
int window_h = 0;
}

bool open_gl_window(int width, int height)
{
    // A later call opens nothing; it only tells whether the size asked for is the size in place.
    if (window_w)
        return window_w == width && window_h == height;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    // No swap control: tests and the benchmark measure the work, not the display.
    SDL_Surface* surface = open_gl_video_mode(width, height, false, 0);
    if (!surface) {
        std::fprintf(stderr, "SDL_SetVideoMode failed: %s\n", SDL_GetError());
        return false;
    }
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK || !GLEW_VERSION_3_0) {
        std::fprintf(stderr, "OpenGL 3.0 is not available\n");
        return false;
    }
    // glewInit() can leave an error pending, which the first take_gl_error() would otherwise
    // report.
    glGetError();
    // Stored last, so a failed attempt leaves 0 and the next call tries again.
    window_w = surface->w;
    window_h = surface->h;
    return true;
}

int gl_window_width() { return window_w; }
int gl_window_height() { return window_h; }

std::vector<uint8_t> read_pixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels((size_t)width * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<float> read_texture_floats(GLuint texture, GLenum format, int channels)
{
    GLint w = 0, h = 0;
    // The active unit's 2D binding ends at 0, not at what was bound before.
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // `channels` must match `format`: GL_RGBA with 3 channels would write past the end of v.
    std::vector<float> v((size_t)w * h * channels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, v.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

size_t changed_texels(const std::vector<float>& a, const std::vector<float>& b, int first, int count)
{
    size_t changed = 0;
    // The break counts a texel once however many channels differ. b must be at least as long as a.
    for (size_t i = 0; i < a.size() / 4; ++i)
        for (int c = first; c < first + count; ++c)
            if (a[4 * i + c] != b[4 * i + c]) {
                ++changed;
                break;
            }
    return changed;
}

float max_abs(const std::vector<float>& v)
{
    float m = 0;
    // Once infinite, m stays so, since fmax keeps it against later finite values.
    for (float x : v)
        m = std::isfinite(x) ? std::fmax(m, std::fabs(x)) : INFINITY;
    return m;
}

int uniform_int(GLuint program, const char* name)
{
    // A name the program lacks has location -1: the query fails, v stays -1 and a GL error is left
    // pending.
    int v = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
}

float uniform_float(GLuint program, const char* name)
{
    float v = -1;
    glGetUniformfv(program, glGetUniformLocation(program, name), &v);
    return v;
}

std::vector<float> uniform_floats(GLuint program, const char* name, int count)
{
    std::vector<float> v(count, -1.0f);
    glGetnUniformfv(program, glGetUniformLocation(program, name), (GLsizei)(count * sizeof(float)), v.data());
    return v;
}

GLint texture_level_param(GLuint texture, GLenum pname)
{
    GLint v = 0;
    glGetTextureLevelParameteriv(texture, 0, pname, &v);
    return v;
}

GLint texture_param(GLuint texture, GLenum pname)
{
    GLint v = 0;
    glGetTextureParameteriv(texture, pname, &v);
    return v;
}

GLenum take_gl_error()
{
    GLenum first = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
}

PixelStats pixel_stats(const std::vector<uint8_t>& rgba)
{
    PixelStats s = {{0, 0, 0}, 0, 0};
    size_t n = rgba.size() / 4;
    if (!n)
        return s;
    double sum_l = 0, sum_l2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
        s.mean[0] += r;
        s.mean[1] += g;
        s.mean[2] += b;
        double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        sum_l += l;
        sum_l2 += l * l;
        if (l > s.max_luma)
            s.max_luma = l;
    }
    for (double& m : s.mean)
        m /= n;
    double mean_l = sum_l / n;
    // Mean square less squared mean: luminances 0 and 200 give 20000 - 10000, so 100. Rounding can
    // take a flat image just below zero, hence the clamp.
    s.stddev = std::sqrt(std::fmax(0.0, sum_l2 / n - mean_l * mean_l));
    return s;
}

double image_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Images that can't be compared count as the largest possible difference.
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;
        sum += std::abs((int)a[i] - (int)b[i]);
    }
    // Alpha was skipped, so 8 bytes (two texels) divide by 6.
    return sum / (a.size() / 4 * 3);
}

bool write_png(const char* path, const std::vector<uint8_t>& rgba, int width, int height)
{
    static bool il_ready = false;
    if (!il_ready) {
        ilInit();
        il_ready = true;
    }
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    // The window shows no alpha (a scene may leave it unwritten): frames are opaque.
    std::vector<uint8_t> copy(rgba);
    for (size_t i = 3; i < copy.size(); i += 4)
        copy[i] = 255;
    bool ok = ilTexImage(width, height, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, copy.data()) == IL_TRUE;
    // Without this DevIL refuses to replace an existing file.
    ilEnable(IL_FILE_OVERWRITE);
    ok = ok && ilSave(IL_PNG, path) == IL_TRUE;
    ilDeleteImages(1, &image);
    return ok;
}
