// The synthesizer on SDL's audio output (the headless dummy driver) and the
// player program: playing starts, fails cleanly without a device, and the
// song renders to a WAV file that sounds from start to end without long
// clipping or gaps.
#include "Log.h"
#include "Synth.h"
#include "test_files.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds the value from single bytes, lowest first, so the result does not depend on the host's
// byte order. The cast to uint8_t comes first because char may be signed: in 44100, stored as 44
// AC 00 00, the AC would otherwise spread ones through the upper bits. The caller makes sure that
// at + 3 lies inside the string.
uint32_t u32(const std::string& s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

uint16_t u16(const std::string& s, size_t at) { return (uint16_t)((uint8_t)s[at] | (uint8_t)s[at + 1] << 8); }

// The callback runs on SDL's audio thread, so the clock is read with the audio lock held, which
// keeps the callback out meanwhile.
int clock_now()
{
    SDL_LockAudio();
    const int c = synth_clock;
    SDL_UnlockAudio();
    return c;
}

// Plays under the dummy driver and watches the clock: every callback must
// add 4096 stereo frames.
void expect_stereo_callbacks()
{
    init_synth();
    ASSERT_EQ(synth_start(), 0);
    EXPECT_EQ(event_count, (int)note_events.size());
    EXPECT_GT(event_count, 1000);
    // Events with the same start pass, so chords are allowed.
    EXPECT_TRUE(std::is_sorted(note_events.begin(), note_events.end(),
                               [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; }));
    // Polling every millisecond meets the same clock value many times and the set keeps it once.
    // Four distinct values mean the clock moved at least three times; the three-second limit ends
    // the loop if it never does.
    std::set<int> seen;
    const Uint32 until = SDL_GetTicks() + 3000;
    while (seen.size() < 4 && SDL_GetTicks() < until) {
        seen.insert(clock_now());
        SDL_Delay(1);
    }
    // Closed before the assertion below, which may return early. Once closed, no callback runs, so
    // next_event can be read without the lock.
    SDL_CloseAudio();
    ASSERT_GE(seen.size(), 4u) << "the callback did not run";
    // Clocks such as 4096 and 8192 pass; a callback that advanced by 2048 would show up here.
    for (int c : seen)
        EXPECT_EQ(c % 4096, 0) << "clock " << c;
    EXPECT_GT(next_event, 0); // the song's first notes started
}

TEST(SynthAudio, PlaysStereoBuffersOf4096Frames)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL falls back on this variable when the requested channel count is zero, so an inherited
    // value must not reach this test.
    unsetenv("SDL_AUDIO_CHANNELS");
    expect_stereo_callbacks();
}

TEST(SynthAudio, AsksForStereoWhateverTheEnvironmentSays)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_AUDIO_CHANNELS", "1", 1);
    expect_stereo_callbacks();
    setenv("SDL_AUDIO_CHANNELS", "3", 1);
    expect_stereo_callbacks();
    // A fatal failure in the helper returns from the helper alone, so this line is reached and
    // later tests do not inherit the variable.
    unsetenv("SDL_AUDIO_CHANNELS");
}

TEST(SynthAudio, NoDeviceIsLoggedAndSchedulesNothing)
{
    const ScratchDir scratch("test_synth");
    const std::string log = (scratch.path / "error_log.txt").string();
    open_log(log.c_str());
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    init_synth();
    EXPECT_EQ(synth_start(), -1);
    close_log();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(file_bytes(log), "SDL_OpenAudio failed.\n");
    EXPECT_TRUE(note_events.empty());
    EXPECT_EQ(event_count, 0);
    EXPECT_EQ(synth_clock, 0);
}

// std::system returns a wait status, not the exit code, so the code has to be extracted. In a
// chain joined by && it belongs to the last command that ran.
int run(const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); }

