// The synthesizer without an audio device: the pattern reader and its
// events, one voice's oscillators, filter and envelopes, the callback's
// mixing and conversion, and the song's rows and texts.
#include "Synth.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Pitch is kept in cycles per sample at 44100 samples a second, so 440 Hz is about 0.009977.
constexpr double cycles_per_sample(double hz) { return hz / 44100.0; }

// The empty braces zero the other fields, so a test starts with no envelopes, sweep, noise or
// resonance and switches on what it needs.
SynthInstrument plain_instrument()
{
    SynthInstrument s{};
    s.waveform = 1;
    s.volume = 0.5;
    s.cutoff = 1.0;
    return s;
}

// Schedules one text from a clean state and returns its events.
std::vector<NoteEvent> schedule(const char* text, const SynthInstrument& instrument, int first_voice = 0,
                                int voice_count = 1, double start = 0.0, int step_div = 1)
{
    // The event queue is global and schedule_pattern adds to it, so it is cleared first. The
    // return value is a copy, which stays valid when a later call clears the queue again.
    init_synth();
    schedule_pattern(text, instrument, first_voice, voice_count, start, step_div);
    return note_events;
}

// A voice that passes its oscillator straight through: cutoff 1, no
// envelopes, no resonance, volume 1.
SynthVoice open_voice(int waveform, double pitch)
{
    // Zeroed fields matter here: the four filter stages start at 0, and pan 0 is the centre.
    SynthVoice v{};
    v.waveform = waveform;
    v.pitch = pitch;
    v.volume = 1.0;
    v.cutoff = 1.0;
    return v;
}

TEST(SynthPattern, StepLengthFollowsStepDiv)
{
    // A positive step_div divides the beat of about 20353.85 samples and a negative one multiplies
    // it: 4 gives 5088.46, -4 gives 81415.38. With 0 the step is 0, so both notes start together.
    const struct {
        int step_div;
        double step;
    } cases[] = {{-4, 81415.38}, {4, 5088.46}, {1, 20353.85}, {0, 0.0}, {-8, 162830.77}, {2, 10176.92}};
    for (const auto& c : cases) {
        std::vector<NoteEvent> e = schedule("AA", plain_instrument(), 0, 2, 1000.0, c.step_div);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].start, 1000.0);
        EXPECT_NEAR(e[1].start - e[0].start, c.step, 0.01) << "step_div " << c.step_div;
    }
}

TEST(SynthPattern, LettersOctavesAndModifiers)
{
    SynthInstrument inst = plain_instrument();
    inst.pitch = 0.3; // transposition in semitones
    // Semitones count from A in octave 3, which is 440 Hz, and the instrument's 0.3 is added on
    // top: "4A" is 440 * 2^(12.3 / 12).
    auto hz = [&](double semitones) { return cycles_per_sample(440.0 * std::pow(2.0, (0.3 + semitones) / 12.0)); };
    const struct {
        const char* text;
        double semitones; // of the first note
        int notes;
        int second_step; // step of the second note, if any
    } cases[] = {
        {"A", 0, 1, 0},     {"3A", 0, 1, 0},       {"a", 0, 1, 0},     {"4A", 12, 1, 0},     {"5A", 24, 1, 0},
        {"2A", -12, 1, 0},  {"0A", -36, 1, 0},     {"9A", -48, 1, 0},  {"B", 2, 1, 0},       {"C", 3, 1, 0},
        {"d", 5, 1, 0},     {"E", 7, 1, 0},        {"F", 8, 1, 0},     {"G", 10, 1, 0},      {"H", 0, 1, 0},
        {"x", 0, 1, 0},     {"A#", 1, 1, 0},       {"C%", 2, 1, 0},    {"A#%A", 1, 2, 1},    {"A%#A", -1, 2, 1},
        {"A.A", 0, 2, 2},   {"A-A", 0, 2, 5},      {"A6 7 8A", 0, 2, 1}, {"#%A", 0, 1, 0},   {"4A3A", 12, 2, 1},
    };
    // With step_div 1 a step is one beat. The cases show a dot taking one step and a dash four, so
    // in "A-A" the second note falls on step 5. A modifier counts once, right after its letter:
    // "A#%A" keeps the sharp and drops the flat. The digit 9 lies an octave below 0, (-1 - 3) * 12
    // = -48, while 6, 7, 8 and spaces take no time.
    for (const auto& c : cases) {
        std::vector<NoteEvent> e = schedule(c.text, inst, 0, 4, 0.0, 1);
        ASSERT_EQ((int)e.size(), c.notes) << c.text;
        EXPECT_NEAR(e[0].pitch, hz(c.semitones), 1e-15) << c.text;
        if (c.notes == 2) {
            EXPECT_NEAR(e[1].start, c.second_step * synth_beat, 1e-6) << c.text;
        }
    }
    // The octave holds until the next digit.
    std::vector<NoteEvent> e = schedule("4AB3C", inst);
    ASSERT_EQ(e.size(), 3u);
    // B is 2 semitones above A and still in octave 4, so 12 + 2 = 14; the digit 3 then brings C
    // back to 3.
    EXPECT_NEAR(e[1].pitch, hz(14), 1e-15);
    EXPECT_NEAR(e[2].pitch, hz(3), 1e-15);
}

