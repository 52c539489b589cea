/*
 * Plays one AC3 stream at a time through an SDL callback and estimates which sample is being heard
 * between callbacks. Creating a stream replaces the held one under a new handle, and the stream
 * calls look that handle up first, so an old handle gets false or zero. The callback pulls samples
 * from the track and sets a clock anchor, from which position queries extrapolate. Without a
 * device the same clock runs alone to the track's end. Call audio_init before creating a stream,
 * because the track is indexed for the output rate in force at that moment.
 */
#include "audio.h"

#include "ac3_track.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t default_rate = 44100;
constexpr uint16_t buffer_samples = 1024;
constexpr int bytes_per_sample = audio_bytes_per_frame; // 16-bit stereo

struct Stream {
    AudioStream handle = 0;
    Ac3Track track;
    bool playing = false;
    float volume = 1.0f;
    // The heard position: base_pos at base_time, advancing in real time but
    // never past limit (the end of what has been handed to the output).
    uint64_t base_pos = 0, limit = 0;
    Clock::time_point base_time;
    uint64_t last_read = 0; // keeps reads monotonic between seeks
};

struct Output {
    bool device_open = false;
    // True only while audio_init's own start of SDL's audio subsystem is still to be undone; a
    // subsystem the host started is left running.
    bool own_subsystem = false;
    uint32_t rate = default_rate;
    // Not reset by audio_free, so a handle from before it does not match the next stream created.
    AudioStream last_handle = 0;
    std::unique_ptr<Stream> stream;
    std::string error;
} out;

// Shared with the output callback while a device is open.
struct Locked {
    // Both ends test device_open, so the flag must not change while a Locked is alive.
    Locked() { if (out.device_open) SDL_LockAudio(); }
    ~Locked() { if (out.device_open) SDL_UnlockAudio(); }
};

// SDL calls this with its audio lock held, so it takes no Locked of its own. len is in bytes: 4096
// asks for 1024 stereo frames.
void fill_buffer(void*, Uint8* buffer, int len) {
    auto* pcm = reinterpret_cast<int16_t*>(buffer);
    const size_t want = size_t(len) / bytes_per_sample;
    size_t got = 0;
    Stream* s = out.stream.get();
    if (s && s->playing && s->track.position() < s->track.length()) {
        // The anchor is taken before read, which advances the track's position. From position 5000
        // a full read of 1024 gives base_pos 5000 and limit 6024.
        s->base_pos = s->track.position();
        s->base_time = Clock::now();
        got = s->track.read(pcm, want, s->volume);
        s->limit = s->base_pos + got;
    }
    std::memset(pcm + 2 * got, 0, (want - got) * bytes_per_sample);
}

Stream* find(AudioStream handle) {
    Stream* s = out.stream.get();
    return s && handle != 0 && s->handle == handle ? s : nullptr;
}

// Restarts the position clock at the track's read position. With a device
// the clock waits for the callback to hand over data; without one it runs
// to the end of the track.
void reset_clock(Stream& s) {
    s.base_pos = s.track.position();
    s.base_time = Clock::now();
    s.limit = out.device_open ? s.base_pos : s.track.length();
    s.last_read = s.base_pos;
}

uint64_t heard_position(Stream& s) {
    uint64_t pos;
    {
        Locked lock;
        pos = s.base_pos;
        if (s.playing) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - s.base_time).count();
            // The limit stops the clock when callbacks come late: half a second after base_pos
            // 44100 at 44100 Hz would be 66150, but with limit 45124 the answer is 45124.
            pos = std::min(s.base_pos + uint64_t(std::max(elapsed, 0.0) * out.rate), s.limit);
        }
    }
    s.last_read = std::max(s.last_read, pos);
    return s.last_read;
}

double bytes_to_seconds(uint64_t bytes) {
    return double(bytes) / (double(bytes_per_sample) * out.rate);
}

} // namespace

bool audio_init(int, uint32_t frequency, uint32_t) {
    if (out.device_open) return true;
    out.rate = frequency ? frequency : default_rate;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        out.own_subsystem = true;
    }
    SDL_AudioSpec want = {};
    want.freq = int(out.rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = buffer_samples;
    want.callback = fill_buffer;
    // Passing no "obtained" format makes SDL convert to the device's format for us.
    out.device_open = SDL_OpenAudio(&want, nullptr) == 0;
    if (out.device_open) {
        // A stream made before the device opened has its limit at the track's end; this pulls it
        // back so that the clock waits for the callback.
        if (Stream* s = out.stream.get()) reset_clock(*s);
    } else if (out.own_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        out.own_subsystem = false;
    }
    return out.device_open;
}

