// Checks on a recorded frame that the scenes' frame tests share (header only,
// for gtest files): matrices from uniform values held against expected ones,
// and the GL state each layer of a sample draws with.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Scene.h"
#include "TextObjects.h"
#include "VoronoiLogo.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <functional>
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

// The program runs of a frame of the standard chain: in the two-layer form
// the background sample's layers (none drawn: the empty list) and its depth
// of field first; then each of the samples' layers, each sample ending in its
// accumulation; the foreground combination (two-layer form), bloom and the
// composite.
inline std::vector<std::string> chain_order(bool two_layer, const std::vector<std::string>& background,
                                            int samples, const std::function<std::vector<std::string>(int)>& layers)
{
    std::vector<std::string> order;
    if (two_layer) {
        order = background;
        for (const char* pass : {"mb_accum", "bokeh", "bokeh2"})
            order.push_back(pass);
    }
    for (int j = 0; j < samples; ++j) {
        for (const std::string& layer : layers(j))
            order.push_back(layer);
        order.push_back("mb_accum");
    }
    if (two_layer)
        order.push_back("bgfg");
    for (const char* pass : {"downsample", "gaussblur", "composite"})
        order.push_back(pass);
    return order;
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

// The draw of a third-act scene's Voronoi logo: its fans from the scene's
// client-memory arrays (vertices and indices given), logo_texture on unit 0,
// "time" as given and no transformation.
inline void expect_logo_draw(const GlRecorder& rec, size_t d, const VoronoiLogo& logo, float time, GLuint vertices,
                             GLsizei indices)
{
    const RecordedDraw& draw = rec.draws()[d];
    EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), time);
    EXPECT_EQ(matrix_differences(matrix(rec.uniform_values(d, "modelview")), Mat4::identity(), 0, 0), "");
    EXPECT_EQ(matrix_differences(matrix(rec.uniform_values(d, "projection")), Mat4::identity(), 0, 0), "");
    EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), logo.logo_texture);
    EXPECT_STREQ(draw.call, "glDrawRangeElements");
    EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.end, vertices - 1);
    EXPECT_EQ(draw.count, indices);
    EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_SHORT);
    EXPECT_EQ(draw.indices, (const void*)logo.voronoi_indices);
    const RecordedAttribute* positions = draw.attribute(0);
    const RecordedAttribute* coords = draw.attribute(1);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(coords, nullptr);
    EXPECT_EQ(positions->pointer, (const void*)logo.voronoi_positions);
    EXPECT_EQ(coords->pointer, (const void*)logo.voronoi_coords);
    EXPECT_EQ(positions->vertices(), (size_t)vertices);
    EXPECT_EQ(coords->vertices(), (size_t)vertices);
}

// The draw of one text object: the triangles of the sub-object named key,
// from the element buffer, positions from text_vbo.
inline void expect_text_object_draw(const GlRecorder& rec, size_t d, const TextObjects& text, const char* key)
{
    const ModelObject* object = nullptr;
    for (const ModelObject& o : text.text_mesh.subobjects)
        if (!object && o.name == key)
            object = &o;
    ASSERT_NE(object, nullptr) << key;
    const RecordedDraw& draw = rec.draws()[d];
    EXPECT_STREQ(draw.call, "glDrawElements");
    EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(draw.count, 3 * object->count);
    EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_INT);
    EXPECT_EQ((size_t)draw.indices, 12u * object->first);
    ASSERT_NE(draw.attribute(0), nullptr);
    EXPECT_EQ(draw.attribute(0)->buffer, text.text_vbo);
    EXPECT_EQ(draw.attribute(0)->size, 3);
}
