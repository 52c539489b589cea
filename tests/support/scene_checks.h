// Checks that the scenes' GL tests share (header only, for gtest files): the
// sampler units a scene gave its programs at load, and frames at chosen
// times that draw without a GL error and show something.
#pragma once
#include "Rng.h"
#include "Shader.h"
#include "gl_context.h"
#include "scene_runner.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct SamplerUnit {
    GLuint program;
    const char* name;
    int unit;

    SamplerUnit(const Shader& shader, const char* n, int u) : program(shader.program), name(n), unit(u) {}
    SamplerUnit(GLuint p, const char* n, int u) : program(p), name(n), unit(u) {}
};

// Every program was built and has each sampler on its unit.
inline void expect_sampler_units(std::initializer_list<SamplerUnit> samplers)
{
    for (const SamplerUnit& s : samplers) {
        SCOPED_TRACE(s.name);
        if (s.program == 0) {
            ADD_FAILURE() << "program not built";
            continue;
        }
        if (glGetUniformLocation(s.program, s.name) < 0) {
            ADD_FAILURE() << "no such sampler";
            continue;
        }
        EXPECT_EQ(uniform_int(s.program, s.name), s.unit);
    }
}

// A program of the vertex stage at vertex_path and a fragment stage from
// source text (through a temporary file that tag names): a stand-in for one
// of a scene's programs.
inline GLuint program_with_fragment(const char* vertex_path, const std::string& fragment, const char* tag)
{
    ScratchDir dir(std::string("stub_") + tag);
    const std::string path = (dir.path / "fragment.glsl").string();
    write_file(path, fragment);
    return build_program(vertex_path, nullptr, path.c_str());
}

// How many of the program's active uniforms are samplers (a program that
// reads no texture has none, so nothing it draws can clash on a unit).
inline int active_samplers(GLuint program)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    int samplers = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, (GLuint)i, sizeof name, nullptr, &size, &type, name);
        samplers += type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_CUBE;
    }
    return samplers;
}

// The noise volume (n^3, RGB) holds the low bytes of the first draws of a
// generator in the noise textures' state, and the 2D image (RGBA, alpha 0)
// continues the same draws; its first four texels are checked.
inline void expect_noise_textures(GLuint noise3d_tex, int n, GLuint noise2d_tex)
{
    Rng rng = noise_texture_rng_state.make();
    auto low_bytes = [&rng](size_t count) {
        std::vector<unsigned char> out(count);
        for (unsigned char& b : out)
            b = (unsigned char)(rng.next_u64() & 0xff);
        return out;
    };
    std::vector<unsigned char> volume((size_t)n * n * n * 3);
    glBindTexture(GL_TEXTURE_3D, noise3d_tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_UNSIGNED_BYTE, volume.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(volume, low_bytes(volume.size()));
    std::vector<unsigned char> image(128 * 128 * 4);
    glBindTexture(GL_TEXTURE_2D, noise2d_tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::vector<unsigned char> expected = low_bytes(3 * 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(image[4 * k], expected[3 * k]) << "texel " << k;
        EXPECT_EQ(image[4 * k + 1], expected[3 * k + 1]) << "texel " << k;
        EXPECT_EQ(image[4 * k + 2], expected[3 * k + 2]) << "texel " << k;
        EXPECT_EQ(image[4 * k + 3], 0) << "texel " << k;
    }
}

struct ScenePhase {
    double t;         // scene time
    const char* what; // what the frame shows
};

// Lower bounds on a frame that shows something.
struct FrameBounds {
    double max_luma;
    double stddev;
};

// The texels of a size^3 single-channel 16-bit volume.
inline std::vector<uint16_t> read_r16_volume(GLuint texture, int size)
{
    std::vector<uint16_t> texels((size_t)size * size * size, 0xdead);
    glBindTexture(GL_TEXTURE_3D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_3D, 0);
    return texels;
}

inline bool all_zero(const std::vector<uint16_t>& texels)
{
    for (uint16_t v : texels)
        if (v != 0)
            return false;
    return true;
}

// Renders at each phase in turn: no GL error, each frame within the bounds.
inline std::vector<std::vector<uint8_t>> render_phases(SceneRunner& runner, std::initializer_list<ScenePhase> phases,
                                                       FrameBounds bounds)
{
    std::vector<std::vector<uint8_t>> frames;
    for (const ScenePhase& phase : phases) {
        SCOPED_TRACE(phase.what);
        runner.render_at(phase.t);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        frames.push_back(runner.frame());
        PixelStats stats = pixel_stats(frames.back());
        EXPECT_GT(stats.max_luma, bounds.max_luma);
        EXPECT_GT(stats.stddev, bounds.stddev);
    }
    return frames;
}