AudioStream audio_ac3_stream_create_file(const char* path, uint64_t offset, uint64_t length, uint32_t) {
    auto s = std::make_unique<Stream>();
    // Opened before the lock is taken, so reading and indexing the file do not hold up the
    // callback. On failure the current stream stays in place.
    if (!path || !s->track.open(path, offset, length, out.rate)) {
        out.error = path ? s->track.error() : "no file named";
        return 0;
    }
    out.error.clear();
    s->handle = ++out.last_handle;
    reset_clock(*s);
    Locked lock;
    // The assignment also destroys the previous stream, which the callback could otherwise be
    // reading.
    out.stream = std::move(s);
    return out.stream->handle;
}

const char* audio_error() {
    return out.error.c_str();
}

bool audio_channel_play(AudioStream stream, bool restart) {
    Stream* s = find(stream);
    if (!s) return false;
    {
        Locked lock;
        if (restart) s->track.seek(0);
        reset_clock(*s);
        s->playing = true;
    }
    // SDL opens the device paused, so no callback runs until the first play.
    if (out.device_open) SDL_PauseAudio(0);
    return true;
}

bool audio_channel_set_attribute(AudioStream stream, int attribute, float value) {
    Stream* s = find(stream);
    if (!s || attribute != audio_attrib_volume) return false;
    Locked lock;
    s->volume = std::clamp(value, 0.0f, 1.0f);
    return true;
}

uint64_t audio_channel_seconds2bytes(AudioStream stream, double seconds) {
    // Written as a negated test so that NaN gives 0 too.
    if (!find(stream) || !(seconds > 0)) return 0;
    // Rounding up; the product's own rounding can put the ceiling one frame
    // off either way (13 / 44100 s times 44100 is 13.000000000000002).
    uint64_t frame = uint64_t(std::ceil(seconds * out.rate));
    // For 13 / 44100 s the ceiling is 14, but 13 frames already reach that time, so the result is
    // 13 frames, or 52 bytes.
    if (frame > 0 && bytes_to_seconds((frame - 1) * bytes_per_sample) >= seconds)
        --frame;
    else if (bytes_to_seconds(frame * bytes_per_sample) < seconds)
        ++frame;
    return frame * bytes_per_sample;
}

double audio_channel_bytes2seconds(AudioStream stream, uint64_t bytes) {
    return find(stream) ? bytes_to_seconds(bytes) : 0.0;
}

bool audio_channel_set_position(AudioStream stream, uint64_t bytes, int mode) {
    Stream* s = find(stream);
    if (!s || mode != 0) return false;
    Locked lock;
    // The division drops a partial frame: byte 4099 seeks to sample 1024.
    s->track.seek(bytes / bytes_per_sample);
    reset_clock(*s);
    return true;
}

uint64_t audio_channel_get_position(AudioStream stream, int mode) {
    Stream* s = find(stream);
    return s && mode == 0 ? heard_position(*s) * bytes_per_sample : 0;
}

int audio_channel_is_active(AudioStream stream) {
    Stream* s = find(stream);
    if (!s || !s->playing) return audio_active_stopped;
    // Compares the heard position, not the track's read position, which reaches the end as soon as
    // the last samples are handed over. The playing flag itself stays set after the end.
    return heard_position(*s) < s->track.length() ? audio_active_playing : audio_active_stopped;
}

uint64_t audio_channel_get_length(AudioStream stream) {
    Stream* s = find(stream);
    return s ? s->track.length() * bytes_per_sample : 0;
}

size_t audio_channel_intact_frames(AudioStream stream) {
    Stream* s = find(stream);
    return s ? s->track.intact_frame_count() : 0;
}

void audio_free() {
    if (out.device_open) {
        SDL_CloseAudio(); // SDL 1.2 ends its audio subsystem with the device
        if (!out.own_subsystem) SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    if (out.own_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    out.device_open = out.own_subsystem = false;
    // Only after the device is closed, when no callback can still be using the stream.
    out.stream.reset();
    out.rate = default_rate;
}

bool audio_is_silent() {
    return !out.device_open;
}