TEST(SynthPattern, AnEmptyTextSchedulesNothing)
{
    EXPECT_TRUE(schedule("", plain_instrument()).empty());
    // Rests, digits and modifiers without a letter before them make no event.
    EXPECT_TRUE(schedule("..-3#%", plain_instrument()).empty());
}

TEST(SynthPattern, NotesTakeTheGroupsVoicesInTurn)
{
    // Note i goes to voice 8 + i % 4, so the fifth note wraps back to voice 8 and cuts off
    // whatever that voice was playing.
    std::vector<NoteEvent> e = schedule("ABCDEFG", plain_instrument(), 8, 4);
    ASSERT_EQ(e.size(), 7u);
    const int voices[] = {8, 9, 10, 11, 8, 9, 10};
    for (size_t i = 0; i < e.size(); ++i)
        EXPECT_EQ(e[i].voice, voices[i]);
}

TEST(SynthPattern, EventsCarryTheTemplateMovedToTheirStart)
{
    // Nearly every field gets its own value, so one that is dropped or swapped on the way into the
    // event shows up.
    SynthInstrument inst = plain_instrument();
    inst.waveform = 2;
    inst.filter_env = true;
    inst.amp_env = true;
    inst.highpass = true;
    inst.volume = 0.25;
    inst.amp_start = 1;
    inst.amp_peak = 5;
    inst.amp_end = 800;
    inst.cutoff = 0.93;
    inst.filter_start = 2;
    inst.filter_peak = 6;
    inst.filter_end = 9000;
    inst.resonance = 0.4;
    inst.sweep_offset = 7;
    inst.pan = -0.3;
    inst.noise = 0.6;
    const double start = 64 * synth_beat;
    std::vector<NoteEvent> e = schedule(".A", inst, 30, 1, start, 2);
    ASSERT_EQ(e.size(), 1u);
    // The dot takes one step, and step_div 2 makes that half a beat.
    const double t = start + synth_beat / 2;
    EXPECT_EQ(e[0].start, t);
    EXPECT_EQ(e[0].voice, 30);
    EXPECT_EQ(e[0].reserved, 0);
    EXPECT_EQ(e[0].waveform, 2);
    EXPECT_TRUE(e[0].filter_env && e[0].amp_env && e[0].highpass);
    // The volume is not copied as it stands: the template's 0.25 arrives as 0.3, which is 1.2
    // times as much.
    EXPECT_DOUBLE_EQ(e[0].volume, 0.3);
    // Envelope times in a template count from the note's start; in the event they are absolute
    // clock times, so t is added to all six.
    EXPECT_EQ(e[0].amp_start, 1 + t);
    EXPECT_EQ(e[0].amp_peak, 5 + t);
    EXPECT_EQ(e[0].amp_end, 800 + t);
    EXPECT_EQ(e[0].filter_start, 2 + t);
    EXPECT_EQ(e[0].filter_peak, 6 + t);
    EXPECT_EQ(e[0].filter_end, 9000 + t);
    EXPECT_EQ(e[0].cutoff, 0.93);
    EXPECT_EQ(e[0].resonance, 0.4);
    EXPECT_EQ(e[0].sweep_offset, 7); // no sweep: left as it is
    EXPECT_EQ(e[0].pan, -0.3);
    EXPECT_EQ(e[0].noise, 0.6);

    inst.sweep = -0.0001;
    e = schedule(".A", inst, 30, 1, start, 2);
    ASSERT_EQ(e.size(), 1u);
    // Adding this offset to the clock gives the samples since the note began, plus the template's
    // 7.
    EXPECT_EQ(e[0].sweep_offset, 7 - t); // the sweep runs from the note's start
    EXPECT_EQ(e[0].sweep, -0.0001);
}

