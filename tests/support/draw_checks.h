// More checks on a recorded frame (header only, for gtest files), beside
// recorded_frame.h: a draw's matrix uniform, the state of each pass of a
// stretch of draws held against a table by program name, the bloom's blur
// directions, and where a run of recorded random values sits in a
// generator's sequence (which draw fed which value).
#pragma once
#include "Rng.h"
#include "gl_recorder.h"
#include "recorded_frame.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

// The matrix uniform last set under that name on a draw's program before it.
inline Mat4 recorded_matrix(const GlRecorder& rec, size_t draw, const char* name)
{
    return recorded_matrix(rec.uniform_values(draw, name));
}

struct NamedPassState {
    std::string pass; // the recorder's name of the pass's program
    PassState state;
};

// Every draw of draws [first, last) whose program has a row in the table
// draws with that row's state; the first difference of each pass is reported.
inline void expect_pass_states(const GlRecorder& rec, size_t first, size_t last,
                               const std::vector<NamedPassState>& table)
{
    for (const NamedPassState& want : table) {
        std::string wrong;
        for (size_t d = first; d < last && d < rec.draws().size() && wrong.empty(); ++d)
            if (rec.program_name(rec.draws()[d].state.program) == want.pass)
                wrong = pass_state_differences(rec.draws()[d].state, want.state);
        EXPECT_EQ(wrong, "") << want.pass;
    }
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
