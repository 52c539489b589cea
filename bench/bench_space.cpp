// The space scene's load split into its heavy parts: the CPU tables (the
// triangle table, the ball, the noise table), the 399 state passes (again
// with one llvmpipe thread, in a process of its own, for the threads'
// speed-up) and the 330 hand frames.
#include "GlState.h"
#include "SpaceScene.h"
#include "bench.h"
#include "scenes.h"
#include <cstdio>
#include <memory>
#include <vector>

namespace {

template <typename Work>
double ms_of(Work work)
{
    double start = bench_now_ms();
    work();
    glFinish();
    return bench_now_ms() - start;
}

// The precompute alone, on the scene object of a fresh process.
int space_passes_child(int width, int height)
{
    SpaceScene& s = *static_cast<SpaceScene*>(space_scene);
    s.window_width = width;
    s.window_height = height;
    s.load_state_shaders();
    s.create_quad_vbo();
    set_particle_cloud_state();
    s.create_state_textures();
    s.upload_initial_states();
    glFinish();
    const double passes = ms_of([&] { s.precompute_particles(); });
    std::printf("%-16s %10.1f  (399 state passes, one llvmpipe thread)\n", "  space 1 thread", passes);
    return 0;
}

void bench_space(int width, int height)
{
    SpaceScene& shown = *static_cast<SpaceScene*>(space_scene);

    std::vector<float> texels((size_t)particle_count * 4);
    Rng triangle_rng = triangle_rng_state.make();
    Rng scene_rng = scene_rng_state.make();
    std::vector<NoiseTable> noise(1);
    const double triangle = ms_of([&] { fill_space_triangle_table(texels.data(), triangle_rng); });
    const double ball = ms_of([&] { fill_particle_ball(texels.data(), scene_rng); });
    const double table = ms_of([&] { fill_noise_table(noise[0], scene_rng); });

    // The passes again over the shown scene's textures, from the raw states
    // of texture 0: they end where load left them.
    for (int k = 1; k <= 3; ++k)
        copy_texture_region(shown.particle_data_textures[0], shown.particle_data_textures[k], 0, 0,
                            particle_texture_size, particle_texture_size);
    glFinish();
    const double passes = ms_of([&] { shown.precompute_particles(); });

    // The frames into a scene object of their own, deleted with it.
    auto loader = std::make_unique<SpaceScene>();
    const double frames = ms_of([&] { loader->load_hand_frames(); });
    loader.reset();

    std::printf("%-16s %10.1f  CPU tables %.1f (triangle %.1f, ball %.1f, noise %.1f); 399 state passes %.1f; "
                "330 hand frames %.1f (ms)\n",
                "  space load", triangle + ball + table + passes + frames, triangle + ball + table, triangle, ball,
                table, passes, frames);
    run_bench_child("space-passes", width, height, "LP_NUM_THREADS=1");

    // One frame's passes: the points of a sample (with the widest sprites at
    // the start, and under the hand), the smear's sixteen accumulations, the
    // hand, the post chain.
    const double wide = bench_sample_ms(shown, 0.05f), points = bench_sample_ms(shown, 8.7f),
                 late = bench_sample_ms(shown, 28.4f);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shown.framebuffers[0]);
    shown.num_samples = 1;
    const double smear = bench_pass_ms([&] { shown.accumulate_sample(33.0f, 0); });
    const double hand = bench_pass_ms([&] { shown.draw_hand(28.4f); });
    const double post = bench_pass_ms([&] { shown.post_process(); });
    std::printf("%-16s %10s  points %.1f (at 0.05 s %.1f, at 28.4 s %.1f); 16 smear passes %.1f; hand %.1f; "
                "post chain %.1f (ms)\n",
                "  space frame", "-", points, wide, late, smear, hand, post);
}

const bool registered = register_bench_extra("SpaceScene", bench_space);
const bool registered_child = register_bench_child("space-passes", space_passes_child);

} // namespace
