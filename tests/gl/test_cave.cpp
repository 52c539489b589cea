// The cave scene through the scene runner, on its own: its programs get their
// units at load, its buffers and noise textures hold what they should, it
// renders its phases without a GL error, each frame shows something, and it
// is deleted cleanly.
#include "CaveScene.h"
#include "RenderTargets.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

CaveScene& scene() { return *static_cast<CaveScene*>(cave_scene); }

GLint buffer_size(GLenum target, GLuint buffer)
{
    GLint size = -1;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

} // namespace

TEST(CaveSceneGl, LoadsStartsAndRendersItsPhases)
{
    ASSERT_NE(cave_scene, nullptr);
    reset_cave_file_state();
    SceneRunner runner(*cave_scene, 91.574f);
    runner.load();

    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {scene().cavetet_shader, "tex0", 0},       {scene().cavetet_shader, "tex1", 1},
        {scene().cavewater_shader, "tex0", 0},     {scene().cave_shader, "tex0", 0},
        {scene().cave_shader, "tex1", 1},          {chain.gaussblur_shader, "tex0", 0},
        {chain.mb_accum_shader, "tex0", 0},        {chain.composite_shader, "tex0", 0},
        {chain.composite_shader, "tex1", 1},       {chain.composite_shader, "bloom_tex", 4},
        {chain.composite_shader, "bloom2_tex", 5}, {chain.bgfg_shader, "tex0", 0},
        {chain.bgfg_shader, "tex1", 1},
    });
    // The water's tetrahedron uniforms exist, so the zero planes reach it.
    EXPECT_GE(glGetUniformLocation(scene().cavewater_shader.program, "tetrahedra_planes[3]"), 0);
    EXPECT_GE(glGetUniformLocation(scene().cavewater_shader.program, "tetrahedra_origins[3]"), 0);

    EXPECT_NE(scene().tet_texture, 0u);
    EXPECT_EQ(buffer_size(GL_ARRAY_BUFFER, scene().cave_vbo), 16777216);
    EXPECT_EQ(buffer_size(GL_ELEMENT_ARRAY_BUFFER, scene().cave_ibo), 4190208);
    EXPECT_EQ(buffer_size(GL_ARRAY_BUFFER, scene().water_vbo), 3145728);
    EXPECT_EQ(buffer_size(GL_ELEMENT_ARRAY_BUFFER, scene().water_ibo), 2093056);
    // The cave's normals are the third block of its buffer.
    std::vector<Vec3> normals(4);
    glBindBuffer(GL_ARRAY_BUFFER, scene().cave_vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 10485760 + 12 * 512 * 300, 4 * sizeof(Vec3), normals.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(normals[k].y, scene().cave_normals[512 * 300 + k].y);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the switch calls it again; that one does nothing
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // The noise volume, then the image continuing the same draws.
    expect_noise_textures(scene().noise3d_tex, 32, scene().noise2d_tex);
    // The half-size pair of the depth-of-field scenes is not made.
    for (int i : {12, 13}) {
        GLint width = -1;
        glBindTexture(GL_TEXTURE_2D, scene().render_textures[i]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 0) << i;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const FrameBounds shows_something = {60.0, 5.0};
    const std::vector<std::vector<uint8_t>> frames = render_phases(runner,
        {
            {0.0, "looking down at the water"},
            {2.0, "tilting up past the walls"},
            {3.0, "zooming in"},
            {4.9, "the opening"},
        },
        shows_something);
    for (const std::vector<uint8_t>& frame : frames) {
        PixelStats stats = pixel_stats(frame);
        EXPECT_GT(stats.mean[0] + stats.mean[1] + stats.mean[2], 15.0) << "not dark all over";
    }
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_GT(image_difference(frames[i], frames[j]), 2.0) << "frames " << i << " and " << j;

    // The engine deletes the scene through Scene when the timeline moves on.
    delete cave_scene;
    cave_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
