// Reading a frame recorded by GlRecorder (header only, for gtest files): a
// matrix uniform as a Mat4 and matrices compared element by element, the
// frame's passes in order, the standard chain's programs by name, its bloom
// and composite, and where a run of recorded random values sits in a
// generator's sequence. The state each pass draws with: pass_state.h.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Rng.h"
#include "Scene.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Draws [first, second) of a record.
using Span = std::pair<size_t, size_t>;

// A recorded 16-float uniform as a matrix (the identity, and a failure,
// otherwise).
inline Mat4 recorded_matrix(const std::vector<float>& v)
{
    Mat4 m = Mat4::identity();
    if (v.size() == 16)
        std::copy(v.begin(), v.end(), m.m);
    else
        ADD_FAILURE() << "not a matrix: " << v.size() << " values";
    return m;
}

// The elements of actual off expected by more than absolute + relative times
// the expected magnitude, as text ("" when none):
//
//     EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), view, 2e-6f), "")
//         << "modelview";
inline std::string matrix_differences(const Mat4& actual, const Mat4& expected, float absolute, float relative = 0)
{
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const double tolerance = absolute + relative * std::fabs((double)expected[i]);
        if (!(std::fabs((double)actual[i] - expected[i]) <= tolerance)) {
            char text[96];
            std::snprintf(text, sizeof text, " [%d] %.8g, not %.8g", i, actual[i], expected[i]);
            out += text;
        }
    }
    return out;
}

// Whether the program of draw d has the uniform: one its shaders leave out
// has no location, and the scenes skip setting it.
inline bool uses_uniform(const GlRecorder& rec, size_t d, const char* name)
{
    return glGetUniformLocation(rec.draws()[d].state.program, name) >= 0;
}

// Records the frame the runner renders at t seconds.
inline void record_frame(GlRecorder& rec, SceneRunner& runner, double t)
{
    rec.start();
    runner.render_at(t);
    rec.stop();
}

// Names the programs of the standard chain and the scene's downsampling
// (read when asked for, so one loaded later is named too): "mb_accum",
// "bokeh", "bokeh2", "bgfg", "downsample", "gaussblur" and "composite".
inline void name_chain_programs(GlRecorder& rec, const Scene& scene, const ChainShaders& chain)
{
    rec.name(chain.mb_accum_shader, "mb_accum");
    rec.name(chain.bokeh_shader, "bokeh");
    rec.name(chain.bokeh2_shader, "bokeh2");
    rec.name(chain.bgfg_shader, "bgfg");
    rec.name(scene.downsample_shader, "downsample");
    rec.name(chain.gaussblur_shader, "gaussblur");
    rec.name(chain.composite_shader, "composite");
}

// A program's run of draws, as program_runs() gives them.
using ProgramRun = std::pair<std::string, int>;

// Adds a pass to an order of names (run_names()) or of runs (program_runs()).
inline void add_pass(std::vector<std::string>& order, const char* name, int) { order.push_back(name); }
inline void add_pass(std::vector<ProgramRun>& order, const char* name, int draws) { order.push_back({name, draws}); }

// The passes of a frame of the standard chain in order, as names or runs
// (what layers returns): in the two-layer form (background_samples > 0)
// each background sample's layers and accumulation, then their depth of
// field; each of the samples' layers(j) and accumulation; the foreground
// combination (two-layer form), bloom and composite.
template <typename Layers, typename Pass = typename std::invoke_result_t<const Layers&, int>::value_type>
std::vector<Pass> chain_order(int background_samples, const std::vector<Pass>& background, int samples,
                              const Layers& layers)
{
    std::vector<Pass> order;
    for (int j = 0; j < background_samples; ++j) {
        order.insert(order.end(), background.begin(), background.end());
        add_pass(order, "mb_accum", 1);
    }
    if (background_samples > 0) {
        add_pass(order, "bokeh", 1);
        add_pass(order, "bokeh2", 1);
    }
    for (int j = 0; j < samples; ++j) {
        const std::vector<Pass> passes = layers(j);
        order.insert(order.end(), passes.begin(), passes.end());
        add_pass(order, "mb_accum", 1);
    }
    if (background_samples > 0)
        add_pass(order, "bgfg", 1);
    add_pass(order, "downsample", 2);
    add_pass(order, "gaussblur", 4);
    add_pass(order, "composite", 1);
    return order;
}

// The bloom's four blur passes in order (wide x, wide y, narrow x, narrow
// y), each with its "direction".
inline void expect_blur_directions(const GlRecorder& rec, const Shader& gaussblur, const float (&directions)[4][2])
{
    const std::vector<size_t> blurs = rec.draws_of(gaussblur);
    ASSERT_EQ(blurs.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const std::vector<float> d = rec.uniform_values(blurs[k], "direction");
        ASSERT_EQ(d.size(), 2u);
        EXPECT_FLOAT_EQ(d[0], directions[k][0]) << "blur " << k;
        EXPECT_FLOAT_EQ(d[1], directions[k][1]) << "blur " << k;
    }
}

// Draw d as a frame's composite: into the window's back buffer over the
// whole window, not blended, "frame_num" the integer frame_num and, unless
// white_uniform is null, (white, white, white) in it.
inline void expect_composite(const GlRecorder& rec, size_t d, int frame_num, const char* white_uniform = nullptr,
                             float white = 0)
{
    ASSERT_LT(d, rec.draws().size());
    const GlDrawState& s = rec.draws()[d].state;
    EXPECT_EQ(s.draw_framebuffer, 0u);
    EXPECT_EQ(s.draw_buffers[0], (GLenum)GL_BACK);
    EXPECT_EQ(std::vector<GLint>(s.viewport, s.viewport + 4),
              std::vector<GLint>({0, 0, gl_window_width(), gl_window_height()}));
    EXPECT_FALSE(s.blend);
    const RecordedUniform* frame = rec.uniform(d, "frame_num");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->integer);
    EXPECT_EQ(frame->value, std::vector<float>({(float)frame_num}));
    if (white_uniform) {
        const std::vector<float> v = rec.uniform_values(d, white_uniform);
        ASSERT_EQ(v.size(), 3u) << white_uniform;
        for (float c : v)
            EXPECT_NEAR(c, white, 1e-6f) << white_uniform;
    }
}

// The index of the draw at which `run` begins in the sequence of unit draws
// of a generator started in `state` (each value within tolerance of its
// draw, in order), searching the first max_draws draws; -1 when not there.
inline long find_draw_run(const RngState& state, const std::vector<float>& run, float tolerance, long max_draws)
{
    if (run.empty())
        return -1;
    std::vector<float> draws;
    draws.reserve((size_t)max_draws + run.size());
    Rng rng = state.make();
    for (long i = 0; i < max_draws + (long)run.size(); ++i)
        draws.push_back(rng.unit());
    for (long i = 0; i < max_draws; ++i) {
        size_t k = 0;
        while (k < run.size() && std::fabs(draws[(size_t)i + k] - run[k]) <= tolerance)
            ++k;
        if (k == run.size())
            return i;
    }
    return -1;
}
