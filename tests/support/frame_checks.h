// Checks on a recorded frame (header only, for gtest files): a recorded
// matrix uniform as a Mat4, the GL state each pass draws with held against a
// table, and where a run of recorded random values sits in a generator's
// sequence (which draw fed which value).
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Rng.h"
#include "gl_recorder.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

inline Mat4 recorded_matrix(const std::vector<float>& v)
{
    Mat4 m = Mat4::identity();
    if (v.size() == 16)
        std::copy(v.begin(), v.end(), m.m);
    else
        ADD_FAILURE() << "not a matrix: " << v.size() << " values";
    return m;
}

// Names the standard frame chain's programs (read when asked for, so the
// downsampling program may be built by the first frame): "mb_accum",
// "bokeh", "bokeh2", "bgfg", "downsample", "gaussblur", "composite".
inline void name_chain_programs(GlRecorder& rec, const Scene& scene, const ChainShaders& chain)
{
    const std::pair<const Shader*, const char*> programs[] = {
        {&chain.mb_accum_shader, "mb_accum"}, {&chain.bokeh_shader, "bokeh"},
        {&chain.bokeh2_shader, "bokeh2"},     {&chain.bgfg_shader, "bgfg"},
        {&scene.downsample_shader, "downsample"}, {&chain.gaussblur_shader, "gaussblur"},
        {&chain.composite_shader, "composite"}};
    for (const auto& p : programs)
        rec.name(*p.first, p.second);
}

// The matrix uniform last set under that name on a draw's program before it.
inline Mat4 recorded_matrix(const GlRecorder& rec, size_t draw, const char* name)
{
    return recorded_matrix(rec.uniform_values(draw, name));
}

inline void expect_matrix_near(const Mat4& actual, const Mat4& expected, float tolerance, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", element " << i;
}

// The state a pass draws with. Blend factors are checked only with blend on,
// the depth function only with the depth test on; cull is 1 for back faces
// culled (counter-clockwise in front), 0 for none, -1 for either.
struct PassState {
    std::string pass;   // the recorder's name of the pass's program
    GLuint framebuffer; // the draw framebuffer
    int draw_buffers;   // colour attachments 0 .. draw_buffers - 1 (0: the window's GL_BACK)
    int viewport[2];    // width and height, from (0, 0)
    bool blend;
    GLenum blend_src, blend_dst;
    bool depth_test, depth_mask;
    int cull;
    bool colour_mask[4];
};

// What differs from the pass's state, empty when nothing.
inline std::string state_differences(const GlDrawState& s, const PassState& want)
{
    std::string out;
    auto check = [&out](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    check(s.draw_framebuffer == want.framebuffer, "framebuffer");
    bool buffers = true;
    if (want.draw_buffers == 0) {
        buffers = s.draw_buffers[0] == GL_BACK;
    } else {
        for (int i = 0; i < 4; ++i)
            buffers = buffers && s.draw_buffers[i] == (GLenum)(i < want.draw_buffers ? GL_COLOR_ATTACHMENT0 + i : GL_NONE);
    }
    check(buffers, "draw buffers");
    check(s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == want.viewport[0] &&
              s.viewport[3] == want.viewport[1],
          "viewport");
    check(s.blend == want.blend, "blend");
    check(!want.blend || (s.blend_src == want.blend_src && s.blend_dst == want.blend_dst), "blend function");
    check(s.depth_test == want.depth_test, "depth test");
    check(!want.depth_test || s.depth_func == GL_LEQUAL, "depth function");
    check(s.depth_mask == want.depth_mask, "depth mask");
    check(want.cull < 0 || s.cull_face == (want.cull == 1), "cull");
    check(want.cull != 1 || (s.cull_face_mode == GL_BACK && s.front_face == GL_CCW), "cull mode");
    for (int i = 0; i < 4; ++i)
        check(s.colour_mask[i] == want.colour_mask[i], "colour mask");
    return out;
}

// Every draw of draws [first, last) whose program has a row in the table
// draws with that row's state; the first difference of each pass is reported.
inline void expect_pass_states(const GlRecorder& rec, size_t first, size_t last, const std::vector<PassState>& table)
{
    for (const PassState& want : table) {
        std::string wrong;
        for (size_t d = first; d < last && d < rec.draws().size() && wrong.empty(); ++d)
            if (rec.program_name(rec.draws()[d].state.program) == want.pass)
                wrong = state_differences(rec.draws()[d].state, want);
        EXPECT_EQ(wrong, "") << want.pass;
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