TEST(SynthPattern, BeatLiteralPlacesRowSevenJustAfterItsBeat)
{
    const double start = 130 * synth_beat;
    // The product rounds to just above a whole sample. Since an event waits for the first frame at
    // or after its start, the note begins on frame 2646001, not 2646000; a slightly different beat
    // constant could move it by a frame.
    EXPECT_EQ(start, 2646000.0000000005);
    EXPECT_GT(start, 2646000.0);
    EXPECT_EQ(std::ceil(start), 2646001.0); // the first frame at or after it
}

TEST(SynthPatternDeathTest, VoiceGroupsMustFitTheVoices)
{
    const SynthInstrument inst = plain_instrument();
    // EXPECT_DEATH runs its statement in a child process, so these calls leave this process's
    // queue alone. The string has to match the failure message.
    EXPECT_DEATH(schedule_pattern("A", inst, 0, 0, 0.0, 1), "voice_count > 0");
    EXPECT_DEATH(schedule_pattern("A", inst, 30, 4, 0.0, 1), "first_voice");
    EXPECT_DEATH(schedule_pattern("A", inst, -1, 1, 0.0, 1), "first_voice");
    // Events left by earlier tests would spoil the count below. Voice 31 on its own still fits,
    // whereas a group of four from voice 30 does not.
    init_synth();
    schedule_pattern("A", inst, 31, 1, 0.0, 1);
    EXPECT_EQ(note_events.size(), 1u);
}

TEST(SynthEnvelope, SmoothstepAttackAndRelease)
{
    const struct {
        double t, e;
    } cases[] = {{-5, 0},      {100, 0},      {125, 0.15625}, {150, 0.5},   {175, 0.84375},
                 {200, 1},     {250, 0.84375}, {300, 0.5},    {400, 0},     {401, 0}};
    // Each slope is 3u^2 - 2u^3 with u the fraction covered. At t = 125, u = 0.25 gives 0.1875 -
    // 0.03125 = 0.15625; at 250 the release has u = (400 - 250) / 200 = 0.75 and gives 0.84375.
    for (const auto& c : cases)
        EXPECT_NEAR(synth_envelope(c.t, 100, 200, 400), c.e, 1e-12) << "t " << c.t;
    // An instant attack or release never divides by zero.
    EXPECT_EQ(synth_envelope(10, 10, 10, 20), 0.0);
    // With start and peak both at 10 there is no attack left to compute: 15 is halfway down the
    // release. At exactly 10, above, the envelope is still 0.
    EXPECT_EQ(synth_envelope(15, 10, 10, 20), 0.5);
    EXPECT_EQ(synth_envelope(11, 0, 10, 10), 0.0);
}

TEST(SynthVoiceSample, SilentVoicesLeaveTheFilterAlone)
{
    // The first pass mutes the voice by volume, the second by pitch; either one has to end the
    // sample before the filter runs.
    for (int which = 0; which < 2; ++which) {
        SynthVoice v = open_voice(1, 0.01);
        v.noise = 1.0;
        (which ? v.pitch : v.volume) = 0.0;
        // With cutoff 1 a filter step would overwrite all four stages with the new input, so an
        // untouched state proves that it did not run.
        const double state[4] = {0.1, -0.2, 0.3, -0.4};
        std::copy(state, state + 4, v.filter_state);
        EXPECT_EQ(v.sample(1234.0), 0.0);
        EXPECT_TRUE(std::equal(state, state + 4, v.filter_state));
    }
}

TEST(SynthVoiceSample, OscillatorsAverageTheWaveOverTheSample)
{
    // Each x is the mean of the wave from phase t * pitch to (t + 1) * pitch. Waveform 1 rises
    // from -1 to 1 over a cycle: for pitch 0.3 and t = 3 the span 0.9 to 1.2 gives (0.1 * 0.9 -
    // 0.2 * 0.8) / 0.3 = -0.07 / 0.3. Waveform 2 is -1 for half a cycle, then 1: from 0.3 to 0.6
    // that is (-0.2 + 0.1) / 0.3 = -1 / 3. Waveforms 0 and 3 give 0.
    const struct {
        int waveform;
        double pitch, t, x;
    } cases[] = {
        {1, 0.5, 0, -0.5},  {1, 0.5, 1, 0.5},         {1, 0.25, 0, -0.75}, {1, 0.25, 3, 0.75},
        {1, 0.3, 3, -0.07 / 0.3},                     {2, 0.5, 0, -1},     {2, 0.5, 1, 1},
        {2, 0.25, 1, -1},   {2, 0.25, 2, 1},          {2, 0.3, 1, -1.0 / 3.0}, {2, 0.3, 3, -1.0 / 3.0},
        {0, 0.3, 3, 0},     {3, 0.3, 3, 0},
    };
    for (const auto& c : cases) {
        SynthVoice v = open_voice(c.waveform, c.pitch);
        EXPECT_NEAR(v.sample(c.t), c.x, 1e-12) << "waveform " << c.waveform << " pitch " << c.pitch << " t " << c.t;
        // The open filter passes x unchanged; the high-pass of it is nothing.
        EXPECT_NEAR(v.filter_state[3], c.x, 1e-12);
        v.highpass = true;
        // At cutoff 1 the filter forgets its earlier state, so the same t can be sampled twice
        // without the first call affecting the second.
        EXPECT_NEAR(v.sample(c.t), 0.0, 1e-12);
    }
}

