// Program entry: window and GL set-up, the loading screen, the music and the
// frame loop over the timeline.
#include "LoadingBar.h"
#include "Log.h"
#include "MusicClock.h"
#include "Scene.h"
#include "Timeline.h"
#include "Window.h"
#include "audio.h"
#include "gl.h"
#include "scenes.h"
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Defaults, replaced first by the command line and then by the size of the surface SDL returns.
int window_width = 1280;
int window_height = 720;
int fullscreen = 0;

// Quarter-size render targets need at least 4 pixels a side.
constexpr int min_window_side = 4;
constexpr int max_window_side = 16384;

// Accepts a decimal number that fills the whole string and lies within the limits; out keeps its
// value on failure. "640" passes, while "640x" fails because end stops at the x, and an empty
// string fails because end does not move.
bool parse_size(const char* text, int& out)
{
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end != 0 || value < min_window_side || value > max_window_side)
        return false;
    out = (int)value;
    return true;
}

// Keys are dropped; a quit event still ends the program, as on the loading
// screen.
void discard_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            std::exit(0);
    }
}

// A start-up failure: its line to the log, and to stderr with the reason.
int startup_failure(const char* line, const char* reason)
{
    write_log("%s\n", line);
    // The reason may be null or empty, and is then left out along with its brackets.
    if (reason && *reason)
        std::fprintf(stderr, "%s (%s)\n", line, reason);
    else
        std::fprintf(stderr, "%s\n", line);
    return -1;
}

// Music that plays silent or stops before the show's end is named; the show
// plays it as it is.
void report_music_faults(const char* path, AudioStream stream, uint32_t end_ms)
{
    if (audio_channel_intact_frames(stream) == 0)
        report_error("Music file '%s': no frame decodes (every frame fails its CRC check); the show plays silent.\n",
                     path);
    // Length in bytes is converted to seconds and then to whole milliseconds, the unit of the
    // timeline, so that the two ends can be compared.
    const uint32_t length_ms = position_to_ms(audio_channel_bytes2seconds(stream, audio_channel_get_length(stream)));
    if (length_ms < end_ms)
        report_error("Music file '%s' lasts %u ms, shorter than the show's end at %u ms; the show ends with it.\n",
                     path, length_ms, end_ms);
}

} // namespace

