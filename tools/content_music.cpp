// The music: a generated track in twelve sections that start with the show's
// scenes, rendered note by note into float buses, mixed with a reverb, a
// ping-pong delay and kick ducking, written as 16-bit WAV and encoded to AC3.
#include "content_music.h"
#include "Rng.h"
#include "wav_file.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr int rate = 44100;
constexpr float pi = 3.14159265359f;
constexpr double song_end_ms = 386000.0;
constexpr double fade_start_ms = 383686.0;
// The gain is zero from here on, so the last 200 ms before song_end_ms are silent while the song
// keeps its full length.
constexpr double fade_end_ms = 385800.0;
// Start of each section, with the show's timeline.
constexpr double section_start_ms[] = {0,      79943,  91574,  96574,  138082, 161369,
                                       173000, 196287, 234123, 280656, 315574, 350451};
// The styles table is sized by this count and read with the same index. A start added here without
// a matching style would leave an empty chord list, and the chord lookup takes a remainder by that
// list's size.
constexpr int section_count = sizeof section_start_ms / sizeof section_start_ms[0];
// About 123.7 bpm; each section gets a whole number of beats near this.
constexpr double nominal_beat_ms = 484.97;

// Rounds to the nearest sample, so 1000 ms gives 44100. A negative time would wrap to a huge
// value, which Span then clips to the song's end, leaving nothing to play.
size_t to_sample(double ms) { return (size_t)std::llround(ms * rate / 1000.0); }
// Equal temperament with note 69 at 440 Hz, so 57 gives 220. Fractions of a note are allowed, and
// pad() uses them for its detuning in cents.
float midi_hz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// ---- oscillators and filters ----

struct SineTable {
    float v[4097];
    // There is one entry more than the 4096 steps so that interpolating from the last step can
    // read v[i + 1] without wrapping.
    SineTable()
    {
        for (int i = 0; i <= 4096; ++i)
            v[i] = (float)std::sin(2.0 * M_PI * i / 4096.0);
    }
};
const SineTable sine_table;

// phase in cycles, at least -8.
inline float sine(float phase)
{
    // The cast to int truncates towards zero, which equals rounding down only for positive values.
    // The added 8 whole cycles keep slightly negative phases correct, such as the bell's modulated
    // phase, which can reach about -0.35.
    float x = phase + 8.0f;
    float p = (x - (float)(int)x) * 4096.0f;
    int i = (int)p;
    float f = p - i;
    return sine_table.v[i] + (sine_table.v[i + 1] - sine_table.v[i]) * f;
}

