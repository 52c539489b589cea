// The cave scene's frames as GL receives them, recorded: the strips and
// tetrahedra of each motion-blur sample in order, the state each pass draws
// with, the camera, zoom and tetrahedron matrices each pass is fed and the
// clock it reads, and the random draws behind the jitter, held against
// figures worked out by hand.
#include "CaveScene.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One frame: its four samples at the frame time + j / 140 s, accumulated
// into framebuffers[0].
struct CaveFrame {
    double time;
    long first_draw; // the frame's first draw of the file's generator
};

// 65,536 draws for the noise table at load, then two per sample.
const CaveFrame frames[] = {{0.0, 65536}, {3.0, 65536 + 8}, {5.0, 65536 + 16}};

// A sample (span j of its frame) at time t: the projection's x and y scale
// (1 / zoom and 1 / (zoom * 180 / 320)), the camera
// R_x(pitch) T(0, -0.2, -0.75) R_y(yaw), and tetrahedron i's model matrix
// T(i x, y + 0.1 i, 0) R_x(i + spin_x) R_y(spin_y) S(0.025).
struct CaveSample {
    double frame;
    size_t span;
    float t;
    float scale_x, scale_y;
    float pitch, yaw;
    float x, y, spin_x, spin_y;
};

const CaveSample samples[] = {
    // frame span t           scale x     scale y     pitch        yaw         x            y        spin x       spin y
    {0.0, 0, 0.0f, 1.0f, 1.7777778f, 0.3f, 0.0f, 0.1f, -0.5f, 0.0f, 0.0f},
    {0.0, 3, 0.021428571f, 1.0f, 1.7777778f, 0.2999423f, 0.0042857f, 0.09957143f, -0.4925f, 0.00064286f, 0.00085714f},
    // The zoom half way: 0.75 at 3 s.
    {3.0, 0, 3.0f, 1.3333333f, 2.3703704f, -0.3804f, 0.6f, 0.04f, 0.55f, 0.09f, 0.12f},
    {3.0, 3, 3.0214286f, 1.3625121f, 2.4222438f, -0.3868683f, 0.6042857f, 0.03957143f, 0.5575f, 0.09064286f,
     0.12085714f},
    // At 5 s every tetrahedron is on the axis, 1.25 + 0.1 i high.
    {5.0, 0, 5.0f, 2.0f, 3.5555556f, -0.75f, 1.0f, 0.0f, 1.25f, 0.15f, 0.2f},
    {5.0, 3, 5.0214286f, 2.0f, 3.5555556f, -0.75f, 1.0042857f, -0.00042857f, 1.2575f, 0.15064286f, 0.20085714f},
};

// Strip k of a grid: 1024 indices from 4096 k bytes in, vertices 512 k to
// 512 k + 1023.
void expect_strips(const GlRecorder& rec, const std::vector<size_t>& draws, const char* what)
{
    size_t wrong = 0;
    for (size_t k = 0; k < draws.size(); ++k) {
        const RecordedDraw& d = rec.draws()[draws[k]];
        wrong += d.mode != GL_TRIANGLE_STRIP || d.count != 1024 || d.index_type != GL_UNSIGNED_INT ||
                 d.start != 512 * k || d.end != 512 * k + 1023 || (size_t)d.indices != 4096 * k;
    }
    EXPECT_EQ(wrong, 0u) << what << " strips of " << draws.size();
}

