// The room scene through the scene runner: its programs build with their
// units set, it starts with the volume and its mip levels, and it draws its
// phases without a GL error: white at the switch, then pictures that are
// neither black nor flat and differ from one another. Deleted cleanly.
#include "RoomScene.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

RoomScene& scene() { return *static_cast<RoomScene*>(room_scene); }

} // namespace

TEST(RoomSceneGl, RendersEveryPhase)
{
    ASSERT_NE(room_scene, nullptr);
    std::vector<TimelineScene> entries;
    for (const TimelineScene& e : timeline_scenes())
        if (e.scene == room_scene)
            entries.push_back(e);
    ASSERT_EQ(entries.size(), 1u);
    LoadedScenes loaded(entries);
    SceneRunner& runner = *loaded.runner(room_scene);

    const ChainShaders& chain = scene().chain_shaders;
    expect_sampler_units({
        {scene().room_logo_shader, "tex0", 0},     {scene().room_shader, "volume_tex", 0},
        {scene().room_shader, "noise_tex", 1},     {scene().room_object_shader, "noise_tex", 0},
        {chain.mb_accum_shader, "tex0", 0},        {chain.gaussblur_shader, "tex0", 0},
        {chain.composite_shader, "tex0", 0},       {chain.composite_shader, "tex1", 1},
        {chain.composite_shader, "bloom_tex", 4},  {chain.composite_shader, "bloom2_tex", 5},
    });
    EXPECT_NE(scene().text_shader.program, 0u);
    for (const char* name : {"brightness", "kal", "ltime", "scale"})
        EXPECT_GE(glGetUniformLocation(chain.mb_accum_shader.program, name), 0) << name;
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the engine's call at the switch does nothing more
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    // The volume with all six mip levels, and the proxy's normals filled.
    glBindTexture(GL_TEXTURE_3D, scene().volume_tex);
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 6, GL_TEXTURE_DEPTH, &size);
    EXPECT_EQ(size, 1);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &size);
    EXPECT_EQ(size, 64);
    glBindTexture(GL_TEXTURE_3D, 0);
    ASSERT_EQ(scene().proxy_mesh.vcount, 12u);
    for (uint32_t i = 0; i < scene().proxy_mesh.vcount; ++i)
        EXPECT_NEAR(length(scene().proxy_mesh.normal(i)), 1.0f, 1e-5f) << i;

    // The noise volume, then the image continuing the same draws.
    expect_noise_textures(scene().noise3d_tex, 16, scene().noise2d_tex);
    EXPECT_EQ(scene().dof_tex1, 0u); // the composite's unit 3 gets no texture
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    // Out of white at the switch.
    runner.render_at(0.0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    std::vector<std::vector<uint8_t>> frames = {runner.frame()};
    for (double m : pixel_stats(frames[0]).mean)
        EXPECT_GT(m, 250.0);
    const FrameBounds shows_something = {40.0, 4.0};
    for (std::vector<uint8_t>& frame : render_phases(runner,
             {
                 {3.0, "the room turning"},
                 {8.0, "close-up into the open side"},
                 {20.0, "mirrored, turning again"},
                 {30.5, "the swing back, the invitation"},
                 {33.0, "the logo flying in"},
                 {36.0, "the logo settling, the name"},
                 {37.5, "the flashes gone"},
             },
             shows_something))
        frames.push_back(frame);
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_GT(image_difference(frames[i], frames[j]), 1.0) << "frames " << i << " and " << j;

    delete room_scene;
    room_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