TEST(SynthVoiceSample, NoiseIsAddedAndClamped)
{
    const int t = 131072 + 76; // wraps around the table
    synth_noise[76] = 0.4;
    SynthVoice v = open_voice(2, 0.5); // x = -1 over the first half cycle
    v.noise = 0.5;
    // t is even, so at pitch 0.5 the sample covers the -1 half of the square: -1 + 0.5 * 0.4 =
    // -0.8.
    EXPECT_NEAR(v.sample(t), -0.8, 1e-12);
    v.noise = -4.0;
    // Here -1 - 4 * 0.4 = -2.6 is clamped to -1; below, 0 + 3 * 0.4 = 1.2 is clamped to 1.
    EXPECT_NEAR(v.sample(t), -1.0, 1e-12);
    SynthVoice n = open_voice(0, 0.01);
    n.noise = 3.0;
    EXPECT_EQ(n.sample(t), 1.0);
}

TEST(SynthVoiceSample, ResonanceFeedsBackTheLastStage)
{
    SynthVoice v = open_voice(2, 0.5);
    v.resonance = 0.5;
    v.filter_state[3] = 0.4;
    // The last stage is read before the filter updates it: -1 - 0.5 * 0.4 = -1.2. The result
    // passes -1 because the clamp acts on oscillator plus noise, before the feedback is taken off.
    EXPECT_NEAR(v.sample(0), -1.0 - 0.2, 1e-12);
    // The call above left its own output, -1.2, in the last stage, so the stage has to be set
    // again.
    v.filter_state[3] = 3.0; // fed back at most 1
    EXPECT_NEAR(v.sample(0), -1.0 - 0.5, 1e-12);
}

TEST(SynthVoiceSample, FilterAndAmplitudeFollowTheirEnvelopes)
{
    // The sample times in this test are even, so the square at pitch 0.5 gives exactly -1 wherever
    // it is used.
    SynthVoice v = open_voice(2, 0.5);
    v.cutoff = 0.5;
    v.filter_env = true;
    v.filter_start = 100;
    v.filter_peak = 200;
    v.filter_end = 400;
    const double t = 300; // filter envelope 0.5: k = 0.25
    const double k = 0.25;
    // Each stage moves by k from its state, here 0, towards the stage before it: -0.25, -0.0625,
    // -0.015625 and at last -0.00390625.
    double expected = -1.0 * k * k * k * k;
    EXPECT_NEAR(v.sample(t), expected, 1e-15);
    EXPECT_NEAR(v.filter_state[0], -k, 1e-15);

    SynthVoice a = open_voice(2, 0.5);
    a.volume = 0.8;
    a.amp_env = true;
    a.amp_start = 100;
    a.amp_peak = 200;
    a.amp_end = 400;
    // Halfway up the attack the envelope is 0.5, so the output is -0.4. At amp_end it is 0, and
    // with amp_env off the envelope times no longer count.
    EXPECT_NEAR(a.sample(150), -0.8 * 0.5, 1e-12);
    EXPECT_EQ(a.sample(400), 0.0);
    a.amp_env = false;
    EXPECT_NEAR(a.sample(400), -0.8, 1e-12);

    // Closed by its envelope, the filter holds its state.
    SynthVoice c = open_voice(1, 0.01);
    c.filter_env = true;
    c.filter_end = 10;
    c.filter_state[3] = 0.125;
    // Time 500 is past filter_end, so k is 0: no stage moves, and the output is the last stage as
    // it was.
    EXPECT_EQ(c.sample(500), 0.125);
}

