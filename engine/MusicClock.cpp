#include "MusicClock.h"
#include "Timeline.h"

double music_seconds(AudioStream stream)
{
    return audio_channel_bytes2seconds(stream, audio_channel_get_position(stream, 0));
}

void seek_music(AudioStream stream, uint32_t ms)
{
    uint64_t bytes = audio_channel_seconds2bytes(stream, ms * 0.001);
    // A frame exactly at ms can read back a hair under it (8030 ms reads
    // 8.0299999999999994 s, so 8029 ms): the next frame, 23 us on, reads ms.
    if (position_to_ms(audio_channel_bytes2seconds(stream, bytes)) < ms)
        bytes += audio_bytes_per_frame;
    audio_channel_set_position(stream, bytes, 0);
}
