// The triangle scene's passes one by one, with the scene loaded and started
// by its benchmark line: the cloud generation, an ink sample, a flight sample
// without and with its cloud march, and the march alone.
#include "TriangleScene.h"
#include "bench.h"
#include <cstdio>

namespace {

void bench_triangle_passes(int, int)
{
    TriangleScene& scene = *static_cast<TriangleScene*>(triangle_scene);
    const double gen = bench_pass_ms([&] { scene.generate_clouds(); });
    const double ink = bench_pass_ms([&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.framebuffers[6]);
        scene.draw_sample_ink(9.0f);
    });
    // Before 14 s a flight sample has no clouds.
    const double ground = bench_pass_ms([&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.framebuffers[6]);
        scene.draw_sample_flight(13.9f);
    });
    const double flight = bench_pass_ms([&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.framebuffers[6]);
        scene.draw_sample_flight(30.0f);
    });
    const double march = bench_pass_ms([&] { scene.draw_clouds(); });
    std::printf("%-16s %10s  gen %.1f, ink sample %.1f, flight sample %.1f without clouds and %.1f with "
                "(march at 30 s alone %.1f)\n",
                "  passes", "-", gen, ink, ground, flight, march);
}

const bool registered = register_bench_extra("TriangleScene", bench_triangle_passes);

} // namespace