TEST(SynthVoiceSample, FallingSweepStaysFinite)
{
    // A note whose sweep has fallen below the smallest double; the filter
    // must not pick up a NaN from it.
    for (int waveform = 1; waveform <= 2; ++waveform) {
        SynthVoice v = open_voice(waveform, cycles_per_sample(146.8));
        v.sweep = -0.0001;
        v.cutoff = 0.5;
        v.resonance = 0.8;
        const double note_start = 1000.0;
        // The sweep runs on clock plus offset, so this starts it at the note, as scheduling does
        // for a template offset of 0.
        v.sweep_offset = -note_start;
        // Sweep times elapsed samples runs from -0.441 at 0.1 s to -1764 at 400 s. The times are
        // closest together from 160 to 170 s, where the product goes from -705.6 to -749.7.
        for (double seconds : {0.1, 100.0, 160.0, 168.0, 170.0, 200.0, 400.0}) {
            for (int i = 0; i < 64; ++i) {
                const double s = v.sample(note_start + seconds * 44100 + i);
                ASSERT_TRUE(std::isfinite(s)) << "waveform " << waveform << " at " << seconds << " s";
            }
            // The state is checked as well as the output, because the filter carries it into later
            // samples: a NaN there would keep coming back through the resonance.
            for (double f : v.filter_state)
                ASSERT_TRUE(std::isfinite(f));
        }
        // There the oscillator gives nothing.
        v.cutoff = 1.0;
        // Cutoff 1 without resonance drops what the filter still holds, so the output is the
        // oscillator alone.
        v.resonance = 0.0;
        EXPECT_EQ(v.sample(note_start + 200 * 44100.0), 0.0);
    }
}

TEST(SynthMix, ChannelConversion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double c;
        int16_t s;
    } cases[] = {{-1.0, -32767}, {-1.5, -32767}, {nan, -32767}, {-std::numeric_limits<double>::infinity(), -32767},
                 {1.0, 32767},   {7.0, 32767},   {0.0, 0},      {0.5, 16383},
                 {-0.5, -16383}, {0.99999, 32766}, {-0.99999, -32766}};
    // Values are clamped to -1 to 1, multiplied by 32767 and cut off toward zero: 0.5 gives
    // 16383.5, stored as 16383, and -0.5 gives -16383. NaN ends at the bottom of the range, and
    // -32768 does not occur.
    for (const auto& c : cases)
        EXPECT_EQ(synth_sample16(c.c), c.s) << c.c;
}

// One frame of the callback with voice 5 playing a constant 0.5 at `pan`.
std::vector<int16_t> mix_one(double pan)
{
    init_synth();
    // After init_synth the clock is 0, so the single frame reads this entry. Waveform 0 adds
    // nothing, which leaves 1.0 * 0.5; the pitch still has to be nonzero or the voice would be
    // mute.
    synth_noise[0] = 0.5;
    SynthVoice& v = synth_voices[5];
    v = open_voice(0, 0.01);
    v.noise = 1.0;
    v.pan = pan;
    Uint8 bytes[4];
    audio_callback(nullptr, bytes, 4);
    // A frame is four bytes: left then right, each 16 bits with the low byte first.
    return {(int16_t)(bytes[0] | bytes[1] << 8), (int16_t)(bytes[2] | bytes[3] << 8)};
}

TEST(SynthMix, PanSplitsAVoiceBetweenTheChannels)
{
    // The left channel gets (1 - pan) / 2 of the voice and the right (1 + pan) / 2. At pan 0.5
    // that is 0.125 and 0.375, or 4095.875 and 12287.625 before truncation; a centred voice
    // reaches each side at half strength.
    EXPECT_EQ(mix_one(-1.0), (std::vector<int16_t>{16383, 0}));
    EXPECT_EQ(mix_one(0.0), (std::vector<int16_t>{8191, 8191}));
    EXPECT_EQ(mix_one(1.0), (std::vector<int16_t>{0, 16383}));
    EXPECT_EQ(mix_one(0.5), (std::vector<int16_t>{4095, 12287}));
}

TEST(SynthMix, ShortCallbacksWriteWholeFramesOnly)
{
    init_synth();
    synth_noise[0] = synth_noise[1] = 0.5;
    synth_voices[0] = open_voice(0, 0.01);
    synth_voices[0].noise = 1.0;
    Uint8 bytes[8];
    std::memset(bytes, 0xab, sizeof bytes);
    // Two bytes are less than a frame, so neither this call nor the empty one may write anything
    // or move the clock.
    audio_callback(nullptr, bytes, 2);
    audio_callback(nullptr, bytes, 0);
    EXPECT_EQ(synth_clock, 0);
    EXPECT_TRUE(std::all_of(bytes, bytes + 8, [](Uint8 b) { return b == 0xab; }));
    audio_callback(nullptr, bytes, 7); // one frame; the rest untouched
    EXPECT_EQ(synth_clock, 1);
    EXPECT_NE(bytes[0], 0xab);
    EXPECT_TRUE(std::all_of(bytes + 4, bytes + 8, [](Uint8 b) { return b == 0xab; }));
}

