// The bubbles scene at 23.2 s beside the standard five: the camera rushing
// into the cluster as the white comes in, the bubbles at their nearest.
#include "bench.h"
#include "BubblesScene.h"
#include "scene_runner.h"
#include <cstdio>

namespace {

void bench_bubbles_end(int, int)
{
    if (!bubbles_scene)
        return;
    SceneRunner runner(*bubbles_scene, bubbles_scene->start_time);
    runner.start(); // already started by the scene's line: nothing to do
    const double t = 23.2;
    std::printf("%-16s %10s  %7.1f @%5.1f\n", "  bubbles end", "-", bench_frame_ms(runner, t), t);
}

const bool registered = register_bench_extra("BubblesScene", bench_bubbles_end);

} // namespace
