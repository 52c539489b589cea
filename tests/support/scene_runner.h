// Runs one scene without the music: load and start at the window size, updates
// in 10 ms steps up to a chosen time, render, read the frame back.
#pragma once
#include "Scene.h"
#include <cstdint>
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

private:
    Scene& scene;
    float start_time_s;
    float clock_ahead_s;
    uint32_t update_clock_ms = 0;
    uint32_t updates = 0;
};