TEST(SynthMix, EventsStartOnTheFirstFrameAtOrAfterTheirStart)
{
    init_synth();
    synth_noise[0] = synth_noise[1] = synth_noise[2] = synth_noise[3] = 0.5;
    NoteEvent e{};
    // Assigning through the base class copies just the instrument fields of the voice; the event's
    // own start and voice are set below.
    static_cast<SynthInstrument&>(e) = open_voice(0, 0.01);
    e.noise = 1.0;
    e.pan = -1.0;
    e.voice = 3;
    // Frames 0 and 1 come before 1.5, so frame 2 is the first to sound.
    e.start = 1.5;
    note_events.push_back(e);
    // A silent input on a half-open filter, to show the state it inherits.
    synth_voices[4].filter_state[2] = 0.75;
    e.noise = 0.0;
    e.cutoff = 0.5;
    // A volume of 0 would skip the filter. This one keeps it running while adding far less than
    // one 16-bit step to the mix.
    e.volume = 1e-9;
    e.voice = 4;
    note_events.push_back(e);
    // The events were pushed by hand, so the count the callback goes by has to be set by hand too.
    event_count = 2;
    Uint8 bytes[16];
    audio_callback(nullptr, bytes, 8);
    // The notes start on the first frame of this second call, so the clock and next_event must
    // carry over between calls.
    audio_callback(nullptr, bytes + 8, 8);
    const int16_t left[4] = {(int16_t)(bytes[0] | bytes[1] << 8), (int16_t)(bytes[4] | bytes[5] << 8),
                             (int16_t)(bytes[8] | bytes[9] << 8), (int16_t)(bytes[12] | bytes[13] << 8)};
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 16383);
    EXPECT_EQ(left[3], 16383);
    EXPECT_EQ(next_event, 2);
    EXPECT_EQ(synth_clock, 4);
    EXPECT_EQ(synth_voices[3].noise, 1.0);
    // The new note replaced the voice's fields, not its filter state: two
    // samples of 0 through k = 0.5 from 0.75 in the third stage.
    EXPECT_EQ(synth_voices[4].filter_state[2], 0.1875);
    // Until frame 2 voice 4 has volume 0 and its filter rests. Then the third stage goes 0.75,
    // 0.375, 0.1875, while the fourth goes from 0 to 0.5 * 0.375 = 0.1875 and stays, because the
    // third has come down to meet it.
    EXPECT_EQ(synth_voices[4].filter_state[3], 0.1875);
}

TEST(SynthNoise, FillsTheRangeEvenly)
{
    fill_synth_noise();
    double lo = 1, hi = -1, sum = 0;
    int at_minus_one = 0;
    for (double n : synth_noise) {
        lo = std::min(lo, n);
        hi = std::max(hi, n);
        sum += n;
        at_minus_one += n == -1.0;
    }
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.999);
    EXPECT_GT(hi, 0.999);
    // One value spread evenly over -1 to 1 deviates by about 0.577, and the mean by that over the
    // root of the table size, so 0.01 leaves wide room for chance.
    EXPECT_NEAR(sum / synth_noise_size, 0.0, 0.01);
    // A single exact -1 may turn up by chance; two or more would point to values piling up at the
    // lower limit.
    EXPECT_LT(at_minus_one, 2);
}

// ---- the song ----

struct ExpectedRow {
    int first_voice, voice_count;
    double start_beat;
    int step_div;
    // The letter is a label used by these tests: rows with the same letter must play the same
    // text.
    char text;
    double volume;
};

