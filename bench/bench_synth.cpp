// The synthesizer: one audio callback of 4096 frames with all 32 voices
// sounding (each a sweeping saw or square: two pow and two fmod a sample),
// against the 92.9 ms it must fill, on this one thread; and the whole song
// rendered.
#include "Synth.h"
#include "bench.h"
#include <cstdio>
#include <vector>

namespace {

void sound_every_voice()
{
    init_synth();
    fill_synth_noise();
    for (int v = 0; v < synth_voice_count; ++v) {
        SynthVoice& voice = synth_voices[v];
        voice.waveform = 1 + v % 2;
        voice.filter_env = voice.amp_env = true;
        voice.highpass = v % 8 == 7;
        voice.volume = 0.03;
        voice.amp_peak = voice.filter_peak = 1000;
        voice.amp_end = voice.filter_end = 1e9;
        voice.cutoff = 0.5;
        voice.resonance = 0.5;
        voice.pitch = 55.0 * (1 + v) / synth_rate;
        voice.sweep = -1e-6;
        voice.pan = v / 16.0 - 1.0;
        voice.noise = 0.1;
    }
}

void bench_synth()
{
    const int frames = 4096, calls = 40;
    const double buffer_ms = frames * 1000.0 / synth_rate;
    std::vector<Uint8> stream(frames * 4);
    sound_every_voice();
    audio_callback(nullptr, stream.data(), (int)stream.size());
    const double t0 = bench_now_ms();
    for (int i = 0; i < calls; ++i)
        audio_callback(nullptr, stream.data(), (int)stream.size());
    const double ms = (bench_now_ms() - t0) / calls;
    std::printf("%-16s %10s  %.2f ms per %d-frame callback, 32 voices sounding: %.1fx real time (%.1f ms a "
                "buffer; one core)\n",
                "synth", "-", ms, frames, buffer_ms / ms, buffer_ms);
    std::fflush(stdout);

    init_synth();
    prepare_song();
    const double song_s = song_frames() / (double)synth_rate;
    const double t1 = bench_now_ms();
    const std::vector<int16_t> song = render_song();
    const double render_s = (bench_now_ms() - t1) / 1000.0;
    std::printf("%-16s %10s  %.1f s of song rendered in %.1f s: %.1fx real time (%zu events)\n", "  song", "-",
                song_s, render_s, song_s / render_s, note_events.size());
}

const bool registered = register_bench_line("synth", bench_synth);

} // namespace
