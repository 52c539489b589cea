/*
 * Turns pattern texts into timed note events and mixes them into 16-bit stereo frames.
 * schedule_pattern appends events with absolute sample times, prepare_song sorts them, and
 * audio_callback copies due events onto their voices and sums the voices frame by frame. These
 * steps share the event list, next_event and synth_clock, so the list must be complete and sorted
 * before the callback runs. render_song drives the same callback without a device and moves the
 * same clock and index.
 */
#include "Synth.h"
#include "Log.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

SynthVoice synth_voices[synth_voice_count];
double synth_noise[synth_noise_size];
int synth_clock = 0;

std::vector<NoteEvent> note_events;
int next_event = 0;
int event_count = 0;

namespace {

// Semitones above A of the letters A to G.
const int letter_offsets[7] = {0, 2, 3, 5, 7, 8, 10};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters past G give 0, so a drum text's "x" is scheduled as an A.
int letter_offset(char c)
{
    char upper = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    return upper >= 'A' && upper <= 'G' ? letter_offsets[upper - 'A'] : 0;
}

// fmod(x, 1), exactly (the difference is representable), at a fraction of
// fmod's cost.
double frac(double x) { return x - std::trunc(x); }

// Integral of a square wave that is -1 for the first half cycle, +1 for the
// second, from the cycle's start to fraction f.
double square_integral(double f) { return f <= 0.5 ? (1.0 - 4.0 * f) / 4.0 : ((f - 0.5) * 4.0 - 1.0) / 4.0; }

// Must stay below note_events: initialisers run in order of definition, and init_synth clears that
// vector.
const bool synth_initialised = (init_synth(), true);

} // namespace

void schedule_pattern(const char* text, const SynthInstrument& instrument, int first_voice, int voice_count,
                      double start, int step_div)
{
    demo_assert(voice_count > 0);
    demo_assert(first_voice >= 0 && first_voice + voice_count <= synth_voice_count);
    // With synth_beat about 20353.85, a step_div of -4 gives 81415.4 samples a step and 4 gives
    // 5088.5.
    const double step = step_div < 1 ? synth_beat * -step_div : synth_beat / step_div;
    int octave = 0, position = 0, notes = 0;
    for (const char* c = text; *c; ++c) {
        if (is_letter(*c)) {
            int semitone = letter_offset(*c);
            if (c[1] == '#')
                semitone += 1;
            else if (c[1] == '%')
                semitone -= 1;
            const double t = start + position * step;
            NoteEvent e;
            static_cast<SynthInstrument&>(e) = instrument;
            // Voices rotate by notes, not steps, so rests do not use up a voice.
            e.voice = first_voice + notes % voice_count;
            e.reserved = 0;
            e.start = t;
            // "3C" untransposed: semitone 3, octave 0, so 440 * 2^(3/12) = 523.25 Hz, or 0.01187
            // cycles per sample.
            e.pitch = 440.0 * std::pow(2.0, (instrument.pitch + semitone) / 12.0 + octave) / synth_rate;
            e.volume = instrument.volume * 1.2;
            e.amp_start += t;
            e.amp_peak += t;
            e.amp_end += t;
            e.filter_start += t;
            e.filter_peak += t;
            e.filter_end += t;
            // Makes a sweep's time count from the note's start; without a sweep the phase follows
            // the absolute clock.
            if (e.sweep != 0)
                e.sweep_offset -= t;
            note_events.push_back(e);
            ++notes;
            ++position;
        } else if (*c >= '0' && *c <= '5') {
            // A digit takes no step and holds until the next one: "3" is octave 0, "1" is -2.
            octave = *c - '0' - 3;
        } else if (*c == '9') {
            octave = -4;
        } else if (*c == '.') {
            position += 1;
        } else if (*c == '-') {
            position += 4;
        }
    }
}

double synth_envelope(double t, double t0, double t1, double t2)
{
    double e;
    // These comparisons also keep zero-length segments from dividing by zero: with t0 == t1 the
    // attack branch is never reached.
    if (t <= t0)
        return 0.0;
    if (t <= t1)
        e = (t - t0) / (t1 - t0);
    else if (t <= t2)
        e = 1.0 - (t - t1) / (t2 - t1);
    else
        return 0.0;
    return (3.0 - 2.0 * e) * e * e;
}

