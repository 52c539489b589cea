// Benchmark: load time and frame time of every built scene at chosen times,
// at 1280x720 and 640x360. Run from data/. Not a test: it prints figures.
//   bench                 both sizes, every scene
//   bench WxH [scene]     one size (one process per size: one GL context each)
#include "FrameChain.h"
#include "LoadingBar.h"
#include "RenderTargets.h"
#include "Timeline.h"
#include "gl_context.h"
#include "scene_runner.h"
#include "scenes.h"
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* scene_names[timeline_length - 1] = {
    "PreIntroScene", "IntroScene",   "CaveScene",     "TunnelScene",   "BubblesScene", "FrostScene",
    "Gemdrake2Scene", "RoomScene",   "GemdrakeScene", "SpaceScene",    "TriangleScene", "UnfoldingScene"};

double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

// The frame chain alone: samples that only clear, so what is measured is the
// accumulation, depth of field, bloom and composite.
class EmptyChainScene : public Scene, public RenderTargets, public SampleSource {
public:
    explicit EmptyChainScene(bool two) : two_layer(two) {}
    ~EmptyChainScene() override { release_targets(); }
    void load() override { shaders.load(*this, two_layer); }
    void start() override
    {
        if (started)
            return;
        started = true;
        create_textures_noise2d(*this, *this);
        if (two_layer)
            create_framebuffers_dof(*this, *this);
        else
            create_framebuffers_basic(*this, *this);
    }
    void render() override
    {
        ChainSettings settings;
        if (two_layer)
            render_two_layer(*this, *this, shaders, *this, settings);
        else
            render_one_layer(*this, *this, shaders, *this, settings);
    }
    void update() override {}
    void unload() override {}
    void draw_sample(float) override
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        glViewport(0, 0, window_width, window_height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

private:
    bool two_layer;
    ChainShaders shaders;
};

void bench_chain(bool two_layer)
{
    EmptyChainScene scene(two_layer);
    SceneRunner runner(scene, 0.0f);
    runner.load();
    runner.start();
    runner.render_at(0.0);
    const int frames = 10;
    double start = now_ms();
    for (int k = 1; k <= frames; ++k)
        runner.render_at(k / 60.0);
    std::printf("%-16s %10s  %7.1f (%s samples, empty)\n", two_layer ? "chain two-layer" : "chain one-layer", "-",
                (now_ms() - start) / frames, two_layer ? "1 + 7" : "7");
}

void bench_loading_bar(int width, int height)
{
    double t0 = now_ms();
    init_loading_bar(width, height);
    glFinish();
    double init_ms = now_ms() - t0;
    draw_loading_bar(0.0f, 0.5f);
    glFinish();
    const int frames = 10;
    double start = now_ms();
    for (int k = 0; k < frames; ++k) {
        draw_loading_bar(0.0f, k / (float)frames);
        glFinish();
    }
    std::printf("%-16s %10.1f  %7.1f (one redraw)\n", "loading screen", init_ms, (now_ms() - start) / frames);
}

int bench_size(int width, int height, const char* only)
{
    if (!open_gl_window(width, height))
        return 1;
    TimelineEntry timeline[timeline_length];
    build_timeline(timeline);
    std::printf("== %dx%d (%s)\n", width, height, (const char*)glGetString(GL_RENDERER));
    std::printf("%-16s %10s  %s\n", "scene", "load ms", "frame ms at scene time (s)");
    if (!only) {
        bench_loading_bar(width, height);
        bench_chain(false);
        bench_chain(true);
    }
    for (int i = 0; i + 1 < timeline_length && timeline[i].scene; ++i) {
        if (only && std::strcmp(only, scene_names[i]) != 0)
            continue;
        Scene* scene = timeline[i].scene;
        float duration = (timeline[i + 1].start_ms - timeline[i].start_ms) * 0.001f;
        float ahead = scene == tunnel_scene ? clock_ahead_seconds : 0.0f;
        SceneRunner runner(*scene, timeline[i].start_ms * 0.001f, ahead);

        double t0 = now_ms();
        runner.load();
        runner.start();
        glFinish();
        double load_ms = now_ms() - t0;

        std::string line;
        const float fractions[] = {0.02f, 0.25f, 0.5f, 0.75f, 0.95f};
        for (float f : fractions) {
            double t = duration * f;
            runner.render_at(t); // updates up to t, outside the timing
            const int frames = 4;
            double start = now_ms();
            for (int k = 1; k <= frames; ++k)
                runner.render_at(t + k / 60.0);
            double frame_ms = (now_ms() - start) / frames;
            char cell[64];
            std::snprintf(cell, sizeof cell, "%7.1f @%5.1f", frame_ms, t);
            line += cell;
        }
        std::printf("%-16s %10.1f  %s\n", scene_names[i], load_ms, line.c_str());
        std::fflush(stdout);
    }
    SDL_Quit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2) {
        int w = 0, h = 0;
        if (std::sscanf(argv[1], "%dx%d", &w, &h) != 2 || w < 4 || h < 4) {
            std::fprintf(stderr, "usage: bench [WIDTHxHEIGHT [SceneName]]\n");
            return 2;
        }
        return bench_size(w, h, argc >= 3 ? argv[2] : nullptr);
    }
    int rc = 0;
    for (const char* size : {"1280x720", "640x360"}) {
        std::string command = std::string("\"") + argv[0] + "\" " + size;
        rc |= std::system(command.c_str());
    }
    return rc != 0;
}
