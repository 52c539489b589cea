// The tower scene through the scene runner: its programs and their units,
// frames at its phases, seven particle steps a frame, the distances it leaves
// for the particles, and a clean delete. The object program alone: lit and
// patterned both as this scene feeds it and as the frost scene does.
#include "GlState.h"
#include "Gemdrake2Scene.h"
#include "RenderTargets.h"
#include "Rng.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The cast is unchecked, so the global must really hold a Gemdrake2Scene. The reference is good
// only until RendersEveryPhase deletes the scene and nulls the pointer.
Gemdrake2Scene& scene() { return *static_cast<Gemdrake2Scene*>(gemdrake2_scene); }

} // namespace

// One object, as each scene draws it: the tower's flat mesh with the noise
// volume on unit 0, and the frost scene's smooth mesh with no texture there
// and "time" set instead of "glow".
TEST(Forrest2Program, ObjectsAreLitAndPatternedEitherWay)
{
    const int size = 96;
    Shader shader{0, false};
    shader.load("shaders/forrest2_v.glsl", nullptr, "shaders/forrest2_f.glsl");
    ASSERT_NE(shader.program, 0u);
    shader.set_int("tex0", 0);

    GLuint textures[3], framebuffer, depth;
    glGenTextures(3, textures);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, size, size);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // A float target holds the distance in scene units, beyond the 0 to 1 a normalised format
    // could store, so the test can compare it directly with the 6 units of the modelview.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, size, size);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<unsigned char> bytes(32 * 32 * 32 * 3);
    Rng rng = noise_texture_rng_state.make();
    fill_noise3d_bytes(bytes.data(), 32, rng);
    glBindTexture(GL_TEXTURE_3D, textures[2]);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexStorage3D(GL_TEXTURE_3D, 1, GL_RGB8, 32, 32, 32);
    // A row is 32 * 3 = 96 bytes, already a multiple of 4, so byte alignment changes nothing at
    // this size. It would matter for a size such as 33, whose rows of 99 bytes are packed without
    // padding. GL's default of 4 is put back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 32, 32, 32, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_3D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[1], 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ASSERT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);

    // Both meshes are the same solid; only the order of calls differs. Unsharing the vertices
    // before computing normals gives each triangle its own, so the faces shade flat. With the
    // vertices still shared, neighbouring faces share normals and the shading runs smoothly across
    // edges.
    Mesh flat(64, 64), smooth(64, 64);
    flat.make_icosahedron();
    flat.unshare_vertices();
    flat.compute_normals();
    smooth.make_icosahedron();
    smooth.compute_normals();

    // The step keeps a pointer to this section, so it has to stay alive as long as the step is
    // used.
    ParamSection band;
    ParamStep foreground = {&band,
                            {{"l0_scroll", 0.04f}, {"l0_brightness", 2}, {"l1_scroll", 0.02f}, {"l1_brightness", 2},
                             {"l2_scroll", 0.06f}, {"l2_brightness", 2}, {"shimmer", 0.7f}}};
    const struct {
        const char* name;
        Mesh& mesh;
        GLuint volume;
        const char* clock; // the uniform that carries time
    } cases[] = {{"tower", flat, textures[2], "glow"}, {"frost", smooth, 0, "time"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        // Set before the clear, because glClear touches only the enabled draw buffers: both the
        // colour and the distance must start at 0.
        set_draw_buffers(2);
        glViewport(0, 0, size, size);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        // glClear obeys the depth mask, so with depth writes off the old depth would survive into
        // the second case.
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        // Zero alpha and zero distance mark a pixel no object reached, which the counting below
        // relies on.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        shader.use();
        const Mat4 projection = tower_projection(0, 0, size, size);
        const Mat4 modelview =
            Mat4::translation(0, 0, -6) * Mat4::rotation_y(0.7f) * Mat4::rotation_x(0.4f) * Mat4::scale(2.3f, 2.3f, 2.3f);
        shader.set_mat4("projection", 1, false, projection.data());
        shader.set_mat4("modelview", 1, false, modelview.data());
        set_param_pattern_uniforms(shader, foreground, 1.0f);
        // Uniforms stay in the program between the cases. The tower case sets "glow" to 0, and the
        // frost case then runs with that same 0 while "time" becomes 3.7.
        shader.set_float(c.clock, std::strcmp(c.clock, "glow") == 0 ? 0.0f : 3.7f);
        bind_texture(0, GL_TEXTURE_3D, c.volume);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        c.mesh.bind();
        draw_param_mesh(c.mesh);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(2);
        unbind_vertex_buffers();
        glDisable(GL_CULL_FACE);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        const std::vector<float> colour = read_texture_floats(textures[0], GL_RGBA, 4);
        const std::vector<float> distance = read_texture_floats(textures[1], GL_RED, 1);
        int covered = 0, wrong_distance = 0;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < size * size; ++i) {
            const bool object = colour[4 * i + 3] > 0.5f;
            // An uncovered pixel must still hold exactly the cleared 0, so the comparison needs no
            // tolerance.
            if (!object) {
                wrong_distance += distance[i] != 0.0f;
                continue;
            }
            ++covered;
            // About 6 units away, the object's radius 2.2 either side.
            wrong_distance += !(distance[i] > 3.5f && distance[i] < 8.5f);
            const double l = 0.2126 * colour[4 * i] + 0.7152 * colour[4 * i + 1] + 0.0722 * colour[4 * i + 2];
            sum += l;
            sum2 += l * l;
        }
        // More than 96 * 96 / 5 = 1843 pixels must be covered. As an assertion it also keeps the
        // divisions by covered below from dividing by zero.
        ASSERT_GT(covered, size * size / 5);
        EXPECT_EQ(wrong_distance, 0);
        const double mean = sum / covered;
        // The standard deviation from the mean of the squares less the square of the mean.
        // Rounding can push that difference slightly below zero for an even colour, and fmax keeps
        // the root from becoming NaN.
        const double spread = std::sqrt(std::fmax(sum2 / covered - mean * mean, 0.0));
        EXPECT_GT(mean, 0.1) << "lit";
        // Relative to the mean, so overall brightness doesn't decide it: a mean of 0.4 needs a
        // spread above 0.1.
        EXPECT_GT(spread, 0.25 * mean) << "patterned";
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(3, textures);
    flat.release();
    smooth.release();
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// The phases run in rising time on one scene, whose particle state carries over from frame to
// frame. The test ends by destroying the global scene, so nothing later in the same process can
// use it.
TEST(Gemdrake2SceneGl, RendersEveryPhase)
{
    ASSERT_NE(gemdrake2_scene, nullptr);
    std::vector<TimelineScene> entries = timeline_scenes();
    const TimelineScene* entry = find_timeline_scene(entries, "Gemdrake2Scene");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->scene, gemdrake2_scene);
    LoadedScenes loaded({*entry});
    SceneRunner& runner = *loaded.runner(gemdrake2_scene);
    // The global points at the scene's own member rather than a copy, and the forty steps are
    // there after loading, before start() is called.
    EXPECT_EQ(gemdrake2_tower, &scene().param_sequence);
    EXPECT_EQ(scene().param_sequence.steps.size(), 40u);

    // What each program is given once, at load.
    const ChainShaders& chain = scene().chain_shaders;
    // A reference, so particles.frame read in the loop below is the live counter.
    const Particles& particles = scene().particles;
    expect_sampler_units({
        {scene().forrest2_shader, "tex0", 0},      {chain.bokeh_shader, "tex0", 0},
        {chain.bokeh2_shader, "tex1", 0},          {chain.bokeh2_shader, "tex2", 1},
        {chain.gaussblur_shader, "tex0", 0},       {chain.mb_accum_shader, "tex0", 0},
        {chain.composite_shader, "tex0", 0},       {chain.composite_shader, "tex1", 1},
        {chain.composite_shader, "bloom_tex", 4},  {chain.composite_shader, "bloom2_tex", 5},
        {chain.bgfg_shader, "tex0", 0},            {chain.bgfg_shader, "tex1", 1},
    });
    // The update reads positions from unit 1 because the scene's distances take unit 0; the draw
    // program, which needs no distances, reads them from unit 0.
    expect_sampler_units({
        {particles.update_program, "depth_tex", 0},
        {particles.update_program, "particle_pos_tex", 1},
        {particles.update_program, "particle_vel_tex", 2},
        {particles.draw_program, "positions_tex", 0},
    });
    // Height over width, 180 / 320 = 0.5625 for a window of that size; without the casts the
    // integer division would give 0.
    const float aspect = (float)gl_window_height() / (float)gl_window_width();
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh_shader.program, "aspect_ratio"), aspect);
    EXPECT_FLOAT_EQ(uniform_float(chain.bokeh2_shader.program, "aspect_ratio"), aspect);
    EXPECT_NE(scene().lines_shader.program, 0u);
    EXPECT_EQ(particles.grid_size, 512);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the switch's call does nothing more
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    struct Phase {
        double t;
        const char* what;
        // Whether the warm pixels are checked; they are counted in every phase.
        bool rain;
    };
    // The times fall on different sides of the scene's changes. At 16.5 s, object 0 has been
    // falling for 1.5 s and has dropped 0.9 * 1.5 * 1.5 = 2.025; at 23 s the added white is (23 -
    // 22.4) squared, 0.36.
    const Phase phases[] = {
        {1.0, "approach", false},
        {7.0, "second viewpoint", false},
        {12.0, "turning aside", true},
        {16.5, "objects falling", true},
        {23.0, "fading to white", false},
    };
    const int w = gl_window_width(), h = gl_window_height();
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> means;
    // Summed over all five phases, so no single frame has to show gaps.
    int empty = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        const int steps = particles.frame;
        runner.render_at(phase.t);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        // One step for each of the seven foreground samples, none for the background one. The
        // count doesn't depend on the time skipped: going from 1 s to 7 s still adds seven.
        EXPECT_EQ(particles.frame, steps + 7);
        frames.push_back(runner.frame());
        PixelStats stats = pixel_stats(frames.back());
        EXPECT_GT(stats.max_luma, 40.0);
        EXPECT_GT(stats.stddev, 4.0);
        means.push_back((stats.mean[0] + stats.mean[1] + stats.mean[2]) / 3);
        // The warm rain against the blue objects and the dark, from the
        // third frame on (until the white takes over).
        int warm = 0;
        // Refers into frames, so it must not be kept past the next push_back, which may move the
        // elements.
        const std::vector<uint8_t>& f = frames.back();
        for (size_t i = 0; i < f.size(); i += 4)
            warm += f[i] > f[i + 2] + 30 && f[i] > 50;
        if (phase.rain) {
            EXPECT_GT(warm, 10);
        }

        // The sample's second output: the distance where an object covers
        // the pixel (alpha 1), 0 where nothing does.
        const std::vector<float> colour = read_texture_floats(scene().render_textures[6], GL_RGBA, 4);
        // Both textures hold the last foreground sample, since the target is cleared for each one.
        // The particles are drawn with a single draw buffer, so they leave these distances as the
        // objects wrote them.
        const std::vector<float> distance = read_texture_floats(scene().depth_tex, GL_RED, 1);
        int objects = 0, mismatched = 0;
        for (int i = 0; i < w * h; ++i) {
            if (colour[4 * i + 3] > 0.5f) {
                ++objects;
                mismatched += !(distance[i] > 0.5f && distance[i] < 256.0f);
            } else {
                ++empty;
                mismatched += distance[i] != 0.0f;
            }
        }
        EXPECT_GT(objects, w * h / 50);
        EXPECT_EQ(mismatched, 0);
    }
    EXPECT_GT(empty, w * h); // gaps between the objects, at the end filled by one close by
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty vector. Five
    // frames give four neighbouring pairs.
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 2.0) << "frames " << i << " and " << i + 1;
    // The white fade lifts the whole last frame.
    EXPECT_GT(means.back(), means[3] + 40);

    // The engine deletes the scene through Scene when the timeline moves on.
    delete gemdrake2_scene;
    // From here the chain and particles references dangle too; only the globals may still be
    // looked at.
    gemdrake2_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    // The pointer led into the deleted scene, so the scene's destruction has to clear it for
    // whoever reads the tower's sequence afterwards.
    EXPECT_EQ(gemdrake2_tower, nullptr);
}