// Indices here and in the tests start at 0, while failure messages print i + 1. The volumes are
// those of the templates, before scheduling raises them.
const ExpectedRow expected_rows[song_row_count] = {
    {0, 4, 0, -4, 'a', 0.3},     {4, 4, 0, -4, 'a', 0.3},     {8, 4, 64, -4, 'b', 0.3},     {12, 4, 64, -4, 'b', 0.3},
    {16, 2, 128, 4, 'c', 0.3},   {18, 2, 129, 4, 'c', 0.2},   {20, 2, 130, 4, 'c', 0.2},    {16, 2, 160, 4, 'd', 0.3},
    {18, 2, 161, 4, 'd', 0.2},   {20, 2, 162, 4, 'd', 0.2},   {28, 1, 128, 4, 'e', 0.25},   {29, 1, 64, 2, 'f', 0.7},
    {30, 1, 64, 2, 'g', 0.3},    {30, 1, 64, 2, 'h', 0.3},    {31, 1, 64, 4, 'i', 0.15},    {8, 2, 240, -4, 'j', 0.4},
    {10, 2, 240, -4, 'j', 0.4},  {12, 2, 240, -8, 'k', 0.2},  {14, 2, 240, -8, 'k', 0.2},   {0, 8, 208, 4, 'l', 0.8},
    {16, 2, 208, 2, 'm', 0.25},  {18, 2, 208.66, 2, 'm', 0.2}, {20, 2, 209.32, 2, 'm', 0.2}, {28, 1, 192, 4, 'n', 0.25},
    {29, 1, 192, 4, 'o', 0.7},   {30, 1, 192, 2, 'p', 0.3},   {30, 1, 192, 2, 'q', 0.3},    {31, 1, 192, 2, 'r', 0.2},
};

TEST(SynthSong, RowsInTableOrder)
{
    std::map<char, const char*> texts;
    for (int i = 0; i < song_row_count; ++i) {
        const SongRow& row = song_rows[i];
        const ExpectedRow& want = expected_rows[i];
        EXPECT_EQ(row.first_voice, want.first_voice) << "row " << i + 1;
        EXPECT_EQ(row.voice_count, want.voice_count) << "row " << i + 1;
        EXPECT_EQ(row.start_beat, want.start_beat) << "row " << i + 1;
        EXPECT_EQ(row.step_div, want.step_div) << "row " << i + 1;
        EXPECT_EQ(row.instrument.volume, want.volume) << "row " << i + 1;
        EXPECT_EQ(row.instrument.sweep_offset, 0.0);
        // Rows naming one text play the very same text.
        auto found = texts.emplace(want.text, row.text);
        // emplace keeps the first pointer stored for a letter, so later rows are compared with it.
        // The operands are char pointers, so this compares addresses, not characters.
        EXPECT_EQ(found.first->second, row.text) << "row " << i + 1;
    }
    // Spot checks of the templates: the kicks, the pluck line, the last snare.
    const SynthInstrument& kick = song_rows[24].instrument;
    EXPECT_EQ(kick.waveform, 2);
    EXPECT_EQ(kick.resonance, 0.8);
    EXPECT_EQ(kick.pitch, 0.6);
    EXPECT_EQ(kick.sweep, -0.0001);
    EXPECT_EQ(kick.filter_end, 6000);
    const SynthInstrument& pluck = song_rows[19].instrument;
    EXPECT_FALSE(pluck.amp_env);
    EXPECT_EQ(pluck.filter_end, 8000);
    EXPECT_EQ(pluck.resonance, 0.9);
    const SynthInstrument& snare = song_rows[27].instrument;
    EXPECT_EQ(snare.resonance, 1.2);
    EXPECT_EQ(snare.noise, 2);
    EXPECT_EQ(snare.pan, -0.1);
    // These rows have no oscillator and a high-pass filter, so their sound comes from noise alone.
    for (int i : {10, 12, 13, 23, 25, 26})
        EXPECT_TRUE(song_rows[i].instrument.waveform == 0 && song_rows[i].instrument.highpass) << "row " << i + 1;
}

TEST(SynthSong, EighteenTextsOfTheListedLengths)
{
    const std::map<char, size_t> lengths = {{'a', 84},  {'b', 56},  {'c', 130}, {'d', 150}, {'e', 256}, {'f', 288},
                                            {'g', 288}, {'h', 288}, {'i', 544}, {'j', 18},  {'k', 27},  {'l', 544},
                                            {'m', 280}, {'n', 512}, {'o', 544}, {'p', 288}, {'q', 288}, {'r', 288}};
    std::map<char, const char*> texts;
    for (int i = 0; i < song_row_count; ++i)
        texts[expected_rows[i].text] = song_rows[i].text;
    ASSERT_EQ(texts.size(), 18u);
    std::set<std::string> distinct;
    size_t total = 0, longest = 0;
    for (const auto& [name, text] : texts) {
        const std::string s = text;
        EXPECT_EQ(s.size(), lengths.at(name)) << "text " << name;
        // 6, 7, 8 and spaces are left out of the set: the reader passes over them without a step,
        // so a stray one in a song text would otherwise go unnoticed.
        EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ#%0123459.-"),
                  std::string::npos)
            << "text " << name;
        distinct.insert(s);
        total += s.size();
        longest = std::max(longest, s.size());
    }
    // The map above counts letters; this set compares contents, so two letters with equal texts
    // would fail here.
    EXPECT_EQ(distinct.size(), 18u);
    EXPECT_EQ(total, 4873u);
    EXPECT_EQ(longest, 544u);
}

