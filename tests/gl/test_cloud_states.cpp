// The state passes of the two particle clouds with the scenes' own shaders,
// on whatever context the run gets. ctest runs this file twice: on the
// default context, and on an OpenGL 3.3 compatibility context without
// GL_ARB_copy_image (Mesa's MESA_GL_VERSION_OVERRIDE and
// MESA_EXTENSION_OVERRIDE), where glCopyImageSubData is refused.
#include "IntroScene.h"
#include "SpaceScene.h"
#include "gl_context.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool has_extension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (std::strcmp((const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i), name) == 0)
            return true;
    return false;
}

bool copy_image_available()
{
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor >= 43 || has_extension("GL_ARB_copy_image");
}

std::vector<float> read_states(GLuint texture) { return read_texture_floats(texture, GL_RGBA, 4); }

// The copy a state pass read before: glCopyImageSubData where the context
// has it, else through the CPU (both exact for 32-bit floats).
void reference_copy(GLuint source, GLuint target)
{
    if (copy_image_available()) {
        glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, target, GL_TEXTURE_2D, 0, 0, 0, 0,
                           particle_texture_size, particle_texture_size, 1);
        return;
    }
    const std::vector<float> states = read_states(source);
    upload_particle_states(target, states.data());
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

// The context is the one asked for: with the overrides, 3.3 without the copy
// call, which then fails as it would for the old state passes.
TEST(CloudStates, ContextIsTheOneAskedFor)
{
    const char* version = std::getenv("MESA_GL_VERSION_OVERRIDE");
    if (!version)
        GTEST_SKIP() << "default context: " << glGetString(GL_VERSION);
    EXPECT_EQ(std::string((const char*)glGetString(GL_VERSION)).rfind("3.3", 0), 0u) << glGetString(GL_VERSION);
    EXPECT_FALSE(copy_image_available());
    GLuint textures[2];
    glGenTextures(2, textures);
    for (GLuint t : textures)
        create_particle_state_texture(t);
    glCopyImageSubData(textures[0], GL_TEXTURE_2D, 0, 0, 0, 0, textures[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_INVALID_OPERATION);
    glDeleteTextures(2, textures);
}

// The space scene's precompute steps texture 1 as load does; texture 2 takes
// the same steps from a copy made the old way. They end bit for bit equal.
TEST(CloudStates, SpaceStepsEqualTheOldCopyPath)
{
    SpaceScene s;
    s.window_width = gl_window_width();
    s.window_height = gl_window_height();
    s.load_state_shaders();
    s.create_quad_vbo();
    set_particle_cloud_state();
    s.create_state_textures();
    s.upload_initial_states();
    ASSERT_NE(s.particle_update_shader.program, 0u);
    ASSERT_NE(s.particle_init_shader.program, 0u);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    const std::vector<float> ball = read_states(s.particle_data_textures[0]);

    GLuint old_scratch = 0;
    glGenTextures(1, &old_scratch);
    create_particle_state_texture(old_scratch);
    const int steps = 4; // the init, then three updates
    for (int step = 0; step < steps; ++step) {
        s.step_particles(1, step);
        reference_copy(s.particle_data_textures[2], old_scratch);
        const SpaceStatePass pass = space_state_pass(step);
        if (pass.init)
            s.init_particle_states(2, old_scratch);
        else
            s.update_particle_states(2, old_scratch, pass.time, true);
    }
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const std::vector<float> stepped = read_states(s.particle_data_textures[1]);
    EXPECT_TRUE(same_bits(stepped, read_states(s.particle_data_textures[2])));
    EXPECT_GT(changed_texels(ball, stepped, 0, 3), stepped.size() / 4 * 9 / 10);
    EXPECT_EQ(changed_texels(ball, stepped, 3, 1), 0u); // w kept
    EXPECT_LT(max_abs(stepped), 16.0f);

    glDeleteTextures(1, &old_scratch);
    glDeleteTextures(4, s.particle_data_textures);
    glDeleteFramebuffers(1, &s.particle_framebuffer);
    glDeleteBuffers(1, &s.quad_vbo);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// The intro's passes read one texture and write the other: the first reads 0
// and writes 1, the next the other way round; alpha keeps the init's value.
TEST(CloudStates, IntroStepsTakeTurns)
{
    ASSERT_NE(intro_scene, nullptr);
    IntroScene& s = *static_cast<IntroScene*>(intro_scene);
    reset_intro_file_state();
    SceneRunner runner(s, 79.943f);
    runner.load();
    runner.start();
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    const std::vector<float> first = read_states(s.particle_data_textures[0]);
    std::vector<float> previous = first;
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const IntroStep step = intro_step(n);
        ASSERT_EQ(step.write, 1 - n);
        s.step_particles(step.write, n);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        const std::vector<float> states = read_states(s.particle_data_textures[step.write]);
        EXPECT_GT(changed_texels(previous, states, 0, 3), 0u);
        EXPECT_EQ(changed_texels(first, states, 3, 1), 0u);
        EXPECT_TRUE(max_abs(states) < 1e6f);
        previous = states;
    }
}
