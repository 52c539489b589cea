// The space scene through the scene runner: its programs and units after
// load; the precompute (texture 0 the uploaded ball, 1 to 3 three different
// depths of the swirl with w kept, the triangle table); the 330 hand frames
// clamped to their border; frames across the scene; the bloom reading only
// its regions; the state passes with stub programs (init keeps all four
// channels, k updates add to red, green and blue and keep alpha); a clean
// delete.
#include "GlState.h"
#include "SpaceScene.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

SpaceScene& scene() { return *static_cast<SpaceScene*>(space_scene); }

std::vector<float> read_states(GLuint texture) { return read_texture_floats(texture, GL_RGBA, 4); }

void fill_texture(GLuint texture, float value)
{
    const float texel[4] = {value, value, value, value};
    glClearTexImage(texture, 0, GL_RGBA, GL_FLOAT, texel);
}

// A program of the space vertex stage and this fragment source.
GLuint stub_program(const char* name, const char* fragment)
{
    GLuint program = program_with_fragment("shaders/space/vertex_shader.glsl", fragment, name);
    glProgramUniform1i(program, glGetUniformLocation(program, "particle_data_texture"), 0);
    return program;
}

} // namespace

TEST(SpaceSceneGl, PrecomputesTheCloudAndDrawsItsPhases)
{
    ASSERT_NE(space_scene, nullptr);
    SpaceScene& s = scene();
    reset_space_file_state();
    SceneRunner runner(*space_scene, 280.656f);
    runner.load();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    expect_sampler_units({
        {s.particle_update_shader, "particle_data_texture", 0},
        {s.particle_init_shader, "particle_data_texture", 0},
        {s.hand_shader, "tex", 0},
        {s.bloom_blur_shader, "tex", 0},
        {s.bloom_downsample_shader, "tex", 0},
        {s.particle_shader, "particle_data_textures[0]", 0},
        {s.particle_shader, "particle_data_textures[1]", 1},
        {s.particle_shader, "particle_data_textures[2]", 2},
        {s.particle_shader, "particle_data_textures[3]", 3},
        {s.particle_shader, "particle_triangle_tex", 4},
        {s.postproc_shader, "particle_output_texture", 0},
        {s.postproc_shader, "blur_texture", 2},
        {s.composite_shader, "tex0", 0},
        {s.composite_shader, "tex1", 1},
        {s.mb_accum_shader, "tex0", 0},
        {s.mb_accum_shader, "noise_tex", 1},
    });
    EXPECT_EQ(uniform_int(s.particle_shader.program, "particle_data_texture_size"), 1024);
    EXPECT_NE(s.text_shader.program, 0u);

    // Texture 0 keeps the uploaded ball; 1 to 3 are three depths of the
    // swirl, each with the ball's w.
    std::vector<float> ball((size_t)particle_count * 4);
    Rng rng = scene_rng_state.make();
    fill_particle_ball(ball.data(), rng);
    const std::vector<float> raw = read_states(s.particle_data_textures[0]);
    EXPECT_EQ(changed_texels(ball, raw, 0, 4), 0u);
    std::vector<float> previous = raw;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::vector<float> states = read_states(s.particle_data_textures[k]);
        EXPECT_GT(changed_texels(previous, states, 0, 3), states.size() / 4 * 9 / 10);
        EXPECT_EQ(changed_texels(ball, states, 3, 1), 0u);
        EXPECT_LT(max_abs(states), 16.0f); // radius, angle (turning on), height
        previous = states;
    }
    std::vector<float> table((size_t)particle_count * 4);
    Rng triangle = triangle_rng_state.make();
    fill_space_triangle_table(table.data(), triangle);
    EXPECT_EQ(changed_texels(table, read_states(s.particle_triangle_tex), 0, 4), 0u);

    // The hand frames, clamped to their (transparent) border.
    for (int i = 0; i < space_hand_frame_count; ++i) {
        SCOPED_TRACE(i);
        const GLuint frame = s.hand_frame_texs[i];
        ASSERT_NE(frame, 0u);
        EXPECT_EQ(texture_param(frame, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
        EXPECT_EQ(texture_param(frame, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
        EXPECT_EQ(texture_level_param(frame, GL_TEXTURE_WIDTH), 640);
        EXPECT_EQ(texture_level_param(frame, GL_TEXTURE_HEIGHT), 360);
        EXPECT_EQ(texture_level_param(frame, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    }
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the second start does nothing
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    for (GLuint t : {s.particle_output_texture, s.half_texture, s.quarter_texture})
        EXPECT_EQ(max_abs(read_texture_floats(t, GL_RGB, 3)), 0.0f);

    // The turning cloud, the view over the top, the first flick under the
    // hand, the triangle smeared.
    std::vector<std::vector<uint8_t>> frames =
        render_phases(runner,
                      {{5.0, "the cloud turning"},
                       {20.0, "the view over the top"},
                       {28.4, "the first flick"},
                       {33.5, "the smear"}},
                      {40.0, 3.0});
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i - 1], frames[i]), 1.0) << "frames " << i - 1 << " and " << i;
    EXPECT_EQ(s.num_samples, 1);
    // The frames are fitted to the size they are made for, whatever the window.
    float screen_res[2] = {0, 0};
    glGetUniformfv(s.hand_shader.program, glGetUniformLocation(s.hand_shader.program, "screen_res"), screen_res);
    EXPECT_EQ(screen_res[0], 1280.0f);
    EXPECT_EQ(screen_res[1], 720.0f);

    // The bloom reads only its regions: with every texel of its targets huge
    // beforehand, a black frame stays black.
    fill_texture(s.half_texture, 60000);
    fill_texture(s.quarter_texture, 60000);
    fill_texture(s.render_textures[0], 0);
    s.post_process();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(max_abs(read_texture_floats(s.render_textures[0], GL_RGB, 3)), 0.0f);

    // The state passes with stub programs: the init copies its input, the
    // update gives (0.5, "time", 0) and 9 for alpha.
    GLuint init = stub_program("init", "#version 330\nuniform sampler2D particle_data_texture;\n"
                                       "out vec4 output_colour;\nvoid main() {\n"
                                       "    output_colour = texelFetch(particle_data_texture, "
                                       "ivec2(gl_FragCoord.xy), 0);\n}\n");
    GLuint update = stub_program("update", "#version 330\nuniform float time;\nout vec4 output_colour;\n"
                                           "void main() { output_colour = vec4(0.5, time, 0.0, 9.0); }\n");
    ASSERT_NE(init, 0u);
    ASSERT_NE(update, 0u);
    std::swap(s.particle_init_shader.program, init);
    std::swap(s.particle_update_shader.program, update);
    upload_particle_states(s.particle_data_textures[2], ball.data());
    s.step_particles(2, 0);
    EXPECT_EQ(changed_texels(ball, read_states(s.particle_data_textures[2]), 0, 4), 0u);
    const int k = 3;
    for (int m = 1; m <= k; ++m)
        s.step_particles(2, m);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    const std::vector<float> stepped = read_states(s.particle_data_textures[2]);
    const float time_sum = 0.04f * (1 + 2 + 3);
    size_t wrong = 0;
    for (size_t i = 0; i < stepped.size() / 4; ++i) {
        const float* o = &ball[4 * i];
        const float* n = &stepped[4 * i];
        wrong += std::fabs(n[0] - (o[0] + 0.5f * k)) > 1e-5f || std::fabs(n[1] - (o[1] + time_sum)) > 1e-5f ||
                 n[2] != o[2] || n[3] != o[3];
    }
    EXPECT_EQ(wrong, 0u);
    std::swap(s.particle_init_shader.program, init);
    std::swap(s.particle_update_shader.program, update);
    glDeleteProgram(init);
    glDeleteProgram(update);

    // The engine deletes the scene through Scene at the switch to the triangle scene.
    delete space_scene;
    space_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
