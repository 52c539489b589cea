// An AC3 track held compressed in memory, with an index of its syncframes and
// an on-demand decoder to interleaved 16-bit stereo at a chosen output rate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class Ac3Track {
public:
    static constexpr size_t frame_samples = 1536; // 6 blocks of 256

    Ac3Track() = default;
    ~Ac3Track();
    Ac3Track(const Ac3Track&) = delete;
    Ac3Track& operator=(const Ac3Track&) = delete;

    // Reads [offset, offset + length) of the file (length 0 = to the end) and
    // indexes its complete frames; false when there are none.
    bool open(const char* path, uint64_t offset, uint64_t length, uint32_t output_rate);

    size_t frame_count() const { return frames.size(); }
    uint32_t source_rate() const { return rate_in; }
    uint64_t length() const { return out_length; } // output samples
    uint64_t position() const { return out_pos; }

    // Moves the read position (clamped to the end); decoding resumes lazily.
    void seek(uint64_t sample);
    // Decodes up to count samples (stereo pairs) into out, scaled by volume;
    // returns how many were written, fewer only at the end.
    size_t read(int16_t* out, size_t count, float volume);

private:
    const float* source_sample(uint64_t index);
    void decode_frame(size_t k);
    void restart_decoder();

    std::vector<uint8_t> data;
    std::vector<size_t> frames; // file offset of each syncframe
    uint32_t rate_in = 0, rate_out = 0;
    uint64_t out_length = 0, out_pos = 0;

    void* decoder = nullptr;             // a52_state_t
    static constexpr size_t none = ~size_t(0);
    size_t current = none;               // frame held in pcm
    float pcm[frame_samples * 2] = {};   // interleaved left, right
    float tail[2] = {};                  // last sample of the frame before it
};
