// Image files to immutable RGBA8 GL textures.
#pragma once
#include "gl.h"
#include <cstdint>

// A texture of the image (linear filtering, repeating), with a box-filtered
// mipmap chain when asked; 0 when the image cannot be loaded. Images that are
// not RGBA are converted to RGBA first.
GLuint load_texture(const char* path, bool mipmaps);

// The mipmap chain's CPU side, for tests: number of levels, and the next level
// of an RGBA image computed in place at the start of pixels.
int mipmap_level_count(int width, int height);
void next_mipmap_level(uint8_t* pixels, int& width, int& height);
