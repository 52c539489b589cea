// Benchmark: load and frame times of every built scene at chosen times, at
// 1280x720 and 640x360, and frames written on demand. Run from data/. Not a
// test: it prints figures.
//   bench                              both sizes, every scene
//   bench WxH [Scene]                  one size (one process per size: one GL context each)
//   bench WxH Scene --frames DIR T...  the scene's frames at scene times T as PNGs in DIR
//   bench --show-scenes                the scenes the show reaches: name, start and end in ms
//   bench --child NAME WxH             a registered measurement in a process of its own
//   bench synth                        the synthesizer's line alone (it needs no window)
// Every built scene is loaded, in timeline order, before any starts, as the
// show does; unbuilt entries are skipped.
#include "bench.h"
#include "FrameChain.h"
#include "LoadingBar.h"
#include "Log.h"
#include "RenderTargets.h"
#include "Timeline.h"
#include "gl_context.h"
#include "scene_runner.h"
#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Extra {
    const char* scene_name;
    BenchExtra run;
};

struct Child {
    const char* name;
    BenchChild run;
};

struct Line {
    const char* name;
    BenchLine run;
};

// The extras, the children and the lines, registered by the bench files'
// initialisers.
template <typename Entry>
std::vector<Entry>& registered()
{
    static std::vector<Entry> list;
    return list;
}

int run_child(const char* name, int width, int height)
{
    for (const Child& child : registered<Child>())
        if (std::strcmp(child.name, name) == 0) {
            if (!open_gl_window(width, height))
                return 1;
            int rc = child.run(width, height);
            std::fflush(stdout);
            SDL_Quit();
            return rc;
        }
    std::fprintf(stderr, "bench: no child named '%s'\n", name);
    return 2;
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
    double start = bench_now_ms();
    for (int k = 1; k <= frames; ++k)
        runner.render_at(k / 60.0);
    std::printf("%-16s %10s  %7.1f (%s samples, empty)\n", two_layer ? "chain two-layer" : "chain one-layer", "-",
                (bench_now_ms() - start) / frames, two_layer ? "1 + 7" : "7");
}

void bench_loading_bar(int width, int height)
{
    double t0 = bench_now_ms();
    init_loading_bar(width, height);
    glFinish();
    double init_ms = bench_now_ms() - t0;
    draw_loading_bar(0.0f, 0.5f);
    glFinish();
    const int frames = 10;
    double start = bench_now_ms();
    for (int k = 0; k < frames; ++k) {
        draw_loading_bar(0.0f, k / (float)frames);
        glFinish();
    }
    std::printf("%-16s %10.1f  %7.1f (one redraw)\n", "loading screen", init_ms, (bench_now_ms() - start) / frames);
}

// Start plus frames at five points of the scene; the line's load figure is
// the load (done with all the others beforehand) plus the start.
void bench_scene(const TimelineScene& entry, SceneRunner& runner, double load_ms, int width, int height)
{
    double t0 = bench_now_ms();
    runner.start();
    glFinish();
    double start_ms = bench_now_ms() - t0;

    std::string line;
    const float fractions[] = {0.02f, 0.25f, 0.5f, 0.75f, 0.95f};
    for (float f : fractions) {
        double t = entry.duration_s * f;
        double frame_ms = bench_frame_ms(runner, t);
        char cell[64];
        std::snprintf(cell, sizeof cell, "%7.1f @%5.1f", frame_ms, t);
        line += cell;
    }
    std::printf("%-16s %10.1f  %s\n", entry.name, load_ms + start_ms, line.c_str());
    std::fflush(stdout);
    for (const Extra& extra : registered<Extra>())
        if (std::strcmp(extra.scene_name, entry.name) == 0) {
            extra.run(width, height);
            std::fflush(stdout);
        }
}

int bench_size(int width, int height, const char* only)
{
    const std::vector<TimelineScene> scenes = timeline_scenes();
    if (only && !find_timeline_scene(scenes, only)) {
        std::fprintf(stderr, "bench: no scene named '%s'\n", only);
        return 2;
    }
    if (!open_gl_window(width, height))
        return 1;
    std::printf("== %dx%d (%s)\n", width, height, (const char*)glGetString(GL_RENDERER));
    std::printf("%-16s %10s  %s\n", "scene", "load ms", "frame ms at scene time (s)");
    if (!only) {
        bench_loading_bar(width, height);
        bench_chain(false);
        bench_chain(true);
    }
    LoadedScenes loaded(scenes);
    for (size_t i = 0; i < loaded.entries().size(); ++i) {
        const TimelineScene& entry = loaded.entries()[i];
        if (only && std::strcmp(only, entry.name) != 0)
            continue;
        bench_scene(entry, *loaded.runner(entry.scene), loaded.load_ms()[i], width, height);
    }
    if (only && !loaded.runner(only))
        std::printf("%-16s not built\n", only);
    SDL_Quit();
    return 0;
}

