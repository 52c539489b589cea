#include "ac3_track.h"
#include "InputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <a52dec/a52.h>
}

namespace {

// Reads [offset, offset + length) of the file (length 0 = to the end).
bool read_file(const char* path, uint64_t offset, uint64_t length, std::vector<uint8_t>& out, std::string& error) {
    uint64_t size = 0;
    FILE* file = open_input_file(path, "rb", error, &size);
    if (!file) return false;
    const uint64_t available = offset < size ? size - offset : 0;
    const size_t n = size_t(length ? std::min(length, available) : available);
    bool ok = std::fseek(file, long(std::min(offset, size)), SEEK_SET) == 0;
    if (ok) {
        try {
            out.assign(n, 0);
            ok = std::fread(out.data(), 1, n, file) == n;
            if (!ok) error = "cannot read it";
        } catch (const std::bad_alloc&) {
            error = out_of_memory_reason(n);
            ok = false;
        }
    } else {
        error = "cannot read it";
    }
    std::fclose(file);
    return ok;
}

// CRC-16 with the polynomial x^16 + x^15 + x^2 + 1, most significant bit first.
uint16_t crc16(const uint8_t* p, size_t n) {
    static uint16_t table[256];
    if (!table[1]) {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i << 8;
            for (int k = 0; k < 8; ++k) c = c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1;
            table[i] = uint16_t(c);
        }
    }
    unsigned crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8 ^ table[(crc >> 8 ^ p[i]) & 0xff]) & 0xffff;
    return uint16_t(crc);
}

int16_t to_s16(float v) {
    float s = std::nearbyint(v * 32767.0f);
    return int16_t(std::clamp(s, -32768.0f, 32767.0f));
}

} // namespace

Ac3Track::~Ac3Track() {
    if (decoder) a52_free(static_cast<a52_state_t*>(decoder));
}

bool Ac3Track::frame_crcs_hold(const uint8_t* frame, size_t size) {
    // The checks exclude the syncword; each covered part, its CRC word
    // included, leaves a remainder of 0.
    const size_t words = size / 2;
    const size_t five_eighths = 2 * ((words >> 1) + (words >> 3));
    return size >= 8 && crc16(frame + 2, five_eighths - 2) == 0 && crc16(frame + 2, size - 2) == 0;
}

bool Ac3Track::open(const char* path, uint64_t offset, uint64_t length, uint32_t output_rate) {
    error_text.clear();
    try {
        if (read_file(path, offset, length, data, error_text)) return index_frames(output_rate);
    } catch (const std::bad_alloc&) {
        error_text = "out of memory indexing its frames";
    }
    clear();
    return false;
}

bool Ac3Track::open_memory(const uint8_t* bytes, size_t size, uint32_t output_rate) {
    error_text.clear();
    try {
        data.assign(bytes, bytes + size);
        return index_frames(output_rate);
    } catch (const std::bad_alloc&) {
        error_text = "out of memory indexing its frames";
    }
    clear();
    return false;
}

// The index released, as for a track without frames.
void Ac3Track::clear_index() {
    std::vector<size_t>().swap(frames);
    std::vector<uint16_t>().swap(frame_bytes);
    std::vector<bool>().swap(frame_intact);
    rate_in = 0;
    out_length = 0;
    seek(0);
}

void Ac3Track::clear() {
    std::vector<uint8_t>().swap(data);
    std::vector<uint8_t>().swap(scratch);
    clear_index();
}

size_t Ac3Track::intact_frame_count() const {
    return size_t(std::count(frame_intact.begin(), frame_intact.end(), true));
}

bool Ac3Track::index_frames(uint32_t output_rate) {
    clear_index();
    // A frame counts when it is complete and followed by the next syncword
    // (or by too little to hold one); anything else is skipped byte by byte.
    const size_t size = data.size();
    for (size_t p = 0; p + 7 <= size;) {
        int flags, rate, bit_rate;
        size_t len = size_t(a52_syncinfo(&data[p], &flags, &rate, &bit_rate));
        bool ok = len > 0 && p + len <= size && (rate_in == 0 || uint32_t(rate) == rate_in);
        if (ok && p + len + 2 <= size) ok = data[p + len] == 0x0b && data[p + len + 1] == 0x77;
        if (!ok) {
            ++p;
            continue;
        }
        rate_in = uint32_t(rate);
        frames.push_back(p);
        frame_bytes.push_back(uint16_t(len));
        frame_intact.push_back(frame_crcs_hold(&data[p], len));
        p += len;
    }
    if (frames.empty()) {
        if (error_text.empty()) error_text = "it holds no AC3 frames";
        return false;
    }
    scratch.assign(max_frame_bytes + decode_padding, 0);
    rate_out = output_rate;
    out_length = uint64_t(frames.size()) * frame_samples * rate_out / rate_in;
    return true;
}