void expect_sample(const GlRecorder& rec, const CaveScene& s, const CaveSample& sample, Span span)
{
    const std::vector<size_t> cave = rec.draws_of(s.cave_shader, span.first, span.second);
    const std::vector<size_t> tetrahedra = rec.draws_of(s.cavetet_shader, span.first, span.second);
    const std::vector<size_t> water = rec.draws_of(s.cavewater_shader, span.first, span.second);
    ASSERT_EQ(cave.size(), 1023u);
    ASSERT_EQ(tetrahedra.size(), 4u);
    ASSERT_EQ(water.size(), 511u);

    const Mat4 view =
        Mat4::rotation_x(sample.pitch) * Mat4::translation(0, -0.2f, -0.75f) * Mat4::rotation_y(sample.yaw);
    const Mat4 p = recorded_matrix(rec.uniform_values(cave[0], "projection"));
    EXPECT_NEAR(p[0], sample.scale_x, 2e-6f);
    EXPECT_NEAR(p[5], sample.scale_y, 4e-6f);
    EXPECT_FLOAT_EQ(p[10], -1.0000076f);
    EXPECT_FLOAT_EQ(p[14], -0.0078125298f);
    EXPECT_EQ(p[11], -1.0f);
    // The jitter moves the image by at most half a pixel.
    EXPECT_GE(p[8], 0.0f);
    EXPECT_LE(p[8], 1.0f / 320 + 1e-7f);
    EXPECT_GE(p[9], 0.0f);
    EXPECT_LE(p[9], 1.0f / 180 + 1e-7f);
    for (size_t d : {cave[0], cave.back(), tetrahedra[0], water[0], water.back()}) {
        const std::string name = rec.program_name(rec.draws()[d].state.program);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "projection")), p, 0), "")
            << name << " projection";
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), view, 2e-6f), "")
            << name << " modelview";
    }
    // The cave and the water run on the sample time.
    EXPECT_FLOAT_EQ(rec.uniform1(cave[0], "time"), sample.t);
    EXPECT_FLOAT_EQ(rec.uniform1(water[0], "time"), sample.t);

    for (int i = 0; i < 4; ++i) {
        const Mat4 want = Mat4::translation(i * sample.x, sample.y + 0.1f * i, 0) *
                          Mat4::rotation_x(i + sample.spin_x) * Mat4::rotation_y(sample.spin_y) *
                          Mat4::scale(0.025f, 0.025f, 0.025f);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(tetrahedra[i], "object")), want, 2e-6f), "")
            << "tetrahedron " << i;
        const RecordedDraw& d = rec.draws()[tetrahedra[i]];
        EXPECT_EQ(d.mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(d.count, 12);
        EXPECT_EQ(d.end, 11u);
    }
    // The water's tetrahedron planes and origins are zero in every sample.
    for (const char* name : {"tetrahedra_planes", "tetrahedra_planes[1]", "tetrahedra_planes[2]",
                             "tetrahedra_planes[3]", "tetrahedra_origins", "tetrahedra_origins[1]",
                             "tetrahedra_origins[2]", "tetrahedra_origins[3]"}) {
        const std::vector<float> v = rec.uniform_values(water[0], name);
        EXPECT_EQ(v.size(), std::string(name).find("planes") != std::string::npos ? 16u : 3u) << name;
        for (float x : v)
            EXPECT_EQ(x, 0.0f) << name;
    }
}

} // namespace

