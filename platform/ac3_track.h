// An AC3 track held compressed in memory, with an index of its syncframes and
// an on-demand decoder to interleaved 16-bit stereo at a chosen output rate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Ac3Track {
public:
    static constexpr size_t frame_samples = 1536; // 6 blocks of 256
    static constexpr size_t max_frame_bytes = 3840;
    // liba52's bit reader has no end check: a frame is decoded from a copy
    // followed by this many zeros, well over the most it has been seen to read
    // past a frame (13.6 KB; the fuzz target fuzz_a52 measures it).
    static constexpr size_t decode_padding = 32768;

    Ac3Track() = default;
    ~Ac3Track();
    Ac3Track(const Ac3Track&) = delete;
    Ac3Track& operator=(const Ac3Track&) = delete;

    // Reads [offset, offset + length) of the file (length 0 = to the end) and
    // indexes its complete frames; false when there are none, or the file
    // cannot be read (only a regular file of at most max_input_file_bytes
    // is), or memory runs out (error() says why).
    bool open(const char* path, uint64_t offset, uint64_t length, uint32_t output_rate);
    // The same from bytes in memory.
    bool open_memory(const uint8_t* bytes, size_t size, uint32_t output_rate);
    const std::string& error() const { return error_text; }

    size_t frame_count() const { return frames.size(); }
    // Frames whose CRCs hold: the others play as silence.
    size_t intact_frame_count() const;
    uint32_t source_rate() const { return rate_in; }
    uint64_t length() const { return out_length; } // output samples
    uint64_t position() const { return out_pos; }

    // Moves the read position (clamped to the end); decoding resumes lazily.
    void seek(uint64_t sample);
    // Decodes up to count samples (stereo pairs) into out, scaled by volume;
    // returns how many were written, fewer only at the end. A frame whose
    // CRCs do not check plays as silence.
    size_t read(int16_t* out, size_t count, float volume);

    // How far into its copy the decoder read for the last frame asked for,
    // in bytes from the frame's start; 0 when that frame was not decoded.
    size_t last_reach() const { return reach; }

    // Whether both CRCs of the frame hold (crc1 over its first 5/8, crc2 over
    // the whole frame).
    static bool frame_crcs_hold(const uint8_t* frame, size_t size);

private:
    bool index_frames(uint32_t output_rate);
    void clear_index();
    void clear();
    const float* source_sample(uint64_t index);
    void decode_frame(size_t k);
    void restart_decoder();

    std::vector<uint8_t> data;
    std::vector<size_t> frames;         // file offset of each syncframe
    std::vector<uint16_t> frame_bytes;  // and its size
    std::vector<bool> frame_intact;     // and whether its CRCs hold
    std::vector<uint8_t> scratch;       // the frame being decoded, then zeros
    size_t reach = 0;
    std::string error_text;
    uint32_t rate_in = 0, rate_out = 0;
    uint64_t out_length = 0, out_pos = 0;

    void* decoder = nullptr;             // a52_state_t
    static constexpr size_t none = ~size_t(0);
    size_t current = none;               // frame held in pcm
    float pcm[frame_samples * 2] = {};   // interleaved left, right
    float tail[2] = {};                  // last sample of the frame before it
};