void Ac3Track::seek(uint64_t sample) {
    out_pos = std::min(sample, out_length);
    current = none;
}

size_t Ac3Track::read(int16_t* out, size_t count, float volume) {
    const size_t n = size_t(std::min<uint64_t>(count, out_length - out_pos));
    const uint64_t source_length = uint64_t(frames.size()) * frame_samples;
    for (size_t j = 0; j < n; ++j, ++out_pos) {
        // Linear interpolation between the two source samples around out_pos.
        const uint64_t p = out_pos * rate_in;
        const uint64_t i = p / rate_out;
        const float t = float(p % rate_out) / float(rate_out);
        const float* a = source_sample(i);
        float left = a[0], right = a[1];
        if (t > 0 && i + 1 < source_length) {
            const float* b = source_sample(i + 1);
            left += t * (b[0] - left);
            right += t * (b[1] - right);
        }
        out[2 * j] = to_s16(left * volume);
        out[2 * j + 1] = to_s16(right * volume);
    }
    return n;
}

// Samples are asked for in non-decreasing order but for a seek; the sample
// just before the held frame stays available for the interpolation.
const float* Ac3Track::source_sample(uint64_t index) {
    const size_t k = size_t(index / frame_samples);
    const size_t i = size_t(index % frame_samples);
    if (current != none && k + 1 == current && i == frame_samples - 1) return tail;
    if (current == none || k != current) {
        if (current != none && k == current + 1) {
            std::copy(pcm + 2 * (frame_samples - 1), pcm + 2 * frame_samples, tail);
        } else {
            // A jump: a fresh decoder, primed with the frame before for the
            // overlap of the first block.
            restart_decoder();
            if (k > 0) decode_frame(k - 1);
            std::copy(pcm + 2 * (frame_samples - 1), pcm + 2 * frame_samples, tail);
        }
        decode_frame(k);
    }
    return pcm + 2 * i;
}

void Ac3Track::restart_decoder() {
    if (decoder) a52_free(static_cast<a52_state_t*>(decoder));
    decoder = a52_init(0);
    std::fill(std::begin(pcm), std::end(pcm), 0.0f);
}

void Ac3Track::decode_frame(size_t k) {
    auto* state = static_cast<a52_state_t*>(decoder);
    current = k;
    int flags = A52_STEREO;
    sample_t level = 1, bias = 0;
    size_t block = 0;
    const uint8_t* frame = &data[frames[k]];
    const size_t size = frame_bytes[k];
    // A damaged frame is never decoded: the decoder would read past it.
    bool intact = state && frame_intact[k];
    if (intact) {
        std::copy(frame, frame + size, scratch.begin());
        std::fill(scratch.begin() + size, scratch.begin() + max_frame_bytes, 0); // the padding stays 0
    }
    // The decoder's word pointer (Debian's a52.h shows its state).
    reach = 0;
    const auto note_reach = [&] {
        reach = std::max(reach, size_t(reinterpret_cast<const uint8_t*>(state->buffer_start) - scratch.data()));
    };
    if (intact && a52_frame(state, scratch.data(), &flags, &level, bias) == 0) {
        note_reach();
        a52_dynrng(state, nullptr, nullptr);
        const bool mono = (flags & A52_CHANNEL_MASK) == A52_MONO;
        for (; block < 6; ++block) {
            const bool failed = a52_block(state) != 0;
            note_reach();
            if (failed) break;
            const sample_t* s = a52_samples(state);
            float* dst = pcm + 2 * 256 * block;
            for (size_t j = 0; j < 256; ++j) {
                dst[2 * j] = float(s[j]);
                dst[2 * j + 1] = float(mono ? s[j] : s[256 + j]);
            }
        }
    }
    // A damaged frame or block plays as silence.
    std::fill(pcm + 2 * 256 * block, std::end(pcm), 0.0f);
}
