// Checks on a recorded frame that the scenes' frame tests share (header only,
// for gtest files): matrices from uniform values held against expected ones,
// and the GL state each layer of a sample draws with.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Scene.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Draws [first, second) of a record.
using Span = std::pair<size_t, size_t>;

// A matrix uniform's 16 values (the identity, and a failure, when not 16).
inline Mat4 matrix(const std::vector<float>& v)
{
    Mat4 m = Mat4::identity();
    if (v.size() == 16)
        std::copy(v.begin(), v.end(), m.m);
    else
        ADD_FAILURE() << "not a matrix: " << v.size() << " values";
    return m;
}

// The elements of actual off expected by more than absolute + relative times
// the expected magnitude, as text ("" when none).
inline std::string matrix_differences(const Mat4& actual, const Mat4& expected, float relative, float absolute)
{
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const float tolerance = absolute + relative * std::fabs(expected[i]);
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
            char text[96];
            std::snprintf(text, sizeof text, " [%d] %.8g, not %.8g", i, actual[i], expected[i]);
            out += text;
        }
    }
    return out;
}

// The standard frame chain's programs and the scene's downsampling, named
// for the recorder: "mb_accum", "bokeh", "bokeh2", "bgfg", "downsample",
// "gaussblur", "composite".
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

// Records the frame the runner renders at t seconds.
inline void record_frame(GlRecorder& rec, SceneRunner& runner, double t)
{
    rec.start();
    runner.render_at(t);
    rec.stop();
}

// How the draws of one program in a sample are made: into the sample
// target at window size, colour attachment 0, all channels written, the
// depth function GL_LEQUAL and back faces culled where on.
struct LayerState {
    const char* layer; // the program's name in the recorder
    bool blend;
    GLenum blend_src, blend_dst; // when blending
    bool depth_test, depth_mask, cull;
    GLenum front_face;
    bool clip_distance0 = false;
};

// What differs from the layer's state, "" when nothing.
inline std::string state_differences(const GlDrawState& s, const LayerState& want, GLuint framebuffer)
{
    std::string out;
    auto check = [&out](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    check(s.draw_framebuffer == framebuffer, "framebuffer");
    check(s.draw_buffers[0] == GL_COLOR_ATTACHMENT0 && s.draw_buffers[1] == GL_NONE, "draw buffers");
    check(s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == gl_window_width() &&
              s.viewport[3] == gl_window_height(),
          "viewport");
    check(s.blend == want.blend, "blend");
    check(!want.blend || (s.blend_src == want.blend_src && s.blend_dst == want.blend_dst), "blend function");
    check(s.depth_test == want.depth_test, "depth test");
    check(!want.depth_test || s.depth_func == GL_LEQUAL, "depth function");
    check(s.depth_mask == want.depth_mask, "depth mask");
    check(s.cull_face == want.cull, "cull");
    check(!want.cull || s.cull_face_mode == GL_BACK, "cull mode");
    check(s.front_face == want.front_face, "front face");
    check(s.clip_distance0 == want.clip_distance0, "clip distance 0");
    check(s.colour_mask[0] && s.colour_mask[1] && s.colour_mask[2] && s.colour_mask[3], "colour mask");
    return out;
}

// Every draw in the span of each layer's program against the layer's state
// (layers: any range of LayerState): "layer #draw: what differs" for the
// first few that differ, "" when none does.
template <typename Layers>
std::string layer_state_differences(const GlRecorder& rec, Span span, const Layers& layers, GLuint framebuffer)
{
    std::string out;
    int shown = 0;
    for (size_t d = span.first; d < span.second && shown < 4; ++d) {
        const GlDrawState& state = rec.draws()[d].state;
        const std::string program = rec.program_name(state.program);
        for (const LayerState& layer : layers)
            if (program == layer.layer) {
                const std::string wrong = state_differences(state, layer, framebuffer);
                if (!wrong.empty()) {
                    out += program + " #" + std::to_string(d) + ":" + wrong + "\n";
                    ++shown;
                }
            }
    }
    return out;
}
