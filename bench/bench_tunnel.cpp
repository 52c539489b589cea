// The tunnel's passes one by one, after its frame times: a sample of each
// layer in the flight and in a burn-up, the cloud volume and the arc pattern.
#include "TunnelScene.h"
#include "bench.h"
#include "gl.h"
#include <cstdio>

namespace {

void bench_tunnel_passes(int, int)
{
    TunnelScene& s = *static_cast<TunnelScene*>(tunnel_scene);
    if (!s.started)
        return;
    auto sample = [&](float t, bool background) {
        s.time = t;
        s.schedule();
        s.set_background_pass(background);
        return bench_sample_ms(s, t);
    };
    // 15.4 s: the glass close to the camera, its heaviest.
    const double flight_bg = sample(15.4f, true), flight_fg = sample(15.4f, false);
    const double burn_bg = sample(12.5f, true), burn_fg = sample(12.5f, false);
    const double clouds = bench_pass_ms([&] { s.generate_clouds(12.5f - s.burn_start_time); });
    const double arcs = bench_pass_ms([&] { s.draw_arc_pattern(12.5f - s.burn_start_time); });
    std::printf("%-16s %10s  samples: flight %.1f background, %.1f foreground; burning %.1f, %.1f "
                "(with the arc pattern); cloud volume %.1f; arc pattern %.1f (ms)\n",
                "  tunnel passes", "-", flight_bg, flight_fg, burn_bg, burn_fg, clouds, arcs);
}

const bool registered = register_bench_extra("TunnelScene", bench_tunnel_passes);

} // namespace
