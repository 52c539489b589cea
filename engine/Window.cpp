/*
 * Opens the SDL window with its GL context, recognises the events that end the show, and provides
 * a wait that still reacts to a quit.
 */
#include "Window.h"
#include <cstdlib>

SDL_Surface* open_gl_video_mode(int width, int height, bool fullscreen, int swap_control)
{
    // The attributes must be set before SDL_SetVideoMode, which creates the context from them.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, swap_control);
    Uint32 flags = SDL_HWSURFACE | SDL_OPENGL | SDL_DOUBLEBUF;
    if (fullscreen)
        flags |= SDL_FULLSCREEN;
    return SDL_SetVideoMode(width, height, 0, flags);
}

bool is_quit_event(const SDL_Event& event)
{
    return event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}

void loading_wait(uint32_t ms)
{
    const uint32_t begin = SDL_GetTicks();
    for (;;) {
        // SDL_PeepEvents does not gather new events itself, so without this call a quit would go
        // unnoticed during the wait.
        SDL_PumpEvents();
        SDL_Event event;
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0)
            std::exit(0);
        // Unsigned subtraction keeps the elapsed time right even if the tick counter wraps.
        const uint32_t elapsed = SDL_GetTicks() - begin;
        if (elapsed >= ms)
            return;
        // Sleeps 10 ms at most, so a quit is seen promptly, and less at the end to avoid
        // overshooting.
        SDL_Delay(ms - elapsed < 10 ? ms - elapsed : 10);
    }
}