TEST(CaveFrame, EachSampleDrawsCaveTetrahedraAndWaterWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(cave_scene, nullptr);
    CaveScene& s = *static_cast<CaveScene*>(cave_scene);
    reset_cave_file_state();
    SceneRunner runner(s, 91.574f);
    runner.load();
    runner.start();
    const ChainShaders& chain = s.chain_shaders;

    GlRecorder rec;
    rec.name(s.cave_shader, "cave");
    rec.name(s.cavetet_shader, "tetrahedra");
    rec.name(s.cavewater_shader, "water");
    name_chain_programs(rec, s, chain);

    const GLuint target = s.framebuffers[6];
    const int w = gl_window_width(), h = gl_window_height();
    const std::vector<NamedPassState> passes = {
        {"cave", {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
        {"tetrahedra", {target, 1, w, h, GL_ONE, GL_ONE, GL_LEQUAL, false, Toggle::off}},
        {"water", {target, 1, w, h, GL_ONE, GL_ONE, GL_LEQUAL, false, Toggle::on}},
        {"mb_accum", {s.framebuffers[0], 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::on}},
    };

    for (const CaveFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // Four samples of cave, tetrahedra and water, each accumulated into
        // the frame; no depth of field and no combination; bloom, composite.
        const std::vector<ProgramRun> order = chain_order(0, {}, 4, [](int) {
            return std::vector<ProgramRun>{{"cave", 1023}, {"tetrahedra", 4}, {"water", 511}};
        });
        EXPECT_EQ(rec.program_runs(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 4u);
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE(span);
            EXPECT_EQ(span_state_differences(rec, spans[span], passes), "");
            EXPECT_FLOAT_EQ(rec.uniform1(spans[span].second - 1, "scale"), 0.25f);
            const std::vector<size_t> cave = rec.draws_of(s.cave_shader, spans[span].first, spans[span].second);
            const std::vector<size_t> water = rec.draws_of(s.cavewater_shader, spans[span].first, spans[span].second);
            const std::vector<size_t> tetrahedra =
                rec.draws_of(s.cavetet_shader, spans[span].first, spans[span].second);
            ASSERT_FALSE(cave.empty() || water.empty() || tetrahedra.empty());
            expect_strips(rec, cave, "cave");
            expect_strips(rec, water, "water");

            // The cave's three blocks of one buffer; the water's positions.
            const RecordedDraw& rock = rec.draws()[cave[0]];
            const GLuint cave_blocks[3][3] = {{0, 3, 0}, {1, 2, 6291456}, {2, 3, 10485760}};
            for (const auto& block : cave_blocks) {
                const RecordedAttribute* a = rock.attribute(block[0]);
                ASSERT_NE(a, nullptr) << "attribute " << block[0];
                EXPECT_EQ(a->buffer, s.cave_vbo);
                EXPECT_EQ(a->size, (GLint)block[1]);
                EXPECT_EQ((size_t)a->pointer, (size_t)block[2]);
            }
            ASSERT_NE(rec.draws()[water[0]].attribute(0), nullptr);
            EXPECT_EQ(rec.draws()[water[0]].attribute(0)->buffer, s.water_vbo);
            EXPECT_EQ(rec.draws()[water[0]].attribute(1), nullptr);

            EXPECT_EQ(rock.state.texture(1, GL_TEXTURE_3D), s.noise3d_tex);
            EXPECT_EQ(rock.state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
            EXPECT_EQ(rec.draws()[tetrahedra[0]].state.texture(0, GL_TEXTURE_2D), s.tet_texture);
            EXPECT_EQ(rec.draws()[tetrahedra[0]].state.texture(1, GL_TEXTURE_3D), s.noise3d_tex);
            EXPECT_EQ(rec.draws()[water[0]].state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
        }
        for (const CaveSample& sample : samples)
            if (sample.frame == frame.time) {
                SCOPED_TRACE(sample.t);
                expect_sample(rec, s, sample, spans[sample.span]);
            }

        // The frame's target is cleared once, each sample's target every sample.
        int frame_clears = 0, sample_clears = 0;
        for (const RecordedClear& c : rec.clears()) {
            frame_clears += c.state.draw_framebuffer == s.framebuffers[0] && c.mask == GL_COLOR_BUFFER_BIT;
            sample_clears += c.state.draw_framebuffer == target &&
                             c.mask == (GLbitfield)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        EXPECT_EQ(frame_clears, 1);
        EXPECT_EQ(sample_clears, 4);

        // The jitter's two draws of each sample are the generator's, in order:
        // "projection" element 8 is r1 / 320, element 9 r2 / 180.
        std::vector<float> draws;
        for (const RecordedUniform& u : rec.uniforms())
            if (u.program == s.cave_shader.program && u.name == "projection" && u.value.size() == 16) {
                draws.push_back(u.value[8] * w);
                draws.push_back(u.value[9] * h);
            }
        ASSERT_EQ(draws.size(), 8u);
        EXPECT_EQ(find_draw_run(scene_rng_state, draws, 1e-4f, 70000), frame.first_draw);

        // Bloom with the standard spreads; the composite's unit 3 holds
        // render texture 13, which this scene never gives storage.
        const float directions[4][2] = {{0.28125f, 0}, {0, 0.5f}, {0.05625f, 0}, {0, 0.1f}};
        expect_blur_directions(rec, chain.gaussblur_shader, directions);
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        expect_composite(rec, composite[0], (int)std::lround(frame.time * 100));
        EXPECT_EQ(rec.draws()[composite[0]].state.texture(3, GL_TEXTURE_2D), s.render_textures[13]);
        EXPECT_EQ(rec.draws()[composite[0]].state.texture(0, GL_TEXTURE_2D), s.render_textures[0]);
    }
}
