// A scene's frames at chosen times, for the GL tests.
#pragma once
#include "gl_context.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

struct ScenePhase {
    double t;         // scene time in seconds
    const char* what; // what the frame shows
};

// Renders each phase in order, expecting no GL error; the frames in phase order.
inline std::vector<std::vector<uint8_t>> render_phases(SceneRunner& runner, const std::vector<ScenePhase>& phases)
{
    std::vector<std::vector<uint8_t>> frames;
    for (const ScenePhase& phase : phases) {
        SCOPED_TRACE(phase.what);
        runner.render_at(phase.t);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        frames.push_back(runner.frame());
    }
    return frames;
}

// Each frame differs from the next by more than min_difference.
inline void expect_frames_differ(const std::vector<std::vector<uint8_t>>& frames, double min_difference)
{
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), min_difference) << "frames " << i << " and " << i + 1;
}
