// The running order and the per-frame decisions of the show: which scene is
// current, how many fixed updates run, and the times written into the scene.
// No SDL, GL or audio here, so the edge cases can be driven by a test.
#pragma once
#include "Scene.h"
#include <cstdint>

struct TimelineEntry {
    Scene* scene;
    uint32_t start_ms;
};

constexpr int timeline_length = 13;
constexpr uint32_t update_step_ms = 10;
// The tunnel scene's clock runs this far ahead of its entry.
constexpr float clock_ahead_seconds = 5.0f;

// minutes * 60000 + seconds * 1000 + frames * 41.
constexpr uint32_t time_code(uint32_t minutes, uint32_t seconds, uint32_t frames)
{
    return minutes * 60000 + seconds * 1000 + frames * 41;
}

// The show's thirteen entries from the scene pointers; null marks the end.
void build_timeline(TimelineEntry timeline[timeline_length]);

// Where the show ends: the start of the first entry without a scene.
uint32_t show_end_ms(const TimelineEntry timeline[timeline_length]);

// Whole milliseconds of a playback position; negative or undefined is 0.
uint32_t position_to_ms(double seconds);

class FrameLoop {
public:
    enum class Step { Render, NoScene, End };

    // clock_ahead_scene (may be null) reads its start 5 s early and its time 5 s ahead.
    FrameLoop(const TimelineEntry* timeline, Scene* clock_ahead_scene);

    // The loading phase for one entry: window size and start_time, then load.
    void load_entry(const TimelineEntry& entry, uint32_t width, uint32_t height) const;

    // Where Space seeks: the start of the next entry not yet started.
    uint32_t space_target_ms() const { return next_entry->start_ms; }

    // One frame from the music position in ms: due switches, then (unless the
    // end mark came due or quit was requested) the fixed updates and the times.
    Step frame(uint32_t ms, bool quit_requested);

    Scene* current() const { return current_scene; }
    uint32_t update_clock() const { return update_clock_ms; }
    uint32_t switch_time() const { return switch_ms; }

private:
    const TimelineEntry* next_entry;
    Scene* clock_ahead_scene;
    Scene* current_scene = nullptr;
    uint32_t switch_ms = 0;
    uint32_t update_clock_ms = 0;
};
