// The room's colour volume: build_volume on one thread, on all, and the speed-up.
#include "RoomScene.h"
#include "bench.h"
#include <cstdio>
#include <omp.h>

namespace {

// Keeps the fastest of three runs, the one least disturbed by other work on the machine. The
// thread count stays at `threads` on return, so the caller has to restore it.
double time_build_volume(RoomScene& scene, int threads)
{
    omp_set_num_threads(threads);
    const int runs = 3;
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double t0 = bench_now_ms();
        scene.build_volume();
        double ms = bench_now_ms() - t0;
        best = ms < best ? ms : best;
    }
    return best;
}

void bench_room_volume(int, int)
{
    if (!room_scene)
        return;
    RoomScene& scene = *static_cast<RoomScene*>(room_scene);
    // Read before the first timing: after omp_set_num_threads(1) this call would return 1.
    const int all = omp_get_max_threads();
    double one = time_build_volume(scene, 1);
    double many = time_build_volume(scene, all);
    // Later measurements in this process get the full thread count back.
    omp_set_num_threads(all);
    std::printf("%-16s %10.1f  (1 thread, best of 3)\n", "  build_volume", one);
    std::printf("%-16s %10.1f  (%d threads, best of 3; speed-up %.1fx)\n", "  build_volume", many, all, one / many);
}

const bool registered = register_bench_extra("RoomScene", bench_room_volume);

} // namespace
