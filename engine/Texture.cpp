/*
 * Loads an image through DevIL, brings it to four-byte RGBA and copies it into an immutable GL
 * texture. When mipmaps are wanted, each level is computed on the CPU from the one before, in a
 * single work buffer, and uploaded in turn. Every failure is reported, frees the DevIL image and
 * returns 0 before a GL texture exists.
 */
#include "Texture.h"
#include "InputFile.h"
#include "Log.h"
#include "PngCheck.h"
#include <IL/il.h>
#include <string>
#include <cstring>
#include <new>
#include <vector>

// The larger side decides: 16 x 4 gives 16, 8, 4, 2, 1, so 5 levels. The smaller side may shift
// down to 0 meanwhile, which does not affect the count.
int mipmap_level_count(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1) {
        width >>= 1;
        height >>= 1;
        ++levels;
    }
    return levels;
}

// Working in place is possible because the output index never runs ahead of pixels still to be
// read. Sides halve rounding down but not below 1, so a 5-pixel row gives 2 pixels and its last
// column is left out. The average also rounds down: 10, 11, 11, 11 sum to 43 and give 10. On
// return width and height hold the new size, ready for the next call.
void next_mipmap_level(uint8_t* pixels, int& width, int& height)
{
    int new_width = width / 2 > 0 ? width / 2 : 1;
    int new_height = height / 2 > 0 ? height / 2 : 1;
    for (int y = 0; y < new_height; ++y) {
        // A one-pixel side averages the same row or column twice.
        int y0 = y * 2, y1 = height > 1 ? y * 2 + 1 : y * 2;
        for (int x = 0; x < new_width; ++x) {
            int x0 = x * 2, x1 = width > 1 ? x * 2 + 1 : x * 2;
            const uint8_t* p00 = pixels + 4 * (y0 * width + x0);
            const uint8_t* p10 = pixels + 4 * (y0 * width + x1);
            const uint8_t* p01 = pixels + 4 * (y1 * width + x0);
            const uint8_t* p11 = pixels + 4 * (y1 * width + x1);
            uint8_t* out = pixels + 4 * (y * new_width + x);
            for (int c = 0; c < 4; ++c)
                out[c] = (uint8_t)((p00[c] + p10[c] + p01[c] + p11[c]) >> 2);
        }
    }
    width = new_width;
    height = new_height;
}

// The caller owns the returned name. Texture unit state is left with no 2D texture bound, but the
// unpack alignment stays at 1.
GLuint load_texture(const char* path, bool mipmaps)
{
    // DevIL is set up once for the whole process. The lower-left origin makes the first row the
    // bottom one, as GL texture coordinates expect.
    static bool il_ready = false;
    if (!il_ready) {
        ilInit();
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilEnable(IL_TYPE_SET);
        ilTypeFunc(IL_UNSIGNED_BYTE);
        il_ready = true;
    }

    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::string reason;
    bool loaded = il_load_png(path, reason);
    // Other layouts (RGB, grey, paletted) would over-read the four-byte copy.
    if (loaded && (ilGetInteger(IL_IMAGE_FORMAT) != IL_RGBA || ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE) &&
        !ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE)) {
        reason = "DevIL cannot convert it to RGBA";
        loaded = false;
    }
    if (!loaded) {
        report_error("Could not load image '%s': %s.\n", path, reason.c_str());
        ilDeleteImages(1, &image);
        return 0;
    }
    int width = ilGetInteger(IL_IMAGE_WIDTH);
    int height = ilGetInteger(IL_IMAGE_HEIGHT);
    // This memory belongs to the DevIL image, so the image is deleted only after the last upload
    // from it.
    const uint8_t* data = ilGetData();
    // The mipmap chain's work copy, made before any GL object exists.
    std::vector<uint8_t> work;
    if (mipmaps) {
        // Widened to size_t before multiplying, so a large image does not overflow int.
        const size_t bytes = (size_t)width * height * 4;
        try {
            work.assign(data, data + bytes);
        } catch (const std::bad_alloc&) {
            report_error("Could not load image '%s': %s for its mipmaps.\n", path, out_of_memory_reason(bytes).c_str());
            ilDeleteImages(1, &image);
            return 0;
        }
    }

    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    if (!mipmaps) {
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        // Immutable storage fixes the number of levels here, so it must match the uploads in the
        // loop below.
        int levels = mipmap_level_count(width, height);
        glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, width, height);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);
        int w = width, h = height;
        for (int level = 1; level < levels; ++level) {
            // Replaces the level in work with the next smaller one and updates w and h, so the
            // levels must be made in order.
            next_mipmap_level(work.data(), w, h);
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, work.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    ilDeleteImages(1, &image);
    return texture;
}
