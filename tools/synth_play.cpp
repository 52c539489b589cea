// The synthesizer's song: played through the audio output, or with
// --wav FILE rendered to a 44100 Hz 16-bit stereo WAV file (no audio device
// needed). Either runs until a second after the last note has died away.
#include "Log.h"
#include "Synth.h"
#include "wav_file.h"
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int render(const char* path)
{
    // Fail before the long render, not after it.
    FILE* probe = std::fopen(path, "wb");
    if (!probe) {
        report_error("Could not write WAV file '%s': %s.\n", path, std::strerror(errno));
        return 1;
    }
    std::fclose(probe);
    prepare_song();
    errno = 0;
    if (!write_wav(path, render_song(), synth_rate)) {
        report_error("Could not write WAV file '%s': %s.\n", path, errno ? std::strerror(errno) : "write failed");
        return 1;
    }
    return 0;
}

int play()
{
    if (synth_start() != 0) {
        report_error("Could not open the audio output: %s.\n", SDL_GetError());
        return 1;
    }
    const int frames = song_frames();
    for (;;) {
        SDL_LockAudio();
        const int clock = synth_clock;
        SDL_UnlockAudio();
        if (clock >= frames)
            break;
        SDL_Delay(100);
    }
    // Closed before the events are freed at exit.
    SDL_CloseAudio();
    SDL_Quit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool wav = argc == 3 && std::strcmp(argv[1], "--wav") == 0;
    if (argc != 1 && !wav) {
        std::fprintf(stderr, "usage: synth_play [--wav FILE]\n");
        return 2;
    }
    open_log();
    const int rc = wav ? render(argv[2]) : play();
    close_log();
    return rc;
}
