// AC3 tracks: any input is indexed and played through, with a seek, without
// a fault, and the decoder reads nothing past a frame's padded copy. With the
// first byte odd, every frame's CRCs are made to hold first, so damaged
// frames reach the decoder.
#include "ac3_crc.h"
#include "ac3_track.h"
#include <vector>

extern "C" {
#include <a52dec/a52.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        for (size_t p = 0; p + 7 <= bytes.size();) {
            int flags, rate, bit_rate;
            const size_t len = (size_t)a52_syncinfo(&bytes[p], &flags, &rate, &bit_rate);
            if (len == 0 || p + len > bytes.size()) {
                ++p;
                continue;
            }
            ac3_test::make_crcs_hold(&bytes[p], len);
            p += len;
        }
    }
    Ac3Track track;
    if (!track.open_memory(bytes.data(), bytes.size(), 44100))
        return 0;
    // Frame by frame: the decoder stays inside each frame's padded copy.
    const size_t limit = Ac3Track::max_frame_bytes + Ac3Track::decode_padding;
    std::vector<int16_t> pcm(2 * Ac3Track::frame_samples);
    while (track.read(pcm.data(), Ac3Track::frame_samples, 0.8f) > 0)
        if (track.last_reach() > limit)
            __builtin_trap();
    track.seek(track.length() / 3);
    track.read(pcm.data(), Ac3Track::frame_samples, 1.0f);
    return 0;
}
