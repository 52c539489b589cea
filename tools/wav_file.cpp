/*
 * Lays out a 44-byte header and the samples as little-endian bytes in memory, then writes both in
 * one pass. Sizes are computed beforehand, so the header never needs patching.
 */
#include "wav_file.h"
#include <algorithm>
#include <cstdio>

namespace {

void put_u32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

void put_u16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

} // namespace

bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate)
{
    const uint32_t channels = 2, bytes_per_frame = channels * 2;
    // The limit is 2147483629 samples; their bytes plus 36 make 4294967294, which still fits in 32
    // bits.
    if (samples.size() > (0xffffffffu - 36) / 2)
        return false; // beyond what the header's sizes can hold
    const uint32_t data_bytes = (uint32_t)(samples.size() * 2);
    unsigned char header[44];
    std::copy_n("RIFF", 4, header);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    put_u32(header + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, header + 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1); // PCM
    put_u16(header + 22, channels);
    put_u32(header + 24, (uint32_t)rate);
    put_u32(header + 28, (uint32_t)rate * bytes_per_frame);
    put_u16(header + 32, bytes_per_frame);
    put_u16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    put_u32(header + 40, data_bytes);

    std::vector<unsigned char> data(samples.size() * 2);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
    for (size_t i = 0; i < samples.size(); ++i)
        put_u16(&data[2 * i], (uint16_t)samples[i]);

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    ok = ok && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so that it runs even after a failed write; it can also report errors from
    // flushing buffered data.
    return std::fclose(f) == 0 && ok;
}
