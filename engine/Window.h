// The show's window and GL context through SDL 1.2.
#pragma once
#include <SDL.h>

// Requests 8-bit RGBA, 24-bit depth, double buffering and the swap control,
// then sets the video mode; null when SDL refuses.
SDL_Surface* open_gl_video_mode(int width, int height, bool fullscreen, int swap_control);

// Escape, or termination (SIGTERM, SIGINT or the window's close button, which
// SDL delivers as its quit event).
bool is_quit_event(const SDL_Event& event);

// Waits ms milliseconds; a quit event arriving meanwhile ends the program at
// once with code 0, as Escape does on the loading screen. Keys stay queued.
void loading_wait(uint32_t ms);
