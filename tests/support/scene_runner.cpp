/*
 * Steps a scene through its updates on a counted millisecond clock instead of real time. A scene
 * is loaded, then started, then rendered at times that do not fall, since the update clock carries
 * over from one render to the next. Timeline entries become named records, from which a loaded set
 * makes one runner per built scene.
 */
#include "scene_runner.h"
#include "gl_context.h"
#include "scenes.h"
#include <SDL.h>
#include <chrono>
#include <cstring>

SceneRunner::SceneRunner(Scene& s, float start_s, float ahead_s)
    : scene(s), start_time_s(start_s), clock_ahead_s(ahead_s)
{
}

void SceneRunner::load()
{
    scene.window_width = gl_window_width();
    scene.window_height = gl_window_height();
    // The scene loads with its start time moved back by the clock's lead; the plain start time is
    // put back afterwards, while start() leaves the moved one in place.
    scene.start_time = start_time_s - clock_ahead_s;
    scene.load();
    scene.start_time = start_time_s;
}

void SceneRunner::start()
{
    scene.window_width = gl_window_width();
    scene.window_height = gl_window_height();
    scene.start_time = start_time_s - clock_ahead_s;
    scene.start();
}

void SceneRunner::render_at(double t_seconds)
{
    uint32_t ms = (uint32_t)(t_seconds * 1000.0);
    // For 25 ms from a fresh runner this updates at 0, 10 and 20, leaving the clock at 30; a
    // render at 30 ms then adds none.
    while (update_clock_ms < ms) {
        scene.update();
        update_clock_ms += 10;
        ++updates;
    }
    scene.music_time = (float)((start_time_s * 1000.0 + ms) * 0.001);
    scene.time = (float)(ms * 0.001) + clock_ahead_s;
    scene.frame_num = ms / 10;
    scene.render();
    glFinish();
}

std::vector<uint8_t> SceneRunner::frame() const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return read_pixels(0, 0, gl_window_width(), gl_window_height());
}

std::vector<TimelineScene> timeline_scenes(const TimelineEntry* timeline)
{
    static const char* const names[timeline_length - 1] = {
        "PreIntroScene",  "IntroScene", "CaveScene",     "TunnelScene", "BubblesScene",  "FrostScene",
        "Gemdrake2Scene", "RoomScene",  "GemdrakeScene", "SpaceScene",  "TriangleScene", "UnfoldingScene"};
    TimelineEntry show[timeline_length];
    if (!timeline) {
        build_timeline(show);
        timeline = show;
    }
    std::vector<TimelineScene> scenes;
    for (int i = 0; i + 1 < timeline_length; ++i) {
        const TimelineEntry& e = timeline[i];
        Scene* scene = e.scene;
        // The null test keeps an unbuilt entry from matching a tunnel_scene that is itself null.
        float ahead = scene && scene == tunnel_scene ? clock_ahead_seconds : 0.0f;
        scenes.push_back({scene, names[i], e.start_ms * 0.001f, (timeline[i + 1].start_ms - e.start_ms) * 0.001f,
                          ahead});
    }
    return scenes;
}

const TimelineScene* find_timeline_scene(const std::vector<TimelineScene>& scenes, const char* name)
{
    // The result points into the caller's vector, so it must not outlive or be kept across a
    // change of it.
    for (const TimelineScene& s : scenes)
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

std::vector<TimelineScene> timeline_scenes_named(std::initializer_list<const char*> names)
{
    std::vector<TimelineScene> out;
    // A name given twice adds its entry twice; an unknown one adds nothing.
    for (const TimelineScene& s : timeline_scenes())
        for (const char* name : names)
            if (std::strcmp(s.name, name) == 0)
                out.push_back(s);
    return out;
}

LoadedScenes::LoadedScenes(const std::vector<TimelineScene>& scenes)
{
    using clock = std::chrono::steady_clock;
    for (const TimelineScene& s : scenes) {
        if (!s.scene)
            continue;
        // The three vectors grow together, so one index serves them all.
        loaded.push_back(s);
        runners.push_back(std::make_unique<SceneRunner>(*s.scene, s.start_s, s.clock_ahead_s));
        auto t0 = clock::now();
        runners.back()->load();
        glFinish();
        load_times.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
}

SceneRunner* LoadedScenes::runner(const char* name)
{
    for (size_t i = 0; i < loaded.size(); ++i)
        if (std::strcmp(loaded[i].name, name) == 0)
            return runners[i].get();
    return nullptr;
}

SceneRunner* LoadedScenes::runner(const Scene* scene)
{
    for (size_t i = 0; i < loaded.size(); ++i)
        if (loaded[i].scene == scene)
            return runners[i].get();
    return nullptr;
}
