// Music playback: the AC3 index and decoder, and the stream API on the silent
// clock and on SDL's disk-writer output.
#include "ac3_crc.h"
#include "ac3_track.h"
#include "MusicClock.h"
#include "Timeline.h"
#include "audio.h"
#include "low_memory.h"
#include "test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <a52dec/a52.h>
}

namespace {

using Clock = std::chrono::steady_clock;
// The output is 16-bit stereo, so a sample pair takes 4 bytes and a second 176400.
constexpr double bytes_per_second = 44100.0 * 4;

// Empty until AudioFiles::SetUp has made the directory, so file() gives a usable path only from
// then on, not while statics are initialised.
std::string temp_dir;
std::string file(const std::string& name) { return temp_dir + "/" + name; }

// The ASSERT needs a void function and returns from this one alone: after a failed command SetUp
// still goes on to the next file, with the failure recorded.
void encode(const std::string& name, const std::string& source, const std::string& args) {
    const std::string command = std::string(FFMPEG_TOOL) + " -v error -y -f lavfi -i \"" + source + "\" " +
                                args + " \"" + file(name) + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Short tracks made once for the whole run.
class AudioFiles : public ::testing::Environment {
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/test_audio_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp_dir = pattern;
        const std::string ac3 = " -c:a ac3 -b:a 128k";
        encode("sine440.ac3", "sine=frequency=440:sample_rate=44100:duration=2", "-ac 2" + ac3);
        encode("sine440_1s.ac3", "sine=frequency=440:sample_rate=44100:duration=1", "-ac 2" + ac3);
        encode("sine1000_48k.ac3", "sine=frequency=1000:sample_rate=48000:duration=1", "-ac 2" + ac3);
        encode("mono440.ac3", "sine=frequency=440:sample_rate=44100:duration=1", "-ac 1" + ac3);
        encode("tone.wav", "sine=frequency=440:sample_rate=44100:duration=1", "-ac 2");
        // Longer than the show, for seeks to its entries.
        encode("silence390.ac3", "anullsrc=channel_layout=stereo:sample_rate=44100", "-t 390 -c:a ac3 -b:a 64k");
        // The damaged variants are cut from one good track. Dropping 200 bytes leaves the last
        // frame incomplete, so it no longer counts; the 1000 bytes put in front move the first
        // frame to offset 1000.
        const std::string track = file_bytes(file("sine440.ac3"));
        write_file(file("empty.ac3"), "");
        write_file(file("text.ac3"), "This is not an AC3 file.\n");
        write_file(file("truncated.ac3"), track.substr(0, track.size() - 200));
        write_file(file("prefixed.ac3"), std::string(1000, 'U') + track);
    }
    void TearDown() override { std::system(("rm -rf \"" + temp_dir + "\"").c_str()); }
};
// Registered while statics are initialised, before the tests run. The framework owns the object
// and deletes it.
const auto* const files_env = ::testing::AddGlobalTestEnvironment(new AudioFiles);

// ffmpeg's encoder delays the signal by 256 samples and pads the last frame.
uint64_t encoded_frames(uint64_t input_samples) {
    // Division rounded up. With AC3's 1536 samples a frame, 88200 input samples become 88456 with
    // the delay, which is 57.6 frames and so 58.
    return (input_samples + 256 + Ac3Track::frame_samples - 1) / Ac3Track::frame_samples;
}

// Length and read count are in sample pairs, hence twice as many values. The seek to 0 lets one
// track be decoded repeatedly, for instance at several volumes. A short read is reported but
// leaves zeros at the end of the result.
std::vector<int16_t> decode_all(Ac3Track& track, float volume = 1.0f) {
    std::vector<int16_t> pcm(size_t(track.length()) * 2);
    track.seek(0);
    EXPECT_EQ(track.read(pcm.data(), size_t(track.length()), volume), track.length());
    return pcm;
}

// --- Index ------------------------------------------------------------------

TEST(Ac3Index, LengthIsTheFramesFound) {
    struct Case { const char* name; uint64_t offset, length; size_t frames; uint32_t rate; };
    const uint64_t whole = file_bytes(file("sine440.ac3")).size();
    // A length of 0 takes the file to its end. The prefixed track is opened both from 0, where the
    // leading bytes must be skipped, and from 1000, where the first frame starts; the length of
    // whole - 200 cuts into the last frame as the truncated file does.
    const Case cases[] = {
        {"sine440.ac3", 0, 0, size_t(encoded_frames(88200)), 44100},
        {"sine1000_48k.ac3", 0, 0, size_t(encoded_frames(48000)), 48000},
        {"mono440.ac3", 0, 0, size_t(encoded_frames(44100)), 44100},
        {"truncated.ac3", 0, 0, size_t(encoded_frames(88200)) - 1, 44100},
        {"prefixed.ac3", 0, 0, size_t(encoded_frames(88200)), 44100},
        {"prefixed.ac3", 1000, 0, size_t(encoded_frames(88200)), 44100},
        {"prefixed.ac3", 1000, whole - 200, size_t(encoded_frames(88200)) - 1, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(c.offset));
        Ac3Track track;
        ASSERT_TRUE(track.open(file(c.name).c_str(), c.offset, c.length, 44100));
        EXPECT_EQ(track.frame_count(), c.frames);
        EXPECT_EQ(track.source_rate(), c.rate);
        // The length is counted at the output rate of 44100, not the file's. The 48 kHz track has
        // 32 frames, or 49152 samples, which become 45158.4 and are cut to 45158; multiplying
        // before dividing keeps that precision.
        EXPECT_EQ(track.length(), uint64_t(c.frames) * Ac3Track::frame_samples * 44100 / c.rate);

        // No audio_init() comes before this: a stream can be made and measured with no output
        // opened. Its length is 4 bytes a pair for the mono track too.
        const AudioStream stream = audio_ac3_stream_create_file(file(c.name).c_str(), c.offset, c.length, 0);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(audio_channel_get_length(stream), track.length() * 4);
    }
    audio_free();
}

TEST(Ac3Index, FilesWithoutFramesGiveNoStream) {
    const uint64_t whole = file_bytes(file("sine440.ac3")).size();
    struct Case { const char* name; uint64_t offset, length; };
    const Case cases[] = {
        {"missing.ac3", 0, 0}, {"empty.ac3", 0, 0}, {"text.ac3", 0, 0}, {"tone.wav", 0, 0},
        {"sine440.ac3", whole, 0}, {"sine440.ac3", 0, 500}, // past the end; less than a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ac3Track track;
        EXPECT_FALSE(track.open(file(c.name).c_str(), c.offset, c.length, 44100));
        EXPECT_EQ(audio_ac3_stream_create_file(file(c.name).c_str(), c.offset, c.length, audio_flag_prescan), 0u);
        const std::string reason = audio_error();
        // The stream API must pass on the track's own reason unchanged, so both are opened with
        // the same arguments and compared.
        EXPECT_EQ(reason, track.error());
        EXPECT_EQ(reason, c.name == std::string("missing.ac3") ? "No such file or directory" : "it holds no AC3 frames");
    }
    // The cases above left a reason behind; a stream that opens has to clear it.
    ASSERT_NE(audio_ac3_stream_create_file(file("sine440.ac3").c_str(), 0, 0, 0), 0u);
    EXPECT_STREQ(audio_error(), "");
    audio_free();
}

// Only regular files of at most 64 MiB are read; the others are refused at
// once, by what they are, without waiting on them.
TEST(Ac3Index, FilesThatAreNotPlainTracksAreRefusedByWhatTheyAre) {
    ASSERT_TRUE(make_fifo(file("fifo.ac3")));
    std::filesystem::create_directory(file("directory.ac3"));
    // The cast keeps the shift in 64 bits, as 8 << 30 does not fit an int. The file is a hole, so
    // its 8 GiB take no disk space worth mentioning.
    ASSERT_TRUE(make_sparse_file(file("huge.ac3"), uint64_t(8) << 30));
    struct Case { std::string path; const char* reason; };
    const Case cases[] = {
        {file("fifo.ac3"), "not a regular file (a FIFO)"},
        {file("directory.ac3"), "not a regular file (a directory)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {file("huge.ac3"), "the file is 8589934592 bytes, more than 67108864"},
    };
    // One limit of 20 seconds covers the whole loop. An open that waited on the FIFO, or a read of
    // /dev/zero without end, would otherwise hang the run.
    const Watchdog watchdog(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ac3Track track;
        EXPECT_FALSE(track.open(c.path.c_str(), 0, 0, 44100));
        EXPECT_EQ(track.error(), c.reason);
        EXPECT_EQ(audio_ac3_stream_create_file(c.path.c_str(), 0, 0, audio_flag_prescan), 0u);
        EXPECT_EQ(audio_error(), std::string(c.reason));
    }
    audio_free();
}

TEST(Ac3IndexDeathTest, MemoryRunningOutIsAReason) {
    if (!LOW_MEMORY_WORKS) GTEST_SKIP() << "the sanitizers abort on a failed allocation";
    // At 40 MiB the file is under the 64 MiB limit, so it is not refused for its size and the
    // allocation of 41943040 bytes is what has to fail.
    ASSERT_TRUE(make_sparse_file(file("forty_mb.ac3"), 40 << 20));
    // The block runs in a child process, so the lowered limit does not reach the other tests. The
    // child reports on stderr, which the pattern is matched against; the leading 0 is the false
    // that open() returned. Exit code 2 makes a limit that could not be set fail the test.
    EXPECT_EXIT(
        {
            if (!limit_address_space(8 << 20)) std::exit(2);
            Ac3Track track;
            const bool opened = track.open(file("forty_mb.ac3").c_str(), 0, 0, 44100);
            std::fprintf(stderr, "%d %s\n", opened, track.error().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^0 out of memory for 41943040 bytes\n$");
}

// --- Decoding ---------------------------------------------------------------

TEST(Ac3Decode, SineDecodesAsTheSameSine) {
    struct Case { const char* name; double frequency; };
    const Case cases[] = {{"sine440.ac3", 440}, {"sine1000_48k.ac3", 1000}, {"mono440.ac3", 440}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ac3Track track;
        ASSERT_TRUE(track.open(file(c.name).c_str(), 0, 0, 44100));
        const std::vector<int16_t> pcm = decode_all(track);
        // Least-squares fit of a sin + b cos over the middle, away from the
        // encoder's delay and the padded end.
        const size_t first = 4096, last = size_t(track.length()) - 4096;
        // The phase step per output sample is taken at 44100 for each case, so the 48 kHz track
        // fits only if its conversion to the output rate keeps the pitch.
        const double w = 2 * M_PI * c.frequency / 44100;
        double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, channel_gap = 0;
        for (size_t n = first; n < last; ++n) {
            const double s = std::sin(w * n), k = std::cos(w * n), x = pcm[2 * n];
            ss += s * s; sc += s * k; cc += k * k; xs += x * s; xc += x * k;
            channel_gap = std::max(channel_gap, std::abs(x - pcm[2 * n + 1]));
        }
        // Solves the two normal equations of the fit by determinants. Over thousands of samples
        // the sine and cosine sums are nearly independent, so det stays far from zero.
        const double det = ss * cc - sc * sc;
        const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
        double residual = 0;
        for (size_t n = first; n < last; ++n) {
            const double e = pcm[2 * n] - (a * std::sin(w * n) + b * std::cos(w * n));
            residual += e * e;
        }
        // The length of (a, b) does not depend on the phase, so the encoder's delay needs no
        // correction here.
        const double amplitude = std::hypot(a, b);
        // lavfi's sine is at 1/8 of full scale, spread over two channels at -3 dB.
        const double expected = 32767 / 8.0 * M_SQRT1_2;
        // The expected amplitude is about 2896, so the tolerance is about 87 steps. The next check
        // holds the root mean square of what the fit leaves over to 0.2 % of the amplitude,
        // roughly 6 steps.
        EXPECT_NEAR(amplitude, expected, expected * 0.03);
        EXPECT_LT(std::sqrt(residual / (last - first)), amplitude * 0.002);
        EXPECT_LE(channel_gap, 2);
    }
}

TEST(Ac3Decode, SeekDecodesWhatPlayingThroughDoes) {
    for (const char* name : {"sine440.ac3", "sine1000_48k.ac3"}) {
        SCOPED_TRACE(name);
        Ac3Track track;
        ASSERT_TRUE(track.open(file(name).c_str(), 0, 0, 44100));
        const std::vector<int16_t> all = decode_all(track);
        const uint64_t length = track.length();
        const size_t f = Ac3Track::frame_samples;
        // One track serves all targets, so the order matters: it goes forward, back to the start,
        // across the edge of a frame, far ahead and back again. The last target leaves 10 pairs,
        // fewer than the 3000 asked for.
        for (uint64_t target : {uint64_t(5000), uint64_t(0), uint64_t(1), uint64_t(f - 1), uint64_t(f),
                                uint64_t(f + 1), uint64_t(10 * f + 700), uint64_t(3 * f), length - 10}) {
            SCOPED_TRACE(target);
            track.seek(target);
            std::vector<int16_t> part(2 * 3000);
            const size_t n = track.read(part.data(), 3000, 1.0f);
            ASSERT_EQ(n, std::min<uint64_t>(3000, length - target));
            // The decoder's dither depends on what it decoded before: 1 LSB.
            const auto near = [](int16_t a, int16_t b) { return std::abs(a - b) <= 1; };
            EXPECT_TRUE(std::equal(part.begin(), part.begin() + 2 * n, all.begin() + 2 * target, near));
            EXPECT_EQ(track.position(), target + n);
        }
        // A seek past the end stops at the length instead of failing, and a read from there gives
        // nothing.
        track.seek(length + 1000);
        EXPECT_EQ(track.position(), length);
        int16_t pair[2];
        EXPECT_EQ(track.read(pair, 1, 1.0f), 0u);
    }
}

TEST(Ac3Decode, VolumeScalesTheSamples) {
    Ac3Track track;
    ASSERT_TRUE(track.open(file("sine440_1s.ac3").c_str(), 0, 0, 44100));
    const std::vector<int16_t> full = decode_all(track), half = decode_all(track, 0.5f),
                               none = decode_all(track, 0.0f);
    // An odd sample has no exact half: for 101 the target is 50.5, and both 50 and 51 pass. At
    // volume 0 the result must be exactly zero.
    for (size_t i = 0; i < full.size(); ++i) {
        ASSERT_LE(std::abs(half[i] - full[i] / 2.0), 1.0) << i;
        ASSERT_EQ(none[i], 0) << i;
    }
}

// --- Damaged frames -----------------------------------------------------------

struct Frame { size_t offset, size; };

// Walks the frames by the size in each header, so it suits a track whose frames follow one another
// from byte 0. The bound leaves the 7 bytes a52_syncinfo reads. A header it rejects gives length
// 0, which is reported and ends the walk, as p would not move on.
std::vector<Frame> frames_of(const std::string& track) {
    std::vector<Frame> frames;
    for (size_t p = 0; p + 7 <= track.size();) {
        int flags, rate, bit_rate;
        const int len = a52_syncinfo(reinterpret_cast<uint8_t*>(const_cast<char*>(track.data() + p)), &flags,
                                     &rate, &bit_rate);
        EXPECT_GT(len, 0) << p;
        if (len <= 0) break;
        frames.push_back({p, size_t(len)});
        p += size_t(len);
    }
    return frames;
}

uint8_t* bytes_at(std::string& s, size_t offset) { return reinterpret_cast<uint8_t*>(&s[offset]); }

TEST(Ac3Damage, EveryDamagedByteFailsTheCrcs) {
    std::string track = file_bytes(file("sine440.ac3"));
    const std::vector<Frame> frames = frames_of(track);
    ASSERT_EQ(frames.size(), size_t(encoded_frames(88200)));
    for (const Frame& f : frames) {
        ASSERT_TRUE(Ac3Track::frame_crcs_hold(bytes_at(track, f.offset), f.size)) << f.offset;
        // The test's CRC writer agrees with the encoder's.
        std::string copy = track.substr(f.offset, f.size);
        ac3_test::make_crcs_hold(bytes_at(copy, 0), f.size);
        ASSERT_EQ(copy, track.substr(f.offset, f.size)) << f.offset;
    }
    const Frame f = frames[3];
    // Bytes 0 and 1 are the sync word, which AC3's CRCs do not cover, so the loop starts after
    // them. Flipping a single bit is an error a CRC is certain to detect, so no byte can pass by
    // chance.
    for (size_t i = 2; i < f.size; ++i) {
        std::string copy = track.substr(f.offset, f.size);
        copy[i] ^= 0x20;
        EXPECT_FALSE(Ac3Track::frame_crcs_hold(bytes_at(copy, 0), f.size)) << "byte " << i;
    }
}

// A frame whose CRCs fail is never decoded (liba52 would read past it, past
// the buffer for the last one): it plays as silence, the rest as before.
TEST(Ac3Damage, DamagedFramePlaysAsSilence) {
    const std::string good = file_bytes(file("sine440.ac3"));
    const std::vector<Frame> frames = frames_of(good);
    Ac3Track reference;
    ASSERT_TRUE(reference.open(file("sine440.ac3").c_str(), 0, 0, 44100));
    const std::vector<int16_t> expected = decode_all(reference);
    const size_t n = Ac3Track::frame_samples;
    // The last frame has no data behind it, and frame 10 has good frames on both sides, so the two
    // cases take different paths through the checks below.
    for (size_t k : {frames.size() - 1, size_t(10)}) {
        SCOPED_TRACE("frame " + std::to_string(k));
        std::string damaged = good;
        // Bytes 60 to 89 lie past the header, so the frame is still found and its size still read:
        // the count and the length must not change. XOR with a nonzero value alters every one of
        // the 30 bytes.
        for (size_t i = 60; i < 90; ++i) damaged[frames[k].offset + i] ^= 0x5a;
        write_file(file("damaged.ac3"), damaged);
        Ac3Track track;
        ASSERT_TRUE(track.open(file("damaged.ac3").c_str(), 0, 0, 44100));
        EXPECT_EQ(track.frame_count(), frames.size());
        EXPECT_EQ(track.length(), reference.length());
        const std::vector<int16_t> pcm = decode_all(track);
        if (k + 1 == frames.size()) {
            EXPECT_EQ(track.last_reach(), 0u); // the last frame was not decoded
        }
        const auto near = [](int16_t a, int16_t b) { return std::abs(a - b) <= 1; };
        // At 44100 a frame gives n pairs, or 2 * n values: frame 10 covers values 30720 to 33791.
        // All before it must match the good track to within 1, and all inside it must be exactly
        // zero.
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 2 * k * n, expected.begin(), near));
        EXPECT_TRUE(std::all_of(pcm.begin() + 2 * k * n, pcm.begin() + 2 * (k + 1) * n, [](int16_t v) { return v == 0; }));
        if (k + 1 < frames.size()) {
            // AC3's transform overlaps neighbouring blocks, so the sound just after a lost frame
            // need not equal the reference. The peak is checked instead; an undamaged sine here
            // reaches about 2896.
            const auto loudest = std::max_element(pcm.begin() + 2 * (k + 1) * n, pcm.begin() + 2 * (k + 2) * n);
            EXPECT_GT(*loudest, 2000); // the sound resumes
        }
    }
}

// The frames whose CRCs hold are counted as the track is indexed: all of a
// good track, all but the damaged ones, none when every frame is damaged.
TEST(Ac3Damage, IntactFramesAreCounted) {
    const std::string good = file_bytes(file("sine440.ac3"));
    const std::vector<Frame> frames = frames_of(good);
    struct Case { const char* name; std::vector<size_t> damaged; size_t intact; };
    std::vector<size_t> all(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) all[k] = k;
    const Case cases[] = {
        {"none damaged", {}, frames.size()},
        {"the first and the last", {0, frames.size() - 1}, frames.size() - 2},
        {"every frame", all, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string track_bytes = good;
        // The last byte of a frame belongs to its second CRC, so changing it leaves the header
        // readable. The frame still counts in frame_count() and drops out of the intact ones
        // alone, even when that leaves none.
        for (size_t k : c.damaged) track_bytes[frames[k].offset + frames[k].size - 1] ^= 0x01; // crc2
        write_file(file("counted.ac3"), track_bytes);
        Ac3Track track;
        ASSERT_TRUE(track.open(file("counted.ac3").c_str(), 0, 0, 44100));
        EXPECT_EQ(track.frame_count(), frames.size());
        EXPECT_EQ(track.intact_frame_count(), c.intact);
        const AudioStream stream = audio_ac3_stream_create_file(file("counted.ac3").c_str(), 0, 0, 0);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(audio_channel_intact_frames(stream), c.intact);
    }
    audio_free();
}

// A frame that makes liba52 read 13440 bytes past it (found by fuzzing the
// decoder), its CRCs made to hold, ends the track: it is decoded from the
// padded copy, and nothing reads past the track's data or the copy.
TEST(Ac3Damage, FarReachingFrameIsDecodedFromItsPaddedCopy) {
    const std::string frame = file_bytes(FIXTURE_DIR "/ac3/far_reaching_frame.ac3");
    ASSERT_EQ(frame.size(), 348u);
    std::string copy = frame;
    // If the CRCs did not hold, the frame would play as silence and the reach measured below would
    // prove nothing.
    ASSERT_TRUE(Ac3Track::frame_crcs_hold(bytes_at(copy, 0), copy.size()));
    const std::string good = file_bytes(file("sine440.ac3"));
    write_file(file("far_reaching.ac3"), good + frame);
    Ac3Track track;
    ASSERT_TRUE(track.open(file("far_reaching.ac3").c_str(), 0, 0, 44100));
    ASSERT_EQ(track.frame_count(), frames_of(good).size() + 1);
    const std::vector<int16_t> pcm = decode_all(track);
    EXPECT_EQ(pcm.size(), 2 * track.length());
    // The reach is counted from the start of the frame: 348 bytes of its own and 13440 beyond,
    // 13788 in all. It has to fit in the largest frame plus the padding.
    EXPECT_EQ(track.last_reach(), frame.size() + 13440);
    EXPECT_LE(track.last_reach(), Ac3Track::max_frame_bytes + Ac3Track::decode_padding);
    // A good last frame reads within itself.
    Ac3Track plain;
    ASSERT_TRUE(plain.open(file("sine440.ac3").c_str(), 0, 0, 44100));
    decode_all(plain);
    // Above zero shows that decoding does record a reach, which gives the zero expected of an
    // undecoded frame its meaning.
    EXPECT_GT(plain.last_reach(), 0u);
    EXPECT_LE(plain.last_reach(), frames_of(good).back().size);
}

// --- Stream API on the silent clock -----------------------------------------

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class SilentPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        // With no device to open, audio_init() returns false, yet the stream calls go on working
        // against the silent clock. The variable has to be set before that call.
        setenv("SDL_AUDIODRIVER", "none", 1); // no such driver: no device opens
        EXPECT_FALSE(audio_init(-1, 44100, 0));
        ASSERT_TRUE(audio_is_silent());
        open("sine440_1s.ac3");
    }
    // The stream on another track in its place.
    void open(const char* name) {
        stream = audio_ac3_stream_create_file(file(name).c_str(), 0, 0, audio_flag_prescan);
        ASSERT_NE(stream, 0u);
        length = audio_channel_get_length(stream);
    }
    void TearDown() override { audio_free(); }

    // The position read between two clock readings lies in the time between.
    void expect_position_between(uint64_t from_bytes, Clock::time_point earliest, Clock::time_point latest) {
        // Here earliest and latest are clock readings taken just before and just after the call
        // that set the position going. The least time that can have passed is before - latest, the
        // most is a reading made after the position minus earliest, so the order of these lines
        // matters. Two sample pairs of slack allow for rounding.
        const Clock::time_point before = Clock::now();
        const uint64_t pos = audio_channel_get_position(stream, 0);
        const double slack = 8 / bytes_per_second;
        const double low = std::chrono::duration<double>(before - latest).count() - slack;
        const double high = seconds_since(earliest) + slack;
        const double moved = (double(pos) - double(from_bytes)) / bytes_per_second;
        // The clock stops at the end of the track, so the lower bound is capped at what was left
        // from from_bytes, which must not exceed length. With 0.5 s left, a reading taken 2 s
        // later need only have moved 0.5 s.
        EXPECT_GE(moved, std::min(low, double(length - from_bytes) / bytes_per_second));
        EXPECT_LE(moved, high);
    }

    AudioStream stream = 0;
    uint64_t length = 0;
};

TEST_F(SilentPlayback, ClockRunsSmoothlyToTheEnd) {
    EXPECT_EQ(audio_channel_is_active(stream), audio_active_stopped);
    EXPECT_EQ(audio_channel_get_position(stream, 0), 0u);

    const Clock::time_point before_play = Clock::now();
    ASSERT_TRUE(audio_channel_play(stream, true));
    const Clock::time_point after_play = Clock::now();
    uint64_t last = 0, reads = 0, moves = 0;
    // The limit of 10 seconds ends the loop if the clock never reaches the end of a track that
    // lasts about one.
    while (audio_channel_is_active(stream) == audio_active_playing && seconds_since(before_play) < 10) {
        const uint64_t pos = audio_channel_get_position(stream, 0);
        ASSERT_EQ(pos % 4, 0u);
        ASSERT_GE(pos, last);
        ASSERT_LT(pos, length);
        // Adds 1 when the position differs from the previous read, for the check on smoothness
        // after the loop.
        moves += pos != last;
        ++reads;
        last = pos;
        if (reads % 50 == 0) expect_position_between(0, before_play, after_play);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(audio_channel_is_active(stream), audio_active_stopped);
    EXPECT_EQ(audio_channel_get_position(stream, 0), length);
    // The end may be noticed late but not early: the track's full duration must have passed since
    // before play was called.
    EXPECT_GE(seconds_since(before_play), length / bytes_per_second);
    EXPECT_GT(moves, reads * 9 / 10); // moves at nearly every read a millisecond apart

    // Playing again from the start.
    ASSERT_TRUE(audio_channel_play(stream, true));
    EXPECT_EQ(audio_channel_is_active(stream), audio_active_playing);
    // Half the track is about half a second, which leaves a slow machine time to get here after
    // the restart.
    EXPECT_LT(audio_channel_get_position(stream, 0), length / 2);
}

TEST_F(SilentPlayback, SeeksMoveTheClock) {
    ASSERT_TRUE(audio_channel_play(stream, true));
    ASSERT_TRUE(audio_channel_set_attribute(stream, audio_attrib_volume, 0.8f));
    EXPECT_FALSE(audio_channel_set_attribute(stream, 1, 0.8f));

    const uint64_t half = audio_channel_seconds2bytes(stream, 0.5);
    // The two readings bracket the seek, as expect_position_between() needs. Half a second is byte
    // 88200, and the clock must run on from there without another play.
    const Clock::time_point before = Clock::now();
    ASSERT_TRUE(audio_channel_set_position(stream, half, 0));
    const Clock::time_point after = Clock::now();
    expect_position_between(half, before, after);
    EXPECT_EQ(audio_channel_is_active(stream), audio_active_playing);

    EXPECT_FALSE(audio_channel_set_position(stream, 0, 1)); // only bytes
    // A position past the end is accepted and cut to the length, and the stream stops there
    // although it was playing.
    ASSERT_TRUE(audio_channel_set_position(stream, length + 4000, 0));
    EXPECT_EQ(audio_channel_get_position(stream, 0), length);
    EXPECT_EQ(audio_channel_is_active(stream), audio_active_stopped);
}

// Space seeks to the next entry's start; the frame after reads the position
// back as the main loop does and switches only if it has reached that start.
// Read before playing, so the clock stands still.
TEST_F(SilentPlayback, SeekToAnEntryReadsBackItsStart) {
    open("silence390.ac3");
    TimelineEntry timeline[timeline_length];
    build_timeline(timeline);
    // Were the track shorter than the show, late seeks would be cut to its end and read back the
    // wrong time. The bytes are worked out in integers: 4 * 441 / 10 is 176.4 a millisecond.
    ASSERT_GT(length, uint64_t(timeline[timeline_length - 1].start_ms + 1) * 4 * 441 / 10); // no clamping
    for (int i = 1; i < timeline_length; ++i) {
        const uint32_t start = timeline[i].start_ms;
        SCOPED_TRACE(start);
        seek_music(stream, start);
        EXPECT_EQ(position_to_ms(music_seconds(stream)), start);
        // In whole bytes: start <= ms < start + 1, at 176.4 bytes a ms.
        const uint64_t bytes = audio_channel_get_position(stream, 0);
        // Both sides are multiplied by 10 to stay in integers. At 8030 ms the seek lands on byte
        // 1416492, and 14164920 equals 8030 * 1764 exactly, so the lower bound has to admit
        // equality.
        EXPECT_GE(bytes * 10, uint64_t(start) * 1764);
        EXPECT_LT(bytes * 10, uint64_t(start + 1) * 1764);
    }
    // Every ms of the show, some of whose frames fall exactly on the ms and
    // read back a hair under it (8030 ms, 8.0299999999999994 s).
    uint32_t short_reads = 0;
    // Mismatches are summed and checked once, so a systematic error gives one message instead of
    // one for each millisecond of the show.
    for (uint32_t ms = 0; ms <= timeline[timeline_length - 1].start_ms; ++ms) {
        seek_music(stream, ms);
        short_reads += position_to_ms(music_seconds(stream)) != ms;
    }
    EXPECT_EQ(short_reads, 0u);
}

TEST_F(SilentPlayback, ConversionsAndUnknownHandles) {
    struct Case { double seconds; uint64_t bytes; };
    // Rounded up to whole frames: 1e-5 s is 0.441 frames, 383.686 s is
    // 16920552.6; 8.03 s is frame 354123 exactly, 13 / 44100 s frame 13.
    const Case to_bytes[] = {{0, 0}, {1, 176400}, {0.5, 88200}, {2.0 / 44100, 8}, {13.0 / 44100, 52},
                             {1e-5, 4}, {383.686, 67682212}, {8.03, 1416492}, {-1, 0}, {NAN, 0}};
    // A negative time and NAN both give byte 0. The cases that are whole frames in exact
    // arithmetic must not be pushed up a frame by rounding: 13 / 44100 s is 52 bytes, not 56.
    for (const Case& c : to_bytes) EXPECT_EQ(audio_channel_seconds2bytes(stream, c.seconds), c.bytes) << c.seconds;
    const Case to_seconds[] = {{0, 0}, {1, 176400}, {1.0 / 44100, 4}, {0.25, 44100}};
    for (const Case& c : to_seconds) EXPECT_DOUBLE_EQ(audio_channel_bytes2seconds(stream, c.bytes), c.seconds);

    // A handle next to the one in use stands for no stream. Calls that act return false, and the
    // queries answer 0 or stopped.
    const AudioStream other = stream + 1;
    EXPECT_FALSE(audio_channel_play(other, true));
    EXPECT_FALSE(audio_channel_set_position(other, 0, 0));
    EXPECT_FALSE(audio_channel_set_attribute(other, audio_attrib_volume, 1));
    EXPECT_EQ(audio_channel_get_position(other, 0), 0u);
    EXPECT_EQ(audio_channel_is_active(other), audio_active_stopped);
    EXPECT_EQ(audio_channel_get_length(other), 0u);
    // Freeing makes a handle that was good until now unknown as well. TearDown calls audio_free()
    // again after this, so a second call has to be harmless.
    audio_free();
    EXPECT_EQ(audio_channel_get_length(stream), 0u);
}

// --- Stream API on a real output: SDL's disk writer -------------------------

// The written output must be silence, the whole track at its volume, then
// silence. Played without and with SDL initialised beforehand, on an output
// faster and one slower than real time, where the position must wait for it.
TEST(DevicePlayback, WritesTheTrackAtItsVolume) {
    struct Case { bool sdl_first; int buffer_ms; };
    // A buffer of 1024 pairs lasts 23.2 ms at 44100. Writing one every 5 ms is therefore over four
    // times real time, and one every 50 ms is less than half of it.
    for (const Case c : {Case{false, 5}, Case{true, 50}}) {
        SCOPED_TRACE(c.sdl_first ? "after SDL_Init" : "without SDL_Init");
        const std::string raw = file("out" + std::to_string(c.buffer_ms) + ".raw");
        // SDL reads these when it opens the device, so they are set before audio_init(). The
        // output file's name carries the delay, which keeps the two cases apart.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", std::to_string(c.buffer_ms).c_str(), 1); // ms per 1024-sample buffer
        if (c.sdl_first) {
            ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO), 0);
        }
        ASSERT_TRUE(audio_init(-1, 44100, 0));
        EXPECT_FALSE(audio_is_silent());

        const AudioStream stream = audio_ac3_stream_create_file(file("sine440_1s.ac3").c_str(), 0, 0, 0);
        ASSERT_NE(stream, 0u);
        const uint64_t length = audio_channel_get_length(stream);
        // Set before playing, so that the whole track is written at half volume and can be matched
        // as one piece below.
        ASSERT_TRUE(audio_channel_set_attribute(stream, audio_attrib_volume, 0.5f));
        ASSERT_TRUE(audio_channel_play(stream, true));
        const Clock::time_point start = Clock::now();
        uint64_t last = 0;
        while (audio_channel_is_active(stream) == audio_active_playing && seconds_since(start) < 30) {
            const uint64_t pos = audio_channel_get_position(stream, 0);
            ASSERT_GE(pos, last);
            ASSERT_LT(pos, length);
            last = pos;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(audio_channel_is_active(stream), audio_active_stopped);
        EXPECT_EQ(audio_channel_get_position(stream, 0), length);
        // The track's 29 frames are 44544 pairs, or 43.5 buffers, rounded up to 44. Playing must
        // take at least 43 delays: 0.215 s in the fast case and 2.15 s in the slow one.
        const double buffers = std::ceil(length / 4 / 1024.0);
        EXPECT_GE(seconds_since(start), (buffers - 1) * c.buffer_ms * 0.001);
        // The device is closed before its output is read back below, so that the file is complete.
        audio_free();
        if (c.sdl_first) {
            EXPECT_TRUE(SDL_WasInit(SDL_INIT_AUDIO)); // left to its owner
            SDL_Quit();
        }

        Ac3Track track;
        ASSERT_TRUE(track.open(file("sine440_1s.ac3").c_str(), 0, 0, 44100));
        // A fresh track decoded from its start goes through the same steps as the stream did, so
        // the samples are expected to be identical and the search allows no tolerance, unlike the
        // comparisons after seeks.
        const std::vector<int16_t> expected = decode_all(track, 0.5f);
        const std::string written = file_bytes(raw);
        const auto* samples = reinterpret_cast<const int16_t*>(written.data());
        const std::vector<int16_t> output(samples, samples + written.size() / 2);
        const auto found = std::search(output.begin(), output.end(), expected.begin(), expected.end());
        ASSERT_NE(found, output.end());
        const auto silent = [](int16_t v) { return v == 0; };
        // The search gives the first full match. What was written before it and after its last
        // sample must be zero, so a stray piece of the track, or a second pass through it, would
        // fail here.
        EXPECT_TRUE(std::all_of(output.begin(), found, silent));
        EXPECT_TRUE(std::all_of(found + expected.size(), output.end(), silent));
    }
}

} // namespace
