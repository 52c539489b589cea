// The bubbles scene's heaviest moment beside the standard five: 23.2 s, the
// camera rushing into the cluster, the bubbles at their largest.
#include "bench.h"
#include "BubblesScene.h"
#include "scene_runner.h"
#include <cstdio>

namespace {

void bench_bubbles_end(int, int)
{
    if (!bubbles_scene)
        return;
    SceneRunner runner(*bubbles_scene, 138.082f);
    runner.start(); // already started by the scene's line: nothing to do
    const double t = 23.2;
    runner.render_at(t);
    const int frames = 4;
    double start = bench_now_ms();
    for (int k = 1; k <= frames; ++k)
        runner.render_at(t + k / 60.0);
    std::printf("%-16s %10s  %7.1f @%5.1f\n", "  bubbles end", "-", (bench_now_ms() - start) / frames, t);
}

const bool registered = register_bench_extra("BubblesScene", bench_bubbles_end);

} // namespace
