// How far liba52 reads past a frame: its bit reader has no end check, so the
// track decodes each frame from a copy followed by Ac3Track::decode_padding
// zeros. Each input is a run of frames decoded in turn (the decoder keeps
// state from frame to frame), each from a buffer of the frame and 64 KB of
// zeros; the read position is the decoder's word pointer (Debian's a52.h
// shows the state). A reach past the padding fails; the largest one is
// printed at the end.
#include "ac3_track.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <a52dec/a52.h>
}

namespace {

size_t largest = 0;
volatile size_t sink;

__attribute__((noinline)) void reached(size_t step)
{
    sink = step;
}

void print_largest()
{
    std::printf("largest read past a frame: %zu bytes (padding %zu)\n", largest, Ac3Track::decode_padding);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(print_largest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> buffer(Ac3Track::max_frame_bytes + 65536);
    a52_state_t* state = a52_init(0);
    for (size_t p = 0; p + 7 <= size;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::memcpy(buffer.data(), data + p, 7);
        int flags, rate, bit_rate;
        const size_t len = (size_t)a52_syncinfo(buffer.data(), &flags, &rate, &bit_rate);
        if (len == 0)
            break;
        std::memcpy(buffer.data(), data + p, std::min(len, size - p));
        size_t reach = 0;
        auto note = [&] {
            const size_t r = (size_t)((const uint8_t*)state->buffer_start - buffer.data());
            reach = r > reach ? r : reach;
        };
        flags = A52_STEREO;
        sample_t level = 1;
        if (a52_frame(state, buffer.data(), &flags, &level, 0) == 0) {
            note();
            a52_dynrng(state, nullptr, nullptr);
            for (int block = 0; block < 6; ++block) {
                const int failed = a52_block(state);
                note();
                if (failed)
                    break;
            }
        }
        const size_t past = reach > len ? reach - len : 0;
        if (past > Ac3Track::decode_padding) {
            std::fprintf(stderr, "liba52 read %zu bytes past a frame of %zu\n", past, len);
            __builtin_trap();
        }
        if (past > largest)
            largest = past;
        // Feedback for the fuzzer, which sees nothing inside liba52: one
        // branch per 256 bytes reached.
        for (size_t step = 1; step <= 128; ++step)
            if (past > step * 256)
                reached(step);
        p += len;
    }
    a52_free(state);
    return 0;
}