// Set-up runs in a fixed order: arguments, log, SDL, window, GLEW, scene loading, music. Scenes
// load after the GL context exists, and playback starts last, because its position is the clock
// that the frame loop follows.
int main(int argc, char** argv)
{
    // A bad size is just remembered here, as the log is not open yet. If both are bad, the height
    // is the one reported.
    const char* bad_argument = nullptr;
    if (argc > 1 && !parse_size(argv[1], window_width))
        bad_argument = argv[1];
    if (argc > 2 && !parse_size(argv[2], window_height))
        bad_argument = argv[2];
    if (argc > 3)
        fullscreen = std::atoi(argv[3]);

    open_log();
    if (bad_argument) {
        report_error("Window size '%s' is not a whole number from %d to %d.\n", bad_argument, min_window_side,
                     max_window_side);
        close_log();
        return -1;
    }

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0)
        return startup_failure("SDL_Init failed.", SDL_GetError());
    SDL_WM_SetCaption("", nullptr);
    SDL_Surface* surface = open_gl_video_mode(window_width, window_height, fullscreen != 0, 1);
    if (!surface) {
        int result = startup_failure("SDL_SetVideoMode failed.", SDL_GetError());
        SDL_Quit();
        return result;
    }
    // SDL may grant another size than requested; the loading bar and the scenes must use the real
    // one.
    window_width = surface->w;
    window_height = surface->h;
    SDL_ShowCursor(SDL_DISABLE);

    // Makes GLEW fetch entry points even when the driver does not list their extensions; it must
    // be set before glewInit.
    glewExperimental = GL_TRUE;
    GLenum glew_result = glewInit();
    if (glew_result != GLEW_OK)
        return startup_failure("OpenGL init failed.", (const char*)glewGetErrorString(glew_result));
    if (!GLEW_VERSION_3_0)
        return startup_failure("OpenGL 3.0 is not supported.", (const char*)glGetString(GL_VERSION));

    CHECK_GL_ERROR();
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* vendor = (const char*)glGetString(GL_VENDOR);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    CHECK_GL_ERROR();
    write_log("GL_VERSION = '%s'\n", version);
    write_log("GL_VENDOR = '%s'\n", vendor);
    write_log("GL_RENDERER = '%s'\n", renderer);
    write_log("GL_EXTENSIONS = '%s'\n", extensions);

    TimelineEntry timeline[timeline_length];
    build_timeline(timeline);
    // The loop keeps a pointer into timeline, so the array has to outlive it. The tunnel scene is
    // the one whose clock runs ahead.
    FrameLoop loop(timeline, tunnel_scene);

    init_loading_bar(window_width, window_height);
    loading_wait(3000);
    // Shows 70 black frames, about 1.2 s at 60 Hz when swaps wait for the display, and empties the
    // event queue meanwhile so that keys pressed during loading_wait are dropped.
    for (int i = 0; i < 70; ++i) {
        discard_events();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapBuffers();
    }
    show_loading_bar(0, 0, false, true);

    // Loads the twelve scenes up to the null end mark, moving the bar after each with steps 0 to
    // 11; step 12 follows once the music is open.
    for (int i = 0; timeline[i].scene; ++i) {
        loop.load_entry(timeline[i], window_width, window_height);
        show_loading_bar(i, 15, false, false);
    }

    audio_init(-1, 44100, 0);
    const char* music_file = "music/morvadel_-_kestromel.ac3";
    AudioStream audio_stream = audio_ac3_stream_create_file(music_file, 0, 0, audio_flag_prescan);
    if (audio_stream == 0)
        report_error("Could not open music file '%s': %s.\n", music_file, audio_error());
    demo_assert(audio_stream != 0);
    report_music_faults(music_file, audio_stream, show_end_ms(timeline));

    // Drops keys pressed while loading, so a stray Escape or Space does not act on the first
    // frame.
    discard_events();
    show_loading_bar(12, 15, false, false);
    // Starts the first scene while the loading screen is still up. Its entry begins at 0, so the
    // loop's first frame calls start on it again; start must therefore tolerate a second call.
    if (Scene* first = timeline[0].scene) {
        first->window_width = window_width;
        first->window_height = window_height;
        first->start();
    }
    loading_wait(1000);
    show_loading_bar(0, 0, true, false);
    release_loading_bar_textures();
    // Returns to the window's framebuffer, since loading or starting a scene may have left another
    // one bound, and clears the loading screen away.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    audio_channel_play(audio_stream, true);
    audio_channel_set_attribute(audio_stream, audio_attrib_volume, 0.8f);
    audio_channel_set_position(audio_stream, audio_channel_seconds2bytes(audio_stream, 0.0), 0);

    char caption_buffer[256];
    for (;;) {
        uint32_t frame_start = SDL_GetTicks();
        bool quit_requested = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // This test comes after the poll, so one more event is taken from the queue before the
            // loop stops.
            if (quit_requested)
                break; // the event read after Escape is dropped
            // Space just moves the music; the switch follows when frame sees the new position. The
            // target changes only in frame, so two presses within one pass seek to the same place.
            if (is_quit_event(event))
                quit_requested = true;
            else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_SPACE)
                seek_music(audio_stream, loop.space_target_ms());
        }

        double seconds = music_seconds(audio_stream);
        // The end of the music ends the show even if the timeline's end mark has not been reached.
        if (audio_channel_is_active(audio_stream) != audio_active_playing)
            break;
        // Quit goes through frame rather than leaving at once, so scene switches already due are
        // still carried out before it returns End.
        FrameLoop::Step step = loop.frame(position_to_ms(seconds), quit_requested);
        if (step == FrameLoop::Step::End)
            break;
        // With NoScene there is no current scene to render, yet the buffers are still swapped.
        if (step == FrameLoop::Step::Render)
            loop.current()->render();
        SDL_GL_SwapBuffers();

        SDL_WM_SetCaption("", nullptr);
        // The caption shows the milliseconds this pass took, including events, updates, rendering
        // and any wait in the buffer swap.
        std::snprintf(caption_buffer, sizeof caption_buffer, "%d", (int)(SDL_GetTicks() - frame_start));
        SDL_WM_SetCaption(caption_buffer, nullptr);
    }

    close_log();
    audio_free();
    SDL_Quit();
    return 0;
}