// Moves a phase in [0, 1) on by dt (< 1).
inline void advance(float& phase, float dt)
{
    phase += dt;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

// The correction that rounds off a jump of height 2 at the phase wrap, over one sample on each
// side. It runs from -1 at t = 0 to 0 at t = dt, and from 0 at t = 1 - dt up to 1 just before the
// wrap. The two windows stay apart only while dt is below 0.5.
inline float poly_blep(float t, float dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// Band-limited saw; phase in [0, 1), dt = frequency / rate.
struct Saw {
    float phase = 0.0f, dt = 0.0f;
    void set(float hz) { dt = hz / rate; }
    float next()
    {
        // At phase 0 the bare ramp is -1 and the correction is -1, giving 0. Just before the wrap
        // it is 1 - 1, also 0, so the jump passes through the middle instead of leaping from 1 to
        // -1.
        float v = 2.0f * phase - 1.0f - poly_blep(phase, dt);
        phase += dt;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return v;
    }
};

// Sixteen band-limited saws stepped four at a time in vector registers.
typedef float f4 __attribute__((vector_size(16)));
typedef int32_t i4 __attribute__((vector_size(16)));

// Does the same sum as Saw, but computes both corrections for every lane and masks away those that
// do not apply, since the lanes cannot branch separately. set() must be called for all 16 saws
// before next(), because the arrays have no initial values.
struct SawBank {
    static constexpr int count = 16;
    f4 phase[4], dt[4], inv_dt[4];
    // Saw k is lane k % 4 of group k / 4.
    void set(int k, float hz, float start)
    {
        phase[k / 4][k % 4] = start;
        dt[k / 4][k % 4] = hz / rate;
        // Stored so that next() can multiply where poly_blep() divides, sparing a vector division
        // for each sample.
        inv_dt[k / 4][k % 4] = rate / hz;
    }
    // Sums of the saws in even lanes (left) and odd lanes (right).
    void next(float& left, float& right)
    {
        const f4 one = {1.0f, 1.0f, 1.0f, 1.0f};
        f4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int g = 0; g < 4; ++g) {
            f4 t = phase[g];
            f4 a = t * inv_dt[g], b = (t - 1.0f) * inv_dt[g];
            // A vector comparison gives all one bits or all zero bits per lane. The casts between
            // f4 and i4 reinterpret the bits without converting numbers, so the AND keeps the
            // correction or turns it into 0.0.
            f4 rise = (f4)((i4)(a + a - a * a - 1.0f) & (t < dt[g]));
            f4 fall = (f4)((i4)(b * b + b + b + 1.0f) & (t > one - dt[g]));
            sum += 2.0f * t - 1.0f - rise - fall;
            t += dt[g];
            // ANDing the bits of 1.0 with the mask yields 1.0 in lanes that reached the end of
            // their cycle and 0.0 in the others, which wraps each lane on its own.
            phase[g] = t - (f4)((i4)one & (t >= one));
        }
        // Saw k sits in lane k % 4, so lanes 0 and 2 hold the even k of every group. pad() relies
        // on this to spread its detuning over the two sides.
        left = sum[0] + sum[2];
        right = sum[1] + sum[3];
    }
};

struct Square {
    float phase = 0.0f, dt = 0.0f;
    void set(float hz) { dt = hz / rate; }
    float next()
    {
        float p2 = phase + 0.5f;
        if (p2 >= 1.0f)
            p2 -= 1.0f;
        // The wave jumps up at phase 0 and down at phase 0.5, so it adds one correction at the
        // wrap and subtracts another half a cycle later. At phase 0.5, p2 is 0 and the result is
        // -1 + 1 = 0.
        float v = (phase < 0.5f ? 1.0f : -1.0f) + poly_blep(phase, dt) - poly_blep(p2, dt);
        phase += dt;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return v;
    }
};

// Trapezoidal state-variable filter.
struct Svf {
    // ic1 and ic2 are the filter's memory; the a values and k are coefficients. set() changes only
    // the coefficients, so a sounding note can be retuned without resetting its state. Call set()
    // before the first run(), as the coefficients start at zero.
    float ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    float low = 0, band = 0, high = 0;
    void set(float hz, float q)
    {
        // The tangent below grows without bound as hz nears half the sample rate. The limit is
        // 0.45 * 44100 = 19845 Hz, so callers may pass swept cutoffs without checking them.
        hz = std::min(std::max(hz, 20.0f), rate * 0.45f);
        float g = std::tan(pi * hz / rate);
        k = 1.0f / q;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void run(float v0)
    {
        float v3 = v0 - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        // The states are updated from this sample's outputs, so run() must be called exactly once
        // per sample and in order. low, band and high hold the results until the next call.
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
};

struct Noise {
    uint32_t s;
    // A zero state would stay zero through every shift and XOR and give silence, so seed 0 is
    // replaced by 1. The same seed repeats the same noise, which keeps the render reproducible.
    explicit Noise(uint32_t seed) : s(seed ? seed : 1) {}
    float next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (float)(int32_t)s * (1.0f / 2147483648.0f);
    }
};

// Per-sample factor of an exponential decay to 1/e in `seconds`.
float decay_factor(float seconds) { return std::exp(-1.0f / (seconds * rate)); }

// ---- buses ----

struct Bus {
    std::vector<float> l, r;
    explicit Bus(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

struct Pan {
    float l, r;
    explicit Pan(float p)  // -1 left .. 1 right, equal power
    {
        // Maps -1..1 to an angle of 0 to 90 degrees. The centre gives cos and sin of 45 degrees,
        // about 0.707 a side, so l * l + r * r stays 1 wherever the sound is placed.
        float a = (p + 1.0f) * pi * 0.25f;
        l = std::cos(a);
        r = std::sin(a);
    }
};

// The stereo mix, mono sends to the reverb and the delay, and the gain under
// the kicks (placed first) that every pitched part is multiplied by.
struct Mix {
    Bus main;
    // duck starts at 1, meaning no dip, and kick() lowers it. The parts read it while they are
    // written, so a kick added after a part would no longer dip that part.
    std::vector<float> reverb_send, delay_send, duck;
    explicit Mix(size_t n) : main(n), reverb_send(n, 0.0f), delay_send(n, 0.0f), duck(n, 1.0f) {}
    size_t size() const { return duck.size(); }
};

// Where one part's samples go.
struct Out {
    Mix& mix;
    Pan pan;
    float reverb = 0.0f, delay = 0.0f;
    bool ducked = true;
    void put(size_t i, float v) const
    {
        // Ducking comes before the split, so the reverb and delay sends dip with the dry sound.
        // The sends take the signal before panning. There is no bounds check here: i has to come
        // from a Span.
        if (ducked)
            v *= mix.duck[i];
        mix.main.l[i] += v * pan.l;
        mix.main.r[i] += v * pan.r;
        mix.reverb_send[i] += v * reverb;
        mix.delay_send[i] += v * delay;
    }
    // Different left and right samples, panned centre.
    void put2(size_t i, float l, float r) const
    {
        if (ducked) {
            l *= mix.duck[i];
            r *= mix.duck[i];
        }
        // The pan field plays no part here, so a centred sound sent through put2 is not lowered by
        // the 0.707 that put() would apply. The sends get the average of both sides.
        mix.main.l[i] += l;
        mix.main.r[i] += r;
        mix.reverb_send[i] += (l + r) * 0.5f * reverb;
        mix.delay_send[i] += (l + r) * 0.5f * delay;
    }
};

// Sample range [begin, end) clipped to the song.
struct Span {
    size_t begin, end;
    Span(const Mix& mix, double start_ms, double seconds)
    {
        // A start beyond the song gives begin == end, and the instruments' loops then do nothing.
        // This lets the arrangement place notes whose tails, or even starts, run past the last
        // sample.
        begin = std::min(to_sample(start_ms), mix.size());
        end = std::min(begin + (size_t)(seconds * rate), mix.size());
    }
};

// ---- instruments ----

void kick(Mix& mix, double ms, float level)
{
    Span span(mix, ms, 0.5);
    Out out{mix, Pan(0.0f), 0.0f, 0.0f, false};
    float phase = 0.0f, pitch_env = 1.0f, amp = 1.0f;
    const float pitch_k = decay_factor(0.035f), amp_k = decay_factor(0.16f);
    for (size_t i = span.begin; i < span.end; ++i) {
        // The pitch drops from 196 Hz towards 46 Hz with a time constant of 35 ms, much faster
        // than the loudness fades, which gives the thump its attack.
        float hz = 46.0f + 150.0f * pitch_env;
        advance(phase, hz / rate);
        size_t t = i - span.begin;
        float click = t < 90 ? (1.0f - t / 90.0f) * 0.35f : 0.0f;
        float v = (sine(phase) * amp + click * sine(phase * 7.0f)) * level;
        // A gentle saturation that leaves a peak of 1 at 1.4 / 1.4 = 1 but lifts quieter parts:
        // 0.6 becomes 0.84 / 1.24, about 0.68.
        v = v * 1.4f / (1.0f + std::fabs(v * 0.4f));
        out.put2(i, v, v);
        pitch_env *= pitch_k;
        amp *= amp_k;
    }
    // Everything pitched dips under every kick.
    Span duck(mix, ms, 0.42);
    // The dip opens over 220 samples (5 ms) to avoid a click, reaches a gain of about 0.48 and
    // recovers with a 90 ms time constant. After the 0.42 s span it is back above 0.99, so
    // stopping there leaves no audible step.
    float d = 1.0f;
    const float duck_k = decay_factor(0.09f);
    for (size_t i = duck.begin; i < duck.end; ++i) {
        size_t t = i - duck.begin;
        float attack = t < 220 ? t / 220.0f : 1.0f;
        float g = 1.0f - 0.55f * d * attack;
        // Taking the minimum means that overlapping dips give the deeper of the two instead of
        // multiplying into near silence.
        mix.duck[i] = std::min(mix.duck[i], g);
        d *= duck_k;
    }
}

void hat(Mix& mix, double ms, float level, float seconds, float pan, uint32_t seed)
{
    // Five time constants bring the level down to e^-5, about 0.7 percent, so the cut at the end
    // of the span is not heard.
    Span span(mix, ms, seconds * 5.0f);
    Noise noise(seed);
    Svf hp;
    hp.set(8200.0f, 0.9f);
    Out out{mix, Pan(pan), 0.15f, 0.0f, false};
    float amp = level;
    const float k = decay_factor(seconds);
    for (size_t i = span.begin; i < span.end; ++i) {
        hp.run(noise.next());
        out.put(i, hp.high * amp);
        amp *= k;
    }
}

void clap(Mix& mix, double ms, float level, uint32_t seed)
{
    // Starts 22 ms early because the bursts begin at 0, 11 and 22 ms: the third one lands on the
    // beat and the first two lead into it.
    Span span(mix, ms - 22.0, 0.45);
    Noise noise(seed);
    Svf bp;
    bp.set(1500.0f, 1.6f);
    Out out{mix, Pan(0.1f), 0.35f, 0.0f, false};
    float tail = 1.0f;
    const float tail_k = decay_factor(0.09f);
    for (size_t i = span.begin; i < span.end; ++i) {
        float t = (float)(i - span.begin) / rate;
        // Three quick bursts, then the tail.
        float burst = 0.0f;
        for (int b = 0; b < 3; ++b) {
            float tb = t - b * 0.011f;
            if (tb >= 0.0f && tb < 0.011f)
                burst = std::max(burst, 1.0f - tb / 0.011f);
        }
        float env = t < 0.033f ? burst : tail;
        // The tail stays at full level until the bursts end at 33 ms, and only then starts to
        // decay. Decaying it from the start would make it enter already weakened.
        if (t >= 0.033f)
            tail *= tail_k;
        bp.run(noise.next());
        out.put(i, bp.band * env * level * 2.2f);
    }
}

void crash(Mix& mix, double ms, float level, uint32_t seed)
{
    Span span(mix, ms, 3.5);
    // Separate generators give the two sides unrelated noise, which sounds wide. One shared
    // generator would collapse the crash towards the centre.
    Noise nl(seed), nr(seed * 7 + 3);
    Svf hl, hr;
    hl.set(5200.0f, 0.7f);
    hr.set(5600.0f, 0.7f);
    Out out{mix, Pan(0.0f), 0.3f, 0.0f, false};
    float amp = level;
    const float k = decay_factor(1.1f);
    for (size_t i = span.begin; i < span.end; ++i) {
        hl.run(nl.next());
        hr.run(nr.next());
        out.put2(i, hl.high * amp, hr.high * amp);
        amp *= k;
    }
}

// A low sine falling from 70 to 32 Hz: the weight under each accent.
void boom(Mix& mix, double ms, float level)
{
    Span span(mix, ms, 2.2);
    Out out{mix, Pan(0.0f), 0.0f, 0.0f, false};
    float phase = 0.0f, amp = level, bend = 1.0f;
    const float k = decay_factor(0.7f), bend_k = decay_factor(0.5f);
    for (size_t i = span.begin; i < span.end; ++i) {
        advance(phase, (32.0f + 38.0f * bend) / rate);
        // The 300-sample fade-in, about 7 ms, avoids a click at the start.
        float v = sine(phase) * amp * std::min(1.0f, (i - span.begin) / 300.0f);
        out.put2(i, v, v);
        amp *= k;
        bend *= bend_k;
    }
}

// Filtered noise swelling and rising over `seconds`, ending at ms.
void riser(Mix& mix, double ms, double seconds, float level, uint32_t seed)
{
    // Placed backwards from ms, so the swell peaks exactly where the next event begins. It may lie
    // in the section before the one that asks for it.
    Span span(mix, ms - seconds * 1000.0, seconds);
    Noise nl(seed), nr(seed + 11);
    Svf fl, fr;
    Out out{mix, Pan(0.0f), 0.4f, 0.0f, false};
    // n is zero only for an empty span, and then the loop that divides by it does not run.
    size_t n = span.end - span.begin;
    for (size_t i = span.begin; i < span.end; ++i) {
        float t = (float)(i - span.begin) / n;
        // Retuning needs a power and a tangent, so it is done every 32 samples, under 1 ms. The
        // test is also true at the first sample, so the filters are set before they run. The
        // cutoff climbs from 300 Hz towards 9000 Hz by equal ratios, passing about 1640 Hz
        // halfway.
        if (((i - span.begin) & 31) == 0) {
            float hz = 300.0f * std::pow(30.0f, t);
            fl.set(hz, 2.5f);
            fr.set(hz * 1.07f, 2.5f);
        }
        fl.run(nl.next());
        fr.run(nr.next());
        float amp = level * t * t;
        out.put2(i, fl.band * amp, fr.band * amp);
    }
}

struct Chord {
    int bass;
    int notes[4];
};

// Detuned saws, two per side per note, through one low-pass per side whose
// cutoff moves from cutoff0 to cutoff1; slow attack and release.
void pad(Mix& mix, double ms, double seconds, const Chord& chord, float cutoff0, float cutoff1, float level,
         float detune)
{
    const float attack = 0.35f, release = 0.9f;
    Span span(mix, ms, seconds + release);
    // The key is held until here, and the release runs on for 0.9 s. The next chord's pad starts
    // at this same point, so its slow attack overlaps this release and the chords blend without a
    // gap.
    size_t hold = std::min(span.end, span.begin + (size_t)(seconds * rate));
    // Saw k plays note k / 4; even k go left, odd k right.
    SawBank saws;
    for (int k = 0; k < SawBank::count; ++k) {
        // The four saws of a note sit at -1.5, -0.5, 0.5 and 1.5 times detune. With detune 9 the
        // left side gets -13.5 and 4.5 cents and the right side -4.5 and 13.5, so each side beats
        // differently.
        float cents = (k % 4 - 1.5f) * detune;
        // Scattered starting phases within [0, 1) keep the sixteen saws from jumping together in
        // one spike at the start. Saw 8, for example, starts at 1.096 - 1 = 0.096.
        saws.set(k, midi_hz(chord.notes[k / 4] + cents / 100.0f), (float)(k * 0.137 - std::floor(k * 0.137)));
    }
    Svf fl, fr;
    Out out{mix, Pan(0.0f), 0.5f, 0.0f, true};
    const float release_k = decay_factor(release * 0.35f);
    float env = 0.0f, rel = 1.0f;
    size_t n_total = hold - span.begin;
    for (size_t i = span.begin; i < span.end; ++i) {
        size_t t = i - span.begin;
        if ((t & 31) == 0) {
            float f = n_total ? std::min(1.0f, (float)t / n_total) : 1.0f;
            // Interpolates by ratio, so equal times cover equal musical intervals: from 700 to
            // 2600 Hz the midpoint is about 1350 Hz. Through the release f stays at 1 and the
            // cutoff rests at cutoff1.
            float hz = cutoff0 * std::pow(cutoff1 / cutoff0, f);
            float wobble = 1.0f + 0.12f * sine((float)t / rate * 0.23f);
            fl.set(hz * wobble, 0.9f);
            // One side is multiplied by the wobble and the other divided, so the left filter opens
            // as the right one closes, and the pad drifts slowly with a period of about 4.3 s.
            fr.set(hz / wobble, 0.9f);
        }
        float left, right;
        saws.next(left, right);
        fl.run(left);
        fr.run(right);
        env = std::min(1.0f, (float)t / (attack * rate));
        if (i >= hold)
            rel *= release_k;
        float g = env * rel * level * 0.08f;
        out.put2(i, fl.low * g, fr.low * g);
    }
}

enum class Tone { saw_pluck, square_pluck, bell, stab };

// A short note: plucks with a falling filter, an FM bell, or a chord stab.
void pluck(Mix& mix, double ms, double seconds, float note, Tone tone, float level, float pan, float reverb,
           float delay, float brightness)
{
    float tail = tone == Tone::bell ? 1.2f : 0.35f;
    Span span(mix, ms, seconds + tail);
    size_t hold = std::min(span.end, span.begin + (size_t)(seconds * rate));
    Out out{mix, Pan(pan), reverb, delay, true};
    float hz = midi_hz(note);
    Saw saw_a, saw_b;
    Square sq;
    saw_a.set(hz * 1.003f);
    saw_b.set(hz * 0.997f);
    sq.set(hz);
    Svf f;
    float fenv = 1.0f, amp = 1.0f, rel = 1.0f, phase = 0.0f, mod_phase = 0.0f, index = 1.0f;
    const float fenv_k = decay_factor(tone == Tone::stab ? 0.12f : 0.07f);
    const float amp_k = decay_factor(tone == Tone::bell ? 0.55f : 0.25f);
    const float index_k = decay_factor(0.25f);
    const float rel_k = decay_factor(0.05f);
    for (size_t i = span.begin; i < span.end; ++i) {
        size_t t = i - span.begin;
        float v;
        if (tone == Tone::bell) {
            // The modulator runs at 3.5 times the note, so its sidebands fall off the harmonic
            // series and sound metallic. As index decays, the tone settles into a plain sine.
            advance(mod_phase, hz * 3.5f / rate);
            advance(phase, hz / rate);
            v = sine(phase + index * 0.35f * sine(mod_phase)) * amp;
            index *= index_k;
        } else {
            // The cutoff starts at hz * (1 + 14 * brightness) and falls towards hz. With
            // brightness 0.5, a 440 Hz note opens at 3520 Hz. It is refreshed every 16 samples,
            // often enough to follow the fast fall.
            if ((t & 15) == 0)
                f.set(hz * (1.0f + brightness * 14.0f * fenv), tone == Tone::stab ? 0.8f : 1.4f);
            float raw = tone == Tone::square_pluck ? sq.next() : saw_a.next() + saw_b.next();
            f.run(raw);
            v = f.low * amp * (tone == Tone::square_pluck ? 0.8f : 0.5f);
            fenv *= fenv_k;
        }
        if (t < 40)
            v *= t / 40.0f;
        if (i >= hold)
            rel *= rel_k;
        amp *= amp_k;
        // amp and rel can only fall, so once their product is under 1e-4 (-80 dB) the rest of the
        // note is inaudible and need not be computed.
        if (amp * rel < 1e-4f)
            break;
        out.put(i, v * rel * level * 1.4f);
    }
}

enum class BassTone { round, saw };

void bass_note(Mix& mix, double ms, double seconds, int note, BassTone tone, float level)
{
    Span span(mix, ms, seconds + 0.05);
    size_t hold = std::min(span.end, span.begin + (size_t)(seconds * rate));
    float hz = midi_hz((float)note);
    Saw saw;
    saw.set(hz);
    float sub_phase = 0.0f, fenv = 1.0f, rel = 1.0f;
    Svf f;
    Out out{mix, Pan(0.0f), 0.0f, 0.0f, true};
    const float fenv_k = decay_factor(0.08f), rel_k = decay_factor(0.012f);
    for (size_t i = span.begin; i < span.end; ++i) {
        size_t t = i - span.begin;
        // The saw tone sweeps from 12.5 down to 2.5 times the note and the round one from 4.5 to
        // 1.5. For note 38, about 73 Hz, that is 918 to 184 Hz against 330 to 110 Hz.
        if ((t & 15) == 0)
            f.set(hz * (tone == BassTone::saw ? 2.5f + 10.0f * fenv : 1.5f + 3.0f * fenv), 1.1f);
        advance(sub_phase, hz / rate);
        f.run(saw.next());
        float v = f.low * 0.55f + sine(sub_phase) * 0.6f;
        if (t < 60)
            v *= t / 60.0f;
        if (i >= hold)
            rel *= rel_k;
        fenv *= fenv_k;
        v *= rel * level * 1.15f;
        out.put2(i, v, v);
    }
}

// ---- the arrangement ----

// Chords as bass note and four pad notes (MIDI).
const Chord Dm9 = {38, {53, 57, 60, 64}}, Bbmaj7 = {34, {53, 57, 62, 65}}, Fmaj7 = {41, {53, 57, 60, 64}},
            C_E = {40, {55, 60, 62, 64}}, Gm7 = {43, {55, 58, 62, 65}}, A7 = {33, {57, 61, 64, 67}},
            Asus = {33, {57, 62, 64, 69}}, Em7 = {40, {55, 59, 62, 64}}, Cmaj7 = {36, {55, 59, 64, 67}},
            Am7 = {33, {57, 60, 64, 67}}, Dm7 = {38, {57, 60, 62, 65}}, C7 = {36, {55, 58, 60, 64}},
            Ebmaj7 = {39, {55, 58, 62, 67}}, Gm9 = {43, {58, 62, 65, 69}}, Fmaj9 = {41, {57, 60, 64, 67}},
            C = {36, {55, 60, 64, 67}}, Bbmaj9 = {34, {57, 60, 62, 65}}, Dmaj7 = {38, {54, 57, 61, 66}},
            Gmaj7 = {43, {55, 59, 62, 66}}, Bm7 = {35, {57, 59, 62, 66}}, Aadd9 = {45, {57, 59, 61, 64}};

enum class BassStyle { none, offbeat, rolling, long_notes, syncopated };
enum class ArpStyle { none, up16, bell8, updown16, bell16_high };

struct Style {
    std::vector<Chord> chords;
    // Must be positive, and chords must not be empty: the chord for a beat is found by dividing by
    // this and taking the remainder by the list's size.
    int chord_beats;
    float pad_cutoff0, pad_cutoff1, pad_level, pad_detune;
    int kick_from;  // bar, -1 for none
    int hats;       // 0 none, 1 off-beat 8ths, 2 16ths
    int hats_from;
    bool open_hats;
    int clap_from;  // bar, -1 for none
    BassStyle bass;
    BassTone bass_tone;
    // Unlike kick_from and clap_from, this bar number has no -1 for off; BassStyle::none does
    // that, and ArpStyle::none does it for arp_from.
    int bass_from;
    ArpStyle arp;
    int arp_from;
    bool melody;
    bool stabs;
    float brightness;
};

// The entries are filled by position, so a field added to or moved in Style has to be changed in
// every row. Neighbouring numeric fields would otherwise swap meaning without a compile error.
const Style styles[section_count] = {
    // 0: the opening: pads, then bells, then the beat builds up.
    {{Dm9, Bbmaj7, Fmaj7, C_E}, 8, 700, 2600, 1.0f, 9, 8, 1, 12, true, 24, BassStyle::offbeat, BassTone::round, 16,
     ArpStyle::bell8, 4, false, false, 0.5f},
    // 1: the title: full beat, bell melody.
    {{Bbmaj7, C_E, Dm9}, 8, 2400, 3400, 1.0f, 12, 0, 2, 0, true, 0, BassStyle::rolling, BassTone::saw, 0,
     ArpStyle::up16, 0, true, false, 0.7f},
    // 2: the cave: a dark drone and a riser, no kick.
    {{Dm9}, 16, 380, 900, 1.2f, 14, -1, 2, 0, false, -1, BassStyle::none, BassTone::round, 0, ArpStyle::none, 0,
     false, false, 0.3f},
    // 3: the tunnel: driving.
    {{Dm7, Bbmaj7, Gm7, A7}, 4, 1500, 3200, 0.9f, 10, 0, 2, 0, true, 0, BassStyle::rolling, BassTone::saw, 0,
     ArpStyle::up16, 0, false, false, 0.9f},
    // 4: the bubbles: light, high bells.
    {{Fmaj7, Em7, Dm7, Cmaj7}, 4, 1800, 2600, 0.8f, 8, 0, 1, 0, false, -1, BassStyle::offbeat, BassTone::round, 0,
     ArpStyle::bell16_high, 0, false, false, 0.5f},
    // 5: the frost: colder chords, off-beat stabs.
    {{Gm9, Ebmaj7}, 4, 1200, 2000, 0.9f, 16, 0, 2, 0, true, 0, BassStyle::syncopated, BassTone::saw, 0,
     ArpStyle::none, 0, false, true, 1.0f},
    // 6: the field of solids: groove.
    {{Dm7, C, Bbmaj7, C}, 4, 1600, 2800, 0.9f, 10, 0, 2, 0, false, 0, BassStyle::syncopated, BassTone::saw, 0,
     ArpStyle::updown16, 0, false, false, 0.8f},
    // 7: the room: four to the floor with stabs and a melody.
    {{Am7, Dm7, Gm7, C7}, 4, 1400, 2400, 0.8f, 9, 0, 1, 0, true, 0, BassStyle::offbeat, BassTone::saw, 0,
     ArpStyle::none, 0, true, true, 0.8f},
    // 8: the descent: wide pads, long chords.
    {{Bbmaj7, Am7, Gm9, Asus}, 8, 1000, 3600, 1.2f, 13, 0, 2, 0, true, 4, BassStyle::long_notes, BassTone::round, 0,
     ArpStyle::updown16, 8, false, false, 0.6f},
    // 9: space: softer, long echoes.
    {{Fmaj9, C_E, Dm9, Bbmaj9}, 8, 900, 2200, 1.1f, 12, 0, 1, 0, false, -1, BassStyle::long_notes,
     BassTone::round, 0, ArpStyle::bell8, 0, true, false, 0.4f},
    // 10: the triangle: everything at once.
    {{Dm9, Bbmaj7, Fmaj7, C_E}, 4, 2200, 4200, 1.0f, 12, 0, 2, 0, true, 0, BassStyle::rolling, BassTone::saw, 0,
     ArpStyle::up16, 0, true, false, 1.0f},
    // 11: the unfolding: warm major close.
    {{Dmaj7, Gmaj7, Bm7, Aadd9}, 8, 1500, 900, 1.1f, 11, 0, 1, 0, false, 8, BassStyle::offbeat, BassTone::round, 0,
     ArpStyle::bell8, 0, true, false, 0.5f},
};

struct Section {
    double start_ms, end_ms, beat_ms;
    int beats;
};

std::vector<Section> sections()
{
    std::vector<Section> out;
    for (int s = 0; s < section_count; ++s) {
        Section sec;
        sec.start_ms = section_start_ms[s];
        sec.end_ms = s + 1 < section_count ? section_start_ms[s + 1] : song_end_ms;
        double len = sec.end_ms - sec.start_ms;
        if (s + 1 < section_count) {
            // Rounding to whole beats and stretching them makes every section end exactly where
            // the next begins. Section 0 lasts 79943 ms, or 164.84 nominal beats, so it gets 165
            // beats of about 484.5 ms.
            sec.beats = (int)std::lround(len / nominal_beat_ms);
            sec.beat_ms = len / sec.beats;
        } else {
            sec.beat_ms = nominal_beat_ms;
            // The last section has no follower to meet, so it keeps the nominal beat and rounds
            // up: 35549 ms gives 73.3, thus 74 beats. What runs over the song's end is clipped by
            // Span.
            sec.beats = (int)std::ceil(len / sec.beat_ms);
        }
        out.push_back(sec);
    }
    return out;
}

// The four pad notes and the octave above, low to high.
std::vector<int> arp_notes(const Chord& c, int shift)
{
    std::vector<int> n;
    for (int o = 0; o < 2; ++o)
        for (int k = 0; k < 4; ++k)
            n.push_back(c.notes[k] + 12 * o + shift);
    // Callers index the result from 0 to 7 and expect rising pitch, which the sort ensures even
    // for a chord wider than an octave. A chord spanning exactly an octave repeats a note: with
    // Cmaj7, 67 occurs twice.
    std::sort(n.begin(), n.end());
    return n;
}

// The kicks go in first: they set the ducking of everything else.
void place_kicks(Mix& mix, const Section& sec, const Style& st, float level)
{
    if (st.kick_from < 0)
        return;
    // kick_from counts bars of four beats, so section 0 with kick_from 8 gets its first kick on
    // beat 32, about 15.5 s in.
    for (int b = st.kick_from * 4; b < sec.beats; ++b)
        kick(mix, sec.start_ms + b * sec.beat_ms, level);
}

void arrange_section(Mix& mix, int s, const Section& sec, const Style& st)
{
    const double beat = sec.beat_ms;
    auto at = [&](double beats) { return sec.start_ms + beats * beat; };
    // Beats beyond the last chord start the progression again. With two chords of 4 beats, beat 9
    // gives 9 / 4 = 2, and 2 % 2 is the first chord.
    auto chord_at = [&](int b) -> const Chord& { return st.chords[(b / st.chord_beats) % st.chords.size()]; };
    uint32_t seed = 1000u * (s + 1);
    // Each section has its own generator, so a change to one section's melody leaves the melodies
    // of the others as they were.
    Rng rng(0x6d75736963ULL + s);

    // The accent that marks the section's start.
    if (s == 0) {
        boom(mix, 0.0, 0.5f);
        for (int k = 0; k < 4; ++k)
            pluck(mix, 0.0, 2.0, (float)Dm9.notes[k] + 12.0f, Tone::bell, 0.22f, -0.6f + 0.4f * k, 0.6f, 0.3f, 0);
    } else {
        crash(mix, sec.start_ms, s == 2 ? 0.25f : 0.4f, seed + 1);
        boom(mix, sec.start_ms, 0.55f);
        // This riser ends at the section's start and so sounds in the last two seconds of the
        // previous section. That works because every part adds to one mix spanning the whole song.
        if (s != 3)  // the cave section is one long riser into the tunnel
            riser(mix, sec.start_ms, 4.0 * nominal_beat_ms / 1000.0, 0.35f, seed + 2);
    }
    if (s == 2)
        riser(mix, sec.end_ms, (sec.end_ms - sec.start_ms) / 1000.0, 0.55f, seed + 3);

    // Pads, one per chord.
    for (int b = 0; b < sec.beats; b += st.chord_beats) {
        // The last chord is cut to the beats that remain: in section 0, with 165 beats and 8-beat
        // chords, the one at beat 160 lasts 5.
        int len = std::min(st.chord_beats, sec.beats - b);
        float f0 = (float)b / sec.beats, f1 = (float)(b + len) / sec.beats;
        // The section's whole cutoff sweep is divided among its chords. Each pad ends at the
        // cutoff where the next begins, so the sweep carries on across chord changes.
        float c0 = st.pad_cutoff0 * std::pow(st.pad_cutoff1 / st.pad_cutoff0, f0);
        float c1 = st.pad_cutoff0 * std::pow(st.pad_cutoff1 / st.pad_cutoff0, f1);
        pad(mix, at(b), len * beat / 1000.0, chord_at(b), c0, c1, st.pad_level, st.pad_detune);
    }

    for (int b = 0; b < sec.beats; ++b) {
        int bar = b / 4, in_bar = b % 4;
        const Chord& ch = chord_at(b);
        // In the last section the hats stop four beats before the fade begins; the other parts
        // play on into it.
        bool fading_out = s == section_count - 1 && at(b) > fade_start_ms - 4 * beat;
        if (st.hats && bar >= st.hats_from && !fading_out) {
            hat(mix, at(b + 0.5), 0.22f, st.open_hats && bar >= st.hats_from + 4 ? 0.09f : 0.03f, 0.25f,
                seed + 10 + b);
            if (st.hats == 2) {
                hat(mix, at(b + 0.25), 0.09f, 0.02f, -0.3f, seed + 20 + b);
                hat(mix, at(b + 0.75), 0.11f, 0.02f, -0.3f, seed + 30 + b);
            }
        }
        if (st.clap_from >= 0 && bar >= st.clap_from && (in_bar == 1 || in_bar == 3))
            clap(mix, at(b), 0.5f, seed + 40 + b);

        // Bass.
        if (bar >= st.bass_from) {
            int root = ch.bass;
            switch (st.bass) {
            case BassStyle::none:
                break;
            case BassStyle::offbeat:
                bass_note(mix, at(b + 0.5), 0.42 * beat / 1000.0, root, st.bass_tone, 0.5f);
                break;
            case BassStyle::rolling:
                // Starts at 1, leaving the first sixteenth of each beat to the kick. The middle
                // note jumps an octave and is played a little softer.
                for (int k = 1; k < 4; ++k)
                    bass_note(mix, at(b + 0.25 * k), 0.2 * beat / 1000.0, root + (k == 2 ? 12 : 0), st.bass_tone,
                              k == 2 ? 0.42f : 0.5f);
                break;
            case BassStyle::long_notes:
                if (in_bar % 2 == 0)
                    bass_note(mix, at(b), 1.8 * beat / 1000.0, root + (in_bar == 2 ? 7 : 0), st.bass_tone, 0.5f);
                bass_note(mix, at(b + 0.5), 0.3 * beat / 1000.0, root + 12, st.bass_tone, 0.22f);
                break;
            case BassStyle::syncopated: {
                // 16th steps of a bar: root, octave, fifth.
                static const int steps[] = {0, 3, 6, 10, 12, 14};
                static const int offsets[] = {0, 12, 0, 7, 12, 0};
                // The whole bar is placed from its first beat, with the chord of that beat, so a
                // chord change inside the bar would not be followed. Steps at or past the
                // section's end are left out.
                if (in_bar == 0)
                    for (int k = 0; k < 6; ++k)
                        if (b + steps[k] / 4.0 < sec.beats)
                            bass_note(mix, at(b + steps[k] * 0.25), 0.22 * beat / 1000.0, root + offsets[k],
                                      st.bass_tone, 0.5f);
                break;
            }
            }
        }

        // Arpeggios.
        if (st.arp != ArpStyle::none && bar >= st.arp_from) {
            std::vector<int> notes = arp_notes(ch, st.arp == ArpStyle::bell16_high ? 12 : 0);
            switch (st.arp) {
            case ArpStyle::up16:
            case ArpStyle::updown16:
                for (int k = 0; k < 4; ++k) {
                    int step = b * 4 + k;
                    int idx = step % 8;
                    if (st.arp == ArpStyle::updown16) {
                        int cyc = step % 14;
                        // Runs up through 0 to 7 and back through 6 to 1: step 8 gives 14 - 8 = 6
                        // and step 13 gives 1. The end notes are not repeated, and the 14-step
                        // cycle shifts against the beat.
                        idx = cyc < 8 ? cyc : 14 - cyc;
                    }
                    pluck(mix, at(b + 0.25 * k), 0.2 * beat / 1000.0, (float)notes[idx] + 12.0f,
                          st.arp == ArpStyle::up16 ? Tone::saw_pluck : Tone::square_pluck, 0.16f,
                          (k % 2) ? 0.45f : -0.45f, 0.25f, 0.35f, st.brightness);
                }
                break;
            case ArpStyle::bell8:
                for (int k = 0; k < 2; ++k) {
                    // Since 3 and 8 share no factor, the steps visit every note before repeating:
                    // 0, 3, 6, 1, 4, 7, 2, 5, which takes four beats.
                    int idx = (b * 2 + k) * 3 % 8;
                    pluck(mix, at(b + 0.5 * k), 0.3 * beat / 1000.0, (float)notes[idx] + 12.0f, Tone::bell, 0.11f,
                          (k % 2) ? 0.5f : -0.5f, 0.5f, 0.45f, 0);
                }
                break;
            case ArpStyle::bell16_high:
                for (int k = 0; k < 4; ++k) {
                    // The same idea with 5: the order is 0, 5, 2, 7, 4, 1, 6, 3 and repeats every
                    // two beats.
                    int idx = (b * 4 + k) * 5 % 8;
                    pluck(mix, at(b + 0.25 * k), 0.15 * beat / 1000.0, (float)notes[idx] + 12.0f, Tone::bell,
                          0.08f, 0.7f * std::sin(1.7f * (b * 4 + k)), 0.5f, 0.4f, 0);
                }
                break;
            case ArpStyle::none:
                break;
            }
        }

        // Off-beat chord stabs.
        if (st.stabs)
            for (int k = 0; k < 4; ++k)
                pluck(mix, at(b + 0.5), 0.18 * beat / 1000.0, (float)ch.notes[k] + 12.0f, Tone::stab, 0.1f,
                      -0.3f + 0.2f * k, 0.35f, 0.2f, st.brightness);

        // A melody over chord tones, one bar at a time.
        if (st.melody && in_bar == 0) {
            static const double rhythms[4][5] = {{0, 1.5, 3, -1, -1},
                                                 {0, 0.75, 1.5, 2.5, -1},
                                                 {0.5, 1.5, 2, 3, -1},
                                                 {0, 1, 1.5, 2, 3}};
            // Onsets are in beats from the start of the bar, and -1 ends a row early. The last row
            // fills all five places, so the loop below also needs its own bound.
            const double* r = rhythms[rng.next_u64() % 4];
            std::vector<int> tones = arp_notes(ch, 12);
            int idx = (int)(rng.next_u64() % 5) + 2;
            for (int k = 0; k < 5 && r[k] >= 0; ++k) {
                if (b + r[k] >= sec.beats)
                    break;
                // A note lasts until the next onset, or until the end of the bar at 4, shortened
                // by a tenth. In the first rhythm the notes take 1.5, 1.5 and 1 beats.
                double next = k + 1 < 5 && r[k + 1] >= 0 ? r[k + 1] : 4.0;
                // A random walk of at most two places per note keeps the melody moving in small
                // steps, and the clamp holds it within the eight tones.
                idx = std::clamp(idx + (int)(rng.next_u64() % 5) - 2, 0, 7);
                pluck(mix, at(b + r[k]), (next - r[k]) * beat / 1000.0 * 0.9, (float)tones[idx], Tone::bell, 0.2f,
                      0.1f, 0.45f, 0.35f, 0);
            }
        }
    }
}

// ---- effects and output ----

// Eight delay lines with damping and Hadamard feedback, mono in, stereo out.
void reverb(Mix& mix)
{
    const int lengths[8] = {2111, 2293, 2467, 2647, 2837, 3011, 3217, 3413};
    // A power of two above the longest length, so a mask can wrap the index. Reading and writing
    // then never meet in one slot during a pass.
    constexpr size_t ring = 4096;  // each line reads `length` frames back
    std::vector<float> lines(ring * 8, 0.0f);
    float damp[8] = {0};
    const float feedback = 0.86f, damping = 0.35f;
    // The mixing below multiplies the lines' energy by 8, thus their amplitude by the root of 8.
    // Dividing that out leaves a gain of 0.86 per round; at 1 or more, the tail could fail to die
    // away.
    const float norm = feedback / std::sqrt(8.0f);
    const size_t predelay = rate / 40;
    for (size_t i = 0; i < mix.size(); ++i) {
        float in = i >= predelay ? mix.reverb_send[i - predelay] : 0.0f;
        float y[8];
        for (int k = 0; k < 8; ++k) {
            // While i is smaller than the length the unsigned subtraction wraps, but the mask
            // still gives a valid slot: i = 0 with length 2111 reads slot 1985, which is still
            // zero.
            float v = lines[((i - lengths[k]) & (ring - 1)) * 8 + k];
            // A one-pole low-pass inside the loop: each round dulls the sound again, so high notes
            // fade sooner than low ones.
            damp[k] += (v - damp[k]) * (1.0f - damping);
            y[k] = damp[k];
        }
        mix.main.l[i] += (y[0] + y[2] + y[4] + y[6]) * 0.35f;
        mix.main.r[i] += (y[1] + y[3] + y[5] + y[7]) * 0.35f;
        // Hadamard mixing of the eight lines.
        for (int h = 1; h < 8; h <<= 1)
            for (int a = 0; a < 8; a += h << 1)
                for (int b = a; b < a + h; ++b) {
                    float p = y[b], q = y[b + h];
                    y[b] = p + q;
                    y[b + h] = p - q;
                }
        float* w = &lines[(i & (ring - 1)) * 8];
        for (int k = 0; k < 8; ++k)
            w[k] = y[k] * norm + in * ((k & 2) ? 0.5f : -0.5f);
    }
}

// Echoes alternating left and right, each a little darker.
void ping_pong(Mix& mix, double delay_ms)
{
    // Three quarters of a nominal beat, about 364 ms, gives 16040 samples. The buffers are exactly
    // that long, so the slot about to be overwritten holds the sample from one delay ago.
    const size_t len = (size_t)(delay_ms * rate / 1000.0);
    std::vector<float> dl(len, 0.0f), dr(len, 0.0f);
    size_t p = 0;
    float lp_l = 0.0f, lp_r = 0.0f;
    for (size_t i = 0; i < mix.size(); ++i) {
        float l = dl[p], r = dr[p];
        lp_l += (l - lp_l) * 0.45f;
        lp_r += (r - lp_r) * 0.45f;
        mix.main.l[i] += lp_l * 0.6f;
        mix.main.r[i] += lp_r * 0.6f;
        mix.reverb_send[i] += (lp_l + lp_r) * 0.15f;
        // Input enters only the left line, and each line feeds the other. The first echo is heard
        // on the left after 364 ms, the second on the right after 727 ms, each pass scaled by 0.42
        // and dulled by the low-pass.
        dl[p] = mix.delay_send[i] + lp_r * 0.42f;
        dr[p] = lp_l * 0.42f;
        if (++p == len)
            p = 0;
    }
}

}  // namespace

// Renders the song in memory, then writes a temporary WAV and has ffmpeg encode it. Returns false
// with a message if writing, encoding or the final rename fails.
bool make_music(const std::string& data_dir, const std::string& ffmpeg)
{
#if defined(__SSE__)
    // Decaying tails would otherwise crawl through denormal numbers.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    Mix mix(to_sample(song_end_ms));
    std::vector<Section> secs = sections();
    // The kicks of every section are placed before any other part, not section by section, because
    // a riser reaches back into the section before and must find that section's ducking already
    // set.
    for (int s = 0; s < section_count; ++s)
        place_kicks(mix, secs[s], styles[s], s == 9 ? 0.5f : 0.6f);
    for (int s = 0; s < section_count; ++s)
        arrange_section(mix, s, secs[s], styles[s]);

    // The echoes add to reverb_send, so the delay has to run before the reverb; the other way
    // round they would stay dry.
    ping_pong(mix, 0.75 * nominal_beat_ms);
    reverb(mix);
    // Swapping with an empty vector releases the memory at once, where clear() would keep it. Each
    // buffer holds about 17 million floats, or 68 MB, and the PCM data is allocated next.
    std::vector<float>().swap(mix.reverb_send);
    std::vector<float>().swap(mix.delay_send);
    std::vector<float>().swap(mix.duck);

    std::vector<int16_t> pcm(mix.main.size() * 2);
    const size_t fade_begin = to_sample(fade_start_ms), fade_end = to_sample(fade_end_ms);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        // Between the fade marks a half cosine takes this gain smoothly to zero, passing 0.4 at
        // the midpoint.
        float gain = 0.8f;
        if (i >= fade_end)
            gain = 0.0f;
        else if (i > fade_begin)
            gain *= 0.5f + 0.5f * std::cos(pi * (float)(i - fade_begin) / (fade_end - fade_begin));
        float ch[2] = {mix.main.l[i], mix.main.r[i]};
        for (int c = 0; c < 2; ++c) {
            // The soft clip reaches exactly 1 at x = 3, as 3 * 36 / 108, and would climb past 1
            // beyond it, hence the limit. A value of 1 comes out at about 0.78.
            float x = std::clamp(ch[c] * gain, -3.0f, 3.0f);
            float y = x * (27.0f + x * x) / (27.0f + 9.0f * x * x);  // soft clip
            float q = std::clamp(y, -1.0f, 1.0f) * 32000.0f;
            // The cast drops the fraction, so half a unit is added away from zero first to round
            // to the nearest value. The scale of 32000 keeps the result inside the 16-bit range.
            pcm[i * 2 + c] = (int16_t)(q + (q >= 0.0f ? 0.5f : -0.5f));
        }
    }

    const std::string out = data_dir + "/music/morvadel_-_kestromel.ac3";
    const std::string wav = data_dir + "/music/.morvadel_-_kestromel.wav";
    // The encoder writes under this name and the file is renamed only when complete, so a failed
    // run leaves an existing track untouched. Because the ending tells ffmpeg nothing, the command
    // names the format with -f ac3.
    const std::string tmp = out + ".tmp";
    if (!write_wav(wav, pcm, rate)) {
        std::remove(wav.c_str());
        std::fprintf(stderr, "make_content: cannot write '%s'\n", wav.c_str());
        return false;
    }
    std::string cmd = "\"" + ffmpeg + "\" -v error -y -fflags +bitexact -i \"" + wav +
                      "\" -map_metadata -1 -flags:a +bitexact -fflags +bitexact -c:a ac3 -b:a 192k -ar 44100 -f ac3 \"" +
                      tmp + "\"";
    int rc = std::system(cmd.c_str());
    // The WAV is deleted whether or not the encoding worked, before the result is examined.
    std::remove(wav.c_str());
    // The rename is tried only if the command returned 0. Either failure removes the partial
    // output.
    if (rc != 0 || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "make_content: encoding the music failed: %s\n", cmd.c_str());
        return false;
    }
    return true;
}
