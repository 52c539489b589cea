// Runs scenes without the music: load and start at the window size, updates
// in 10 ms steps up to a chosen time, render, read the frame back.
#pragma once
#include "Scene.h"
#include "Timeline.h"
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class SceneRunner {
public:
    // The window (open_gl_window) must exist; the scene uses its size.
    SceneRunner(Scene& scene, float start_time_s, float clock_ahead_s = 0.0f);
    void load();   // window size and start_time written first
    void start();
    // Updates until the scene clock reaches t seconds since its switch
    // (never backwards), then writes time, music_time, frame_num and renders.
    void render_at(double t_seconds);
    // The window's pixels after the last render (RGBA, bottom row first).
    std::vector<uint8_t> frame() const;
    uint32_t updates_run() const { return updates; }
    Scene& current() const { return scene; }

private:
    Scene& scene;
    float start_time_s;
    float clock_ahead_s;
    uint32_t update_clock_ms = 0;
    uint32_t updates = 0;
};

// One scene entry of a timeline (the end mark left out).
struct TimelineScene {
    Scene* scene;       // null while the scene is not built
    const char* name;   // the scene's class name
    float start_s;      // the entry's start
    float duration_s;   // up to the next entry's start
    float clock_ahead_s;
};

// The entries of a timeline (the show's when null), unbuilt ones included.
std::vector<TimelineScene> timeline_scenes(const TimelineEntry* timeline = nullptr);
// The entry of that class name, or null.
const TimelineScene* find_timeline_scene(const std::vector<TimelineScene>& scenes, const char* name);
// The show's entries of those class names, in timeline order.
std::vector<TimelineScene> timeline_scenes_named(std::initializer_list<const char*> names);

// A loaded set of scenes: each built entry gets a runner and is loaded, in
// timeline order and before any is started, as the show loads them; null
// entries are skipped (unlike the show, whose first null ends it).
class LoadedScenes {
public:
    explicit LoadedScenes(const std::vector<TimelineScene>& scenes);
    // The runner of a loaded entry, null when it is not among them.
    SceneRunner* runner(const char* name);
    SceneRunner* runner(const Scene* scene);
    const std::vector<TimelineScene>& entries() const { return loaded; }
    // Milliseconds each load took, in the order of entries().
    const std::vector<double>& load_ms() const { return load_times; }

private:
    std::vector<TimelineScene> loaded;
    std::vector<std::unique_ptr<SceneRunner>> runners;
    std::vector<double> load_times;
};