// The named scene at each time, as DIR/<Scene>_<time>.png.
int write_frames(int width, int height, const char* name, const char* dir, const std::vector<double>& times)
{
    const std::vector<TimelineScene> scenes = timeline_scenes();
    const TimelineScene* entry = find_timeline_scene(scenes, name);
    if (!entry) {
        std::fprintf(stderr, "bench: no scene named '%s'\n", name);
        return 2;
    }
    if (!entry->scene) {
        std::fprintf(stderr, "bench: %s is not built\n", name);
        return 2;
    }
    // What the show can draw: from the switch to the next entry's start.
    const double span_s = std::lround(entry->duration_s * 1000.0) / 1000.0;
    for (double t : times)
        if (t < 0 || t > span_s) {
            std::fprintf(stderr, "bench: %g s is outside %s, which spans 0 to %g s\n", t, name, span_s);
            return 2;
        }
    if (!open_gl_window(width, height))
        return 1;
    LoadedScenes loaded(scenes);
    SceneRunner& runner = *loaded.runner(name);
    runner.start();
    for (double t : times) {
        runner.render_at(t);
        char path[4096];
        std::snprintf(path, sizeof path, "%s/%s_%07.3f.png", dir, name, t);
        if (!write_png(path, runner.frame(), width, height)) {
            std::fprintf(stderr, "bench: cannot write '%s'\n", path);
            return 1;
        }
        std::printf("%s\n", path);
        std::fflush(stdout);
    }
    SDL_Quit();
    return 0;
}

// What the show plays: the entries up to the first unbuilt one.
int show_scenes()
{
    for (const TimelineScene& s : timeline_scenes()) {
        if (!s.scene)
            break;
        std::printf("%s %.0f %.0f\n", s.name, s.start_s * 1000.0, (s.start_s + s.duration_s) * 1000.0);
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: bench [WIDTHxHEIGHT [SceneName [--frames DIR TIME...]]]\n"
                         "       bench --show-scenes\n"
                         "       bench --child NAME WIDTHxHEIGHT\n");
    for (const Line& line : registered<Line>())
        std::fprintf(stderr, "       bench %s\n", line.name);
    return 2;
}

bool parse_size(const char* text, int& w, int& h)
{
    char rest = 0;
    return std::sscanf(text, "%dx%d%c", &w, &h, &rest) == 2 && w >= 4 && h >= 4;
}

} // namespace

double bench_now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

double bench_frame_ms(SceneRunner& runner, double t)
{
    runner.render_at(t);
    const int frames = 4;
    double start = bench_now_ms();
    for (int k = 1; k <= frames; ++k)
        runner.render_at(t + k / 60.0);
    return (bench_now_ms() - start) / frames;
}

bool register_bench_extra(const char* scene_name, BenchExtra run)
{
    registered<Extra>().push_back({scene_name, run});
    return true;
}

bool register_bench_child(const char* name, BenchChild run)
{
    registered<Child>().push_back({name, run});
    return true;
}

bool register_bench_line(const char* name, BenchLine run)
{
    registered<Line>().push_back({name, run});
    return true;
}

int run_bench_child(const char* name, int width, int height, const char* environment)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    std::fflush(stdout);
    const std::string command = std::string(environment) + " \"" + self + "\" --child " + name + " " +
                                std::to_string(width) + "x" + std::to_string(height);
    return std::system(command.c_str());
}

int main(int argc, char** argv)
{
    // No log is open here: a GL error is named on stderr.
    set_gl_errors_on_stderr(true);
    if (argc == 2 && std::strcmp(argv[1], "--show-scenes") == 0)
        return show_scenes();
    for (const Line& line : registered<Line>())
        if (argc == 2 && std::strcmp(argv[1], line.name) == 0) {
            line.run();
            return 0;
        }
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        int w = 0, h = 0;
        if (argc != 4 || !parse_size(argv[3], w, h))
            return usage();
        return run_child(argv[2], w, h);
    }
    if (argc >= 2) {
        int w = 0, h = 0;
        if (!parse_size(argv[1], w, h))
            return usage();
        if (argc >= 4 && std::strcmp(argv[3], "--frames") == 0) {
            if (argc < 6)
                return usage();
            std::vector<double> times;
            for (int i = 5; i < argc; ++i) {
                char* end = nullptr;
                double t = std::strtod(argv[i], &end);
                if (end == argv[i] || *end || std::isnan(t)) {
                    std::fprintf(stderr, "bench: '%s' is not a scene time in seconds\n", argv[i]);
                    return 2;
                }
                times.push_back(t);
            }
            return write_frames(w, h, argv[2], argv[4], times);
        }
        if (argc > 3)
            return usage();
        return bench_size(w, h, argc >= 3 ? argv[2] : nullptr);
    }
    int rc = 0;
    for (const char* size : {"1280x720", "640x360"}) {
        std::string command = std::string("\"") + argv[0] + "\" " + size;
        rc |= std::system(command.c_str());
    }
    if (!registered<Line>().empty())
        std::printf("== no window\n");
    for (const Line& line : registered<Line>()) {
        line.run();
        std::fflush(stdout);
    }
    return rc != 0;
}
