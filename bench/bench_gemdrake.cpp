// The descent scene's samples one by one, with the scene loaded and started
// by its benchmark line: a background sample and a foreground sample (the
// instances and labels, with the shattering logo early on).
#include "GemdrakeScene.h"
#include "bench.h"
#include <cstdio>

namespace {

void bench_gemdrake_passes(int, int)
{
    GemdrakeScene& scene = *static_cast<GemdrakeScene*>(gemdrake_scene);
    auto sample = [&](bool background, float t) {
        scene.set_background_pass(background);
        return bench_sample_ms(scene, t);
    };
    const double back = sample(true, 25.0f);
    const double logo = sample(false, 3.0f);
    const double front = sample(false, 25.0f);
    std::printf("%-16s %10s  background sample %.1f, foreground sample %.1f with the logo (3 s) and %.1f "
                "without (25 s)\n",
                "  samples", "-", back, logo, front);
}

const bool registered = register_bench_extra("GemdrakeScene", bench_gemdrake_passes);

} // namespace
