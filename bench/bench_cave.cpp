// The cave's heavy parts on lines of their own: the mesh build of its load
// (on a second scene object, so the show's scene keeps its buffers and its
// generator), and each pass of one motion-blur sample.
#include "CaveScene.h"
#include "bench.h"
#include "scenes.h"
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

void bench_cave(int width, int height)
{
    CaveScene& shown = *static_cast<CaveScene*>(cave_scene);

    auto scene = std::make_unique<CaveScene>();
    scene->window_width = width;
    scene->window_height = height;
    std::copy(&shown.noise_table[0][0], &shown.noise_table[0][0] + noise_table_size * noise_table_size,
              &scene->noise_table[0][0]);
    double t0 = bench_now_ms();
    scene->build_cave_mesh();
    glFinish();
    double t1 = bench_now_ms();
    scene->fill_cave_arrays();
    double t2 = bench_now_ms();
    std::printf("%-16s %10.1f  (the arrays alone again: %.1f; one thread)\n", "  build_cave_mesh", t1 - t0,
                t2 - t1);
    scene.reset();

    // One sample at mid-scene, pass by pass.
    const float t = 2.5f;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shown.framebuffers[6]);
    shown.draw_sample(t); // the sample's state and uniforms
    glFinish();
    const CaveSampleCamera camera = shown.sample_camera(t);
    double p0 = bench_now_ms();
    shown.draw_cave(t);
    glFinish();
    double p1 = bench_now_ms();
    shown.draw_tetrahedra(camera.modelview, t);
    glFinish();
    double p2 = bench_now_ms();
    shown.draw_water(t);
    glFinish();
    double p3 = bench_now_ms();
    glDepthMask(GL_TRUE);
    std::printf("%-16s %10s  cave %.1f, tetrahedra %.1f, water %.1f (one sample of four)\n", "  sample passes", "-",
                p1 - p0, p2 - p1, p3 - p2);
}

const bool registered = register_bench_extra("CaveScene", bench_cave);

} // namespace
