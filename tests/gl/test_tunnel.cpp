// The tunnel scene on its own through the scene runner, with its clock 5 s
// ahead: every program built with its units set at load, the cloud volume
// empty after start and filled by a burning frame, the random draws of a
// frame, and frames across the flight and the burn-ups that show something
// and change, all without a GL error.
#include "TunnelScene.h"
#include "gl_context.h"
#include "scene_checks.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

TunnelScene& scene() { return *static_cast<TunnelScene*>(tunnel_scene); }

std::vector<uint16_t> read_volume(GLuint texture) { return read_r16_volume(texture, tunnel_cloud_size); }

} // namespace

TEST(TunnelSceneGl, FlightAndBurnUps)
{
    ASSERT_NE(tunnel_scene, nullptr);
    std::vector<TimelineScene> entries = timeline_scenes();
    const TimelineScene* entry = find_timeline_scene(entries, "TunnelScene");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->scene, tunnel_scene);
    EXPECT_FLOAT_EQ(entry->clock_ahead_s, 5.0f);
    EXPECT_FLOAT_EQ(entry->start_s, 96.574f);
    const std::vector<TimelineScene> only = {*entry};
    LoadedScenes loaded(only);
    SceneRunner& runner = *loaded.runner("TunnelScene");

    // What each program is given once, at load.
    TunnelScene& s = scene();
    const ChainShaders& chain = s.chain_shaders;
    expect_sampler_units({
        {s.glass_shader, "tex0", 0},          {s.glass_shader, "tex1", 1},
        {s.tunnel_shader, "tex0", 0},         {s.electric_shader, "tex0", 0},
        {s.electric_render_shader, "tex0", 0}, {s.electric_render_shader, "tex1", 1},
        {s.cloud_gen_shader, "tex0", 0},      {s.cloud_gen_shader, "noise_tex", 1},
        {s.cloud_render_shader, "tex0", 0},   {s.cloud_render_shader, "noise_tex", 1},
        {s.cloud_render_shader, "arc_tex", 2}, {chain.bokeh_shader, "tex0", 0},
        {chain.bokeh2_shader, "tex1", 0},     {chain.bokeh2_shader, "tex2", 1},
        {chain.gaussblur_shader, "tex0", 0},  {chain.mb_accum_shader, "tex0", 0},
        {chain.composite_shader, "tex0", 0},  {chain.composite_shader, "tex1", 1},
        {chain.composite_shader, "bloom_tex", 4}, {chain.composite_shader, "bloom2_tex", 5},
        {chain.bgfg_shader, "tex0", 0},       {chain.bgfg_shader, "tex1", 1},
    });
    EXPECT_EQ(s.tet_switch_times[0], 11.631f);
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    runner.start();
    runner.start(); // the switch calls it again: nothing more happens
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_TRUE(all_zero(read_volume(s.cloud_volume_tex)));
    EXPECT_TRUE(all_zero(read_volume(s.cloud_volume_next_tex)));
    ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    const struct {
        float time;
        bool burning;
        uint64_t draws;
        const char* what;
    } shots[] = {
        {5.0f, false, 34, "first frame, on the first tetrahedron"},
        {12.5f, true, 8, "the first burn-up"},
        {20.0f, false, 34, "flight behind the second"},
        {35.5f, true, 8, "the third burn-up, glass heating"},
        {44.0f, false, 34, "widening view, glass glowing"},
    };
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.what);
        const uint64_t before = tunnel_random_draws();
        runner.render_at(shot.time - 5.0);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        EXPECT_FLOAT_EQ(s.time, shot.time);
        EXPECT_EQ(s.is_burning, shot.burning);
        EXPECT_EQ(tunnel_random_draws() - before, shot.draws);
        if (shot.burning) {
            EXPECT_FALSE(all_zero(read_volume(s.cloud_volume_tex)));
        }
        frames.push_back(runner.frame());
        const PixelStats stats = pixel_stats(frames.back());
        EXPECT_GT(stats.max_luma, 40.0);
        EXPECT_GT(stats.stddev, 4.0);
    }
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_GT(image_difference(frames[i], frames[i + 1]), 2.0) << "frames " << i << " and " << i + 1;

    // The engine deletes the scene through Scene when the timeline moves on.
    delete tunnel_scene;
    tunnel_scene = nullptr;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
