// Music playback: an AC3 file decoded with liba52 and played through SDL
// audio at 44100 Hz, 16-bit stereo. Where no output device opens, the stream
// plays silently on a monotonic clock with the same positions and end.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint32_t AudioStream; // 0 = none

constexpr uint32_t audio_flag_prescan = 0x20000;
constexpr int audio_attrib_volume = 2;
constexpr int audio_active_stopped = 0;
constexpr int audio_active_playing = 1;

// Opens the output (device -1 = default). The result says whether a real
// device opened; playback works either way.
bool audio_init(int device, uint32_t frequency, uint32_t flags);
// A stream on an AC3 file (length 0 = to the end of the file); 0 when the file
// cannot be opened or holds no AC3 frames. The frames are indexed up front,
// so length and seeks are exact.
AudioStream audio_ac3_stream_create_file(const char* path, uint64_t offset, uint64_t length, uint32_t flags);
// Why the last stream creation failed ("" after a success).
const char* audio_error();
bool audio_channel_play(AudioStream stream, bool restart);
bool audio_channel_set_attribute(AudioStream stream, int attribute, float value);
// Byte positions are of the decoded 16-bit stereo PCM.
constexpr int audio_bytes_per_frame = 4;
// The first whole frame at or after that time: bytes2seconds of the result is
// never less than seconds, and less than one frame more.
uint64_t audio_channel_seconds2bytes(AudioStream stream, double seconds);
double audio_channel_bytes2seconds(AudioStream stream, uint64_t bytes);
bool audio_channel_set_position(AudioStream stream, uint64_t bytes, int mode);
// The position heard now; moves smoothly between output callbacks.
uint64_t audio_channel_get_position(AudioStream stream, int mode);
// Playing (1) until the end has been played, then stopped (0).
int audio_channel_is_active(AudioStream stream);
// The decoded length in bytes.
uint64_t audio_channel_get_length(AudioStream stream);
// The stream's frames whose CRCs hold (the others play as silence).
size_t audio_channel_intact_frames(AudioStream stream);
void audio_free();

// For tests: true when playback runs on the silent clock.
bool audio_is_silent();
