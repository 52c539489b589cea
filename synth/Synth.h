// A 32-voice subtractive synthesizer: note-pattern texts become time-sorted
// note events, which the SDL audio callback plays on its voices.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <vector>

// A note template (times relative to the note, pitch in semitones) or, in an
// event or a voice, one note (times absolute in samples, pitch in cycles per
// sample).
struct SynthInstrument {
    int waveform;     // 1 saw, 2 square, other: noise only
    bool filter_env;  // the filter coefficient follows the filter envelope
    bool amp_env;     // the amplitude follows the amplitude envelope
    bool highpass;    // output = filter input - low-pass output
    double volume;
    double amp_start, amp_peak, amp_end;
    double cutoff;    // one-pole coefficient, 0 to 1
    double filter_start, filter_peak, filter_end;
    double resonance; // feedback of the last filter stage
    double pitch;
    double sweep;     // exponential pitch sweep rate per sample
    double sweep_offset;
    double pan;       // -1 left to +1 right
    double noise;     // white noise added to the oscillator
};

struct NoteEvent : SynthInstrument {
    int voice;
    int reserved;
    double start; // sample time
};

struct SynthVoice : SynthInstrument {
    double filter_state[4]; // kept from note to note

    // The output at sample time t; advances the filter.
    double sample(double t);
};

constexpr int synth_voice_count = 32;
constexpr int synth_noise_size = 131072;
constexpr int synth_rate = 44100;
// Samples a beat at 130 beats a minute.
constexpr double synth_beat = 20353.846153846156;

extern SynthVoice synth_voices[synth_voice_count];
extern double synth_noise[synth_noise_size];
extern int synth_clock; // stereo frames produced since the audio started

extern std::vector<NoteEvent> note_events;
extern int next_event;  // first event not yet started
extern int event_count;

// Appends one event per note of `text`, played with `instrument` on voices
// first_voice .. first_voice + voice_count - 1 in turn from sample `start`;
// a step is -step_div beats when step_div < 1, else 1 / step_div beats.
void schedule_pattern(const char* text, const SynthInstrument& instrument, int first_voice, int voice_count,
                      double start, int step_div);

// Opens the audio output, builds the song and starts playing it: 0, or -1
// when the audio cannot be opened.
int synth_start();
void pause_audio();

// Zero voices and clock, no events. Runs at static initialisation and
// registers free_note_events to run at exit.
void init_synth();
void free_note_events();

// SDL's callback: len bytes of interleaved signed 16-bit stereo.
void audio_callback(void* userdata, Uint8* stream, int len);

// Smoothstep attack from t0 to t1, smoothstep release from t1 to t2.
double synth_envelope(double t, double t0, double t1, double t2);
// A mixed channel value as a sample: -32767 at or below -1 (and for NaN),
// 32767 from 1 up.
int16_t synth_sample16(double c);

// ---- the song ----

struct SongRow {
    int first_voice, voice_count;
    double start_beat;
    int step_div;
    SynthInstrument instrument;
    const char* text;
};

constexpr int song_row_count = 28;
extern const SongRow song_rows[song_row_count];

// The noise table (the same every run).
void fill_synth_noise();
// Schedules the 28 rows in table order.
void schedule_song();
// The noise table and the song, sorted by start, ready to play from clock 0.
void prepare_song();
// The sample time at which the last scheduled note falls silent: its
// amplitude envelope's end, or for a note without one its filter envelope's.
double song_end();
// The frames the song takes: up to one second after song_end.
int song_frames();

// Renders the prepared song through audio_callback, as the audio device
// would, into interleaved stereo samples.
std::vector<int16_t> render_song();
