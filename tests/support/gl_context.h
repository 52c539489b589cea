// A real window and GL context for tests and the benchmark (Xvfb + llvmpipe).
#pragma once
#include "gl.h"
#include <cstdint>
#include <vector>

// Opens the SDL window with the show's attributes and loads the GL entry
// points; false with a message on stderr when that fails. Once per process.
bool open_gl_window(int width, int height);
int gl_window_width();
int gl_window_height();

// RGBA8 pixels of the bound read framebuffer (0 = the window), bottom row first.
std::vector<uint8_t> read_pixels(int x, int y, int width, int height);
// Level 0 of a 2D texture as floats, `channels` per texel (format GL_RGB or
// GL_RGBA), rows bottom first.
std::vector<float> read_texture_floats(GLuint texture, GLenum format, int channels);
// Texels (four floats each) whose channels in [first, first + count) differ
// between a and b.
size_t changed_texels(const std::vector<float>& a, const std::vector<float>& b, int first, int count);
// The largest magnitude, infinite when any value is not finite.
float max_abs(const std::vector<float>& v);
// The pending GL error (GL_NO_ERROR when none); clears it.
GLenum take_gl_error();

// A uniform's value as the program holds it (sampler units included).
int uniform_int(GLuint program, const char* name);
float uniform_float(GLuint program, const char* name);
// A vector or matrix uniform of count floats.
std::vector<float> uniform_floats(GLuint program, const char* name, int count);
// A parameter of a texture's level 0, and of the texture itself.
GLint texture_level_param(GLuint texture, GLenum pname);
GLint texture_param(GLuint texture, GLenum pname);

struct PixelStats {
    double mean[3];   // per channel, 0..255
    double stddev;    // of the luminance
    double max_luma;
};
PixelStats pixel_stats(const std::vector<uint8_t>& rgba);
// Mean absolute difference of two equal-size RGBA images, 0..255.
double image_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// Writes an opaque PNG through DevIL (for looking at a frame).
bool write_png(const char* path, const std::vector<uint8_t>& rgba, int width, int height);
