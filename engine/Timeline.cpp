/*
 * Turns the music position into scene switches, fixed updates and scene clocks. The scenes of the
 * table are first prepared through load_entry; frame then advances next_entry as the position
 * passes the start times. The update clock and music_time count from the start of the music, while
 * time and frame_num count from the last switch.
 */
#include "Timeline.h"
#include "scenes.h"
#include <cmath>

void build_timeline(TimelineEntry timeline[timeline_length])
{
    // The null scene is the end mark.
    const TimelineEntry entries[timeline_length] = {
        {pre_intro_scene, 0},
        {intro_scene, 79943},
        {cave_scene, 91574},
        {tunnel_scene, 96574},
        {bubbles_scene, 138082},
        {frost_scene, 161369},
        {gemdrake2_scene, 173000},
        {room_scene, 196287},
        {gemdrake_scene, 234123},
        {space_scene, 280656},
        {triangle_scene, 315574},
        {unfolding_scene, 350451},
        {nullptr, 383686},
    };
    for (int i = 0; i < timeline_length; ++i)
        timeline[i] = entries[i];
}

uint32_t show_end_ms(const TimelineEntry timeline[timeline_length])
{
    int i = 0;
    // The bound makes the last entry the answer when no null scene comes earlier.
    while (i < timeline_length - 1 && timeline[i].scene)
        ++i;
    return timeline[i].start_ms;
}

uint32_t position_to_ms(double seconds)
{
    // The negated test also catches NaN, which fails the comparison. The cast below truncates:
    // 1.2345 s gives 1234.
    if (!(seconds > 0.0))
        return 0;
    return (uint32_t)(seconds * 1000.0);
}

FrameLoop::FrameLoop(const TimelineEntry* timeline, Scene* ahead_scene)
    : next_entry(timeline), clock_ahead_scene(ahead_scene)
{
}

void FrameLoop::load_entry(const TimelineEntry& entry, uint32_t width, uint32_t height) const
{
    Scene* scene = entry.scene;
    scene->window_width = width;
    scene->window_height = height;
    scene->start_time = (float)(entry.start_ms * 0.001);
    // With the tunnel entry at 96574 ms, load sees 91.574 and start_time then returns to 96.574;
    // frame subtracts the 5 s again before start.
    if (scene == clock_ahead_scene) {
        scene->start_time -= clock_ahead_seconds;
        scene->load();
        scene->start_time += clock_ahead_seconds;
    } else {
        scene->load();
    }
}

FrameLoop::Step FrameLoop::frame(uint32_t ms, bool quit_requested)
{
    bool switched = false;
    // A seek may pass several starts at once: a skipped scene is still started, then deleted when
    // its successor takes over, so the loop owns what it has started.
    while (ms >= next_entry->start_ms) {
        Scene* scene = next_entry->scene;
        if (!scene)
            return Step::End;
        delete current_scene;
        if (scene == clock_ahead_scene)
            scene->start_time -= clock_ahead_seconds;
        scene->start();
        current_scene = scene;
        ++next_entry;
        switched = true;
    }
    // The origin is the position of the frame that made the switch, not the entry's start, so time
    // begins at 0, or at 5 for the clock-ahead scene.
    if (switched)
        switch_ms = ms;
    if (quit_requested)
        return Step::End;
    if (!current_scene)
        return Step::NoScene;

    // From a clock of 0, ms = 25 runs three updates and leaves the clock at 30, so a frame at 30
    // runs none. After a forward seek the current scene gets the updates of the whole skipped
    // span.
    while (update_clock_ms < ms) {
        current_scene->update();
        update_clock_ms += update_step_ms;
    }
    current_scene->music_time = (float)(ms * 0.001);
    current_scene->time = (float)((ms - switch_ms) * 0.001);
    if (current_scene == clock_ahead_scene)
        current_scene->time += clock_ahead_seconds;
    current_scene->frame_num = (ms - switch_ms) / 10;
    return Step::Render;
}
