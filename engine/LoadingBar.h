// The loading screen: a line drawing over a stone background, revealed in the
// order of a built-in fill table while the scenes load.
#pragma once
#include <cstdint>

constexpr int loading_table_size = 664;

// Loads the textures and the shader; window size in pixels.
void init_loading_bar(int window_width, int window_height);
// Redraws for 700 ms (fade_out), 1000 ms (fade_in) or 150 ms (a step).
// Escape or a quit event ends the program at once with code 0.
void show_loading_bar(int step, int steps, bool fade_out, bool fade_in);
// One redraw into the window's back buffer.
void draw_loading_bar(float fade, float time);
// Deletes the drawing and the fill table (the background stays).
void release_loading_bar_textures();

// The uniforms of one redraw, e ms into the call.
struct LoadingBarUniforms {
    float fade;
    float time;
};
LoadingBarUniforms loading_bar_uniforms(int step, int steps, bool fade_out, bool fade_in, uint32_t elapsed_ms);
uint32_t loading_bar_duration_ms(bool fade_out, bool fade_in);

// The built-in table (rank, or 65535 for never), bottom row first.
const uint16_t* loading_bar_table();
