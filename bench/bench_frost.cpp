// The frost scene's passes one by one, after its frame times: both layers'
// samples with the tower half out, each drawing step of a foreground sample,
// and one 10 ms update (the crawlers and the bolts' growth).
#include "FrostScene.h"
#include "bench.h"
#include "scenes.h"
#include <cstdio>

namespace {

void bench_frost_passes(int, int)
{
    FrostScene& s = *static_cast<FrostScene*>(frost_scene);
    if (!s.started)
        return;
    const float t = 8.7f;
    auto sample = [&](bool background) {
        s.set_background_pass(background);
        return bench_sample_ms(s, t);
    };
    const double background = sample(true), foreground = sample(false);
    // The sample's state and uniforms, then each step on its own.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffers[6]);
    s.draw_sample(t);
    const Mat4 view = frost_view(t);
    const double lightning = bench_pass_ms([&] { s.draw_lightning(t); });
    const double slabs = bench_pass_ms([&] { s.draw_slabs(view, t); });
    const double trails = bench_pass_ms([&] { s.draw_frost(view, t); });
    const double tower = bench_pass_ms([&] { s.draw_tower(t - frost_opening_time); });
    glDepthMask(GL_TRUE);
    const double step = bench_pass_ms([&] { s.update(); });
    std::printf("%-16s %10s  samples at %.1f s: background %.1f, foreground %.1f; foreground steps: lightning "
                "%.1f, slabs %.1f, trails %.1f, tower %.1f; one update %.2f (ms)\n",
                "  frost passes", "-", t, background, foreground, lightning, slabs, trails, tower, step);
}

const bool registered = register_bench_extra("FrostScene", bench_frost_passes);

} // namespace
