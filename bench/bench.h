// Measurements beside the frame times, kept in files of their own.
#pragma once
#include "gl.h"

// Runs after the named scene's line (a heavy precompute, a split load), in
// the size's process with the window open; it prints its own lines.
using BenchExtra = void (*)(int width, int height);
bool register_bench_extra(const char* scene_name, BenchExtra run);

// A measurement that needs no window (the synthesizer): printed once per
// run, after both sizes; `bench NAME` prints it alone.
using BenchLine = void (*)();
bool register_bench_line(const char* name, BenchLine run);

// Milliseconds on a steady clock.
double bench_now_ms();

class SceneRunner;
// Milliseconds a frame of the runner's scene takes at scene time t: rendered
// once at t (its updates outside the timing), then the mean of four frames
// a sixtieth of a second apart.
double bench_frame_ms(SceneRunner& runner, double t);

// Milliseconds a GL pass takes: one run to warm up, then the mean of four,
// each batch waited for with glFinish.
template <typename Pass>
double bench_pass_ms(Pass pass)
{
    pass();
    glFinish();
    const int runs = 4;
    double start = bench_now_ms();
    for (int i = 0; i < runs; ++i)
        pass();
    glFinish();
    return (bench_now_ms() - start) / runs;
}

// Milliseconds one sample of a scene on the frame chain takes at scene time
// t, drawn into framebuffers[6] as the chain draws it (bench_pass_ms).
template <typename ChainScene>
double bench_sample_ms(ChainScene& scene, float t)
{
    return bench_pass_ms([&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.framebuffers[6]);
        scene.draw_sample(t);
    });
}

// A measurement that needs a process of its own (llvmpipe reads its thread
// count, LP_NUM_THREADS, when the context is made): registered by name, run
// as "bench --child NAME WxH" with the window open; it prints its own lines
// and returns the exit status.
using BenchChild = int (*)(int width, int height);
bool register_bench_child(const char* name, BenchChild run);
// Runs this benchmark again as the named child, with `environment`
// ("NAME=value ...") set for it; the child's exit status.
int run_bench_child(const char* name, int width, int height, const char* environment);
