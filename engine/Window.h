// The show's window and GL context through SDL 1.2.
#pragma once
#include <SDL.h>

// Requests 8-bit RGBA, 24-bit depth, double buffering and the swap control,
// then sets the video mode; null when SDL refuses.
SDL_Surface* open_gl_video_mode(int width, int height, bool fullscreen, int swap_control);