// The notes of one row, on their own.
std::vector<NoteEvent> row_events(int i)
{
    const SongRow& row = song_rows[i];
    // Start beats are turned into samples here. The call clears the global queue, so the result
    // holds this row's notes and no others.
    return schedule(row.text, row.instrument, row.first_voice, row.voice_count, row.start_beat * synth_beat,
                    row.step_div);
}

TEST(SynthSong, RowsSharingVoicesDoNotOverlap)
{
    for (int a = 0; a < song_row_count; ++a)
        for (int b = 0; b < song_row_count; ++b) {
            const SongRow& ra = song_rows[a];
            const SongRow& rb = song_rows[b];
            // Voice groups are half-open ranges: voices 0 to 3 and 0 to 7 share, while 16 to 17
            // and 18 to 19 do not.
            const bool share = ra.first_voice < rb.first_voice + rb.voice_count &&
                               rb.first_voice < ra.first_voice + ra.voice_count;
            // For different starts, this leaves the order in which a is the earlier row. Rows with
            // equal starts are compared both ways round, which does no harm.
            if (a == b || !share || ra.start_beat > rb.start_beat)
                continue;
            const std::vector<NoteEvent> ea = row_events(a), eb = row_events(b);
            ASSERT_FALSE(ea.empty());
            ASSERT_FALSE(eb.empty());
            if (ra.start_beat < rb.start_beat) {
                // The earlier row is done before the later one takes over.
                EXPECT_LT(ea.back().start, rb.start_beat * synth_beat) << "rows " << a + 1 << " and " << b + 1;
            } else {
                // Rows from one start put their notes on different steps.
                std::set<double> starts;
                // The starts are compared exactly. The pairs that get here, rows 13 and 14 and
                // rows 26 and 27, have the same start beat and step_div.
                for (const NoteEvent& e : ea)
                    starts.insert(e.start);
                for (const NoteEvent& e : eb)
                    EXPECT_EQ(starts.count(e.start), 0u) << "rows " << a + 1 << " and " << b + 1 << " at beat "
                                                         << e.start / synth_beat;
            }
        }
}

TEST(SynthSong, ArrangementByBeat)
{
    // First and last notes of each row, in beats.
    const struct {
        // The row is an index from 0. The first note must fall within four beats of first, and the
        // last must start before last_by; how long it rings on is not checked.
        int row;
        double first, last_by;
    } cases[] = {
        {0, 0, 208},     {2, 64, 240},    {4, 128, 160},  {7, 160, 208},  {10, 128, 192}, {11, 64, 192},
        {13, 64, 192},   {14, 64, 192},   {15, 240, 400}, {17, 240, 400}, {19, 208, 400},
        {20, 208, 400},  {23, 192, 400},  {24, 192, 400}, {25, 192, 400}, {26, 192, 400}, {27, 192, 400},
    };
    for (const auto& c : cases) {
        const std::vector<NoteEvent> e = row_events(c.row);
        ASSERT_FALSE(e.empty());
        // The small margin absorbs rounding from multiplying by the beat and dividing by it again.
        EXPECT_GE(e.front().start / synth_beat, c.first - 1e-9) << "row " << c.row + 1;
        EXPECT_LT(e.front().start / synth_beat, c.first + 4) << "row " << c.row + 1;
        EXPECT_LT(e.back().start / synth_beat, c.last_by) << "row " << c.row + 1;
    }
}

TEST(SynthSong, PreparedSongIsSortedFromClockZero)
{
    init_synth();
    prepare_song();
    ASSERT_GT(event_count, 1000);
    EXPECT_EQ(event_count, (int)note_events.size());
    // Equal starts pass this check, which the song needs because several rows begin on the same
    // beat.
    EXPECT_TRUE(std::is_sorted(note_events.begin(), note_events.end(),
                               [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; }));
    EXPECT_EQ(next_event, 0);
    EXPECT_EQ(synth_clock, 0);
    // The last sound is the closing pad's last note.
    const double end = song_end();
    // The last note starts at beat 344 and lasts 400000 samples, so the end is about 7401723.08.
    // Rounded up, with one more second added, that makes 7445824 frames.
    EXPECT_EQ(song_frames(), (int)std::ceil(end) + 44100);
    EXPECT_NEAR(end / synth_beat, 344 + 400000 / synth_beat, 1e-9);
}

} // namespace
