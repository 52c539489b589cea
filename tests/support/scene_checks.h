// Checks that the scenes' GL tests share (header only, for gtest files): the
// sampler units a scene gave its programs at load, and frames at chosen
// times that draw without a GL error and show something.
#pragma once
#include "Shader.h"
#include "gl_context.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <initializer_list>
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

struct ScenePhase {
    double t;         // scene time
    const char* what; // what the frame shows
};

// Lower bounds on a frame that shows something.
struct FrameBounds {
    double max_luma;
    double stddev;
};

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