double SynthVoice::sample(double t)
{
    // Returns before the filter, whose state stays frozen while the voice is silent.
    if (pitch == 0 || volume == 0)
        return 0.0;

    double x = 0.0;
    if (waveform == 1 || waveform == 2) {
        const double tau0 = t + sweep_offset, tau1 = t + 1.0 + sweep_offset;
        // Without a sweep the power is 1 exactly; pow is not asked for it.
        const double phi0 = pitch * tau0 * (sweep == 0 ? 1.0 : std::pow(1.0 + sweep, tau0));
        const double phi1 = pitch * tau1 * (sweep == 0 ? 1.0 : std::pow(1.0 + sweep, tau1));
        // A sweep that has fallen to nothing leaves no phase step to
        // average over.
        if (phi1 != phi0) {
            // The output is the waveform's mean over one sample, which softens aliasing: the
            // change in its integral over the phase step. Fractions suffice because a whole cycle
            // integrates to 0. A square going from 0.4 to 0.6 has integral -0.15 at both ends, so
            // the mean is 0.
            const double f0 = frac(phi0), f1 = frac(phi1);
            if (waveform == 1) {
                const double a = 2.0 * f0 - 1.0, b = 2.0 * f1 - 1.0;
                x = (b * b / 4.0 - a * a / 4.0) / (phi1 - phi0);
            } else {
                x = (square_integral(f1) - square_integral(f0)) / (phi1 - phi0);
            }
        }
    }
    // The mask wraps the index only while synth_noise_size is a power of two.
    x += noise * synth_noise[(int64_t)t & (synth_noise_size - 1)];
    x = std::clamp(x, -1.0, 1.0);

    // Outside the filter envelope k is 0, so the four stages hold their values.
    const double k = filter_env ? cutoff * synth_envelope(t, filter_start, filter_peak, filter_end) : cutoff;
    double* s = filter_state;
    // Feedback uses the last stage from the previous sample; each stage below then reads the one
    // just updated, so their order matters.
    x -= resonance * std::min(s[3], 1.0);
    s[0] += (x - s[0]) * k;
    s[1] += (s[0] - s[1]) * k;
    s[2] += (s[1] - s[2]) * k;
    s[3] += (s[2] - s[3]) * k;
    const double y = highpass ? x - s[3] : s[3];

    if (!amp_env)
        return y * volume;
    return y * volume * synth_envelope(t, amp_start, amp_peak, amp_end);
}

int16_t synth_sample16(double c)
{
    // Negated so that NaN lands here too and never reaches the integer cast.
    if (!(c > -1.0))
        return -32767;
    if (c >= 1.0)
        return 32767;
    return (int16_t)(c * 32767.0);
}

void audio_callback(void*, Uint8* stream, int len)
{
    if (len < 4)
        return;
    const int frames = len / 4;
    const int clock = synth_clock;
    for (int i = 0; i < frames; ++i) {
        const double t = (double)clock + i;
        // Starts every event due by this frame; relies on the list being sorted by start.
        while (next_event < event_count && t >= note_events[next_event].start) {
            const NoteEvent& e = note_events[next_event];
            // Copies the instrument part only, leaving filter_state alone; a note still sounding
            // on the voice is replaced.
            static_cast<SynthInstrument&>(synth_voices[e.voice]) = e;
            ++next_event;
        }
        double left = 0.0, right = 0.0;
        for (SynthVoice& v : synth_voices) {
            // Call once per voice and frame, since sample advances the filter.
            const double s = v.sample(t);
            // Pan 0.4 puts 0.3 of the voice left and 0.7 right.
            left += s * (0.5 - 0.5 * v.pan);
            right += s * (0.5 + 0.5 * v.pan);
        }
        const int16_t out[2] = {synth_sample16(left), synth_sample16(right)};
        for (int c = 0; c < 2; ++c) {
            stream[4 * i + 2 * c] = (Uint8)((uint16_t)out[c] & 0xff);
            stream[4 * i + 2 * c + 1] = (Uint8)((uint16_t)out[c] >> 8);
        }
        synth_clock = clock + i + 1;
    }
}

void fill_synth_noise()
{
    for (double& n : synth_noise)
        n = std::rand() / (double)RAND_MAX * 2.0 - 1.0;
}

void prepare_song()
{
    fill_synth_noise();
    schedule_song();
    // Stable, so events with equal starts keep scheduling order, and on a shared voice the later
    // row wins.
    std::stable_sort(note_events.begin(), note_events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
    event_count = (int)note_events.size();
}

int synth_start()
{
    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.freq = synth_rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2; // what the callback writes
    wanted.samples = 4096;
    wanted.callback = audio_callback;
    // The device opens paused, so the callback cannot run while prepare_song fills the list. A
    // null second argument makes SDL convert to the hardware's format if needed.
    if (SDL_OpenAudio(&wanted, nullptr) < 0) {
        write_log("SDL_OpenAudio failed.\n");
        return -1;
    }
    prepare_song();
    SDL_PauseAudio(0);
    return 0;
}

void pause_audio() { SDL_PauseAudio(1); }

double song_end()
{
    double end = 0.0;
    for (const NoteEvent& e : note_events)
        end = std::max(end, e.amp_env ? e.amp_end : e.filter_env ? e.filter_end : e.start);
    return end;
}

int song_frames() { return (int)std::ceil(song_end()) + synth_rate; }

std::vector<int16_t> render_song()
{
    const int frames = song_frames(), block = 4096;
    std::vector<int16_t> samples((size_t)frames * 2);
    std::vector<Uint8> bytes(block * 4);
    // The last block may be short: 10000 frames render as 4096, 4096 and 1808.
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        audio_callback(nullptr, bytes.data(), n * 4);
        for (int i = 0; i < 2 * n; ++i)
            samples[(size_t)done * 2 + i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

void init_synth()
{
    static bool registered = false;
    for (SynthVoice& v : synth_voices)
        v = SynthVoice{};
    note_events.clear();
    next_event = 0;
    event_count = 0;
    synth_clock = 0;
    // Registers once however often init_synth runs; a failed atexit is tried again on the next
    // call.
    if (!registered)
        registered = std::atexit(free_note_events) == 0;
}

void free_note_events()
{
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<NoteEvent>().swap(note_events);
    next_event = 0;
    event_count = 0;
}