TEST(SynthPlayer, FailuresSayWhyAndExitNonZero)
{
    const ScratchDir scratch("test_synth");
    const std::string dir = scratch.path.string();
    const std::string tool = SYNTH_PLAY_TOOL;
    // Each command first changes into the scratch directory, because the player writes
    // error_log.txt to its working directory.
    EXPECT_EQ(run("cd " + dir + " && " + tool + " --wav 2> usage.txt"), 2);
    EXPECT_NE(file_bytes(dir + "/usage.txt").find("usage: synth_play [--wav FILE]"), std::string::npos);
    EXPECT_EQ(run("cd " + dir + " && " + tool + " --wav /no/such/dir/song.wav 2> err.txt"), 1);
    const std::string write_error = "Could not write WAV file '/no/such/dir/song.wav': No such file or directory.\n";
    EXPECT_EQ(file_bytes(dir + "/err.txt"), write_error);
    EXPECT_EQ(file_bytes(dir + "/error_log.txt"), write_error);
    EXPECT_EQ(run("cd " + dir + " && SDL_AUDIODRIVER=no_such_driver " + tool + " 2> err.txt"), 1);
    EXPECT_NE(file_bytes(dir + "/err.txt").find("Could not open the audio output: "), std::string::npos);
    const std::string log = file_bytes(dir + "/error_log.txt");
    // The previous run left its write error in this file. Finding the SDL line at offset 0 shows
    // that each run starts the log afresh.
    EXPECT_EQ(log.substr(0, 22), "SDL_OpenAudio failed.\n");
    EXPECT_NE(log.find("Could not open the audio output: "), std::string::npos);
}

TEST(SynthPlayer, RendersTheSongToWav)
{
    const ScratchDir scratch("test_synth");
    const std::string dir = scratch.path.string();
    ASSERT_EQ(run("cd " + dir + " && " + std::string(SYNTH_PLAY_TOOL) + " --wav song.wav"), 0);
    EXPECT_EQ(file_bytes(dir + "/error_log.txt"), ""); // opened as the show does, nothing to say
    const std::string wav = file_bytes(dir + "/song.wav");

    // The same song is prepared in this process to learn the length and the last note that the
    // rendered file must match.
    init_synth();
    prepare_song();
    const size_t frames = (size_t)song_frames();
    const double last_note = note_events.back().start;
    // The header takes 12 bytes for RIFF, 24 for the format chunk and 8 for the data chunk's head;
    // a frame is two 16-bit samples. This is fatal because the fixed offsets and the copy below
    // rely on the size.
    ASSERT_EQ(wav.size(), 44 + frames * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    EXPECT_EQ(u32(wav, 4), 36 + frames * 4);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);  // PCM
    EXPECT_EQ(u16(wav, 22), 2);  // stereo
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 44100u * 4);
    EXPECT_EQ(u16(wav, 32), 4);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), frames * 4);

    std::vector<int16_t> pcm(frames * 2);
    std::memcpy(pcm.data(), wav.data() + 44, frames * 4);

    // Never a tenth of a second stuck at full scale.
    for (int c = 0; c < 2; ++c) {
        size_t run = 0, longest = 0;
        // Samples are interleaved, so a step of two stays on one channel. A single sample below
        // full scale resets the run.
        for (size_t i = c; i < pcm.size(); i += 2) {
            run = (pcm[i] >= 32767 || pcm[i] <= -32767) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, 4410u) << "channel " << c;
    }

    // No gap longer than four beats before the last note: a quarter beat is
    // silent when both channels stay within -60 dB of a level.
    const size_t window = (size_t)(synth_beat / 4);
    size_t silent = 0, longest_silence = 0, at = 0;
    // Only whole windows that end by the last note's start are judged, which keeps the final fade
    // out of the count.
    for (size_t w = 0; (w + 1) * window <= (size_t)last_note; ++w) {
        int lo[2] = {32767, 32767}, hi[2] = {-32767, -32767};
        for (size_t i = w * window * 2; i < (w + 1) * window * 2; ++i) {
            lo[i & 1] = std::min<int>(lo[i & 1], pcm[i]);
            hi[i & 1] = std::max<int>(hi[i & 1], pcm[i]);
        }
        // The spread between lowest and highest sample is measured, so a constant offset still
        // counts as silence. A thousandth of the 65536 steps, which is -60 dB, is about 66.
        silent = hi[0] - lo[0] < 66 && hi[1] - lo[1] < 66 ? silent + 1 : 0;
        if (silent > longest_silence) {
            longest_silence = silent;
            at = w;
        }
    }
    EXPECT_LE(longest_silence, 16u) << "silent up to beat " << at / 4.0;
    // And it does fall silent at the end.
    int tail = 0;
    // The last 4410 frames, a tenth of a second, are held to an absolute level here, not to a
    // spread.
    for (size_t i = pcm.size() - 2 * 4410; i < pcm.size(); ++i)
        tail = std::max(tail, std::abs((int)pcm[i]));
    EXPECT_LT(tail, 66);
}

} // namespace
