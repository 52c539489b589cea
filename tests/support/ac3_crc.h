// Makes an AC3 frame's two CRCs hold, for tests that hand damaged frames to
// the decoder: crc1 (the word after the syncword) over the first 5/8 of the
// frame, crc2 (the last word) over the whole frame, the syncword excluded.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ac3_test {

constexpr uint32_t poly = 0x18005; // x^16 + x^15 + x^2 + 1

inline uint16_t crc16(const uint8_t* p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 8;
        for (int k = 0; k < 8; ++k)
            crc = crc & 0x8000 ? (crc << 1) ^ poly : crc << 1;
    }
    return uint16_t(crc);
}

// a * b modulo the polynomial.
inline uint16_t mul(uint16_t a, uint16_t b)
{
    uint32_t r = 0;
    for (int i = 15; i >= 0; --i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= poly;
        if (b >> i & 1)
            r ^= a;
    }
    return uint16_t(r);
}

inline uint16_t power(uint16_t a, uint64_t n)
{
    uint16_t r = 1;
    for (; n; n >>= 1, a = mul(a, a))
        if (n & 1)
            r = mul(r, a);
    return r;
}

inline void make_crcs_hold(uint8_t* frame, size_t size)
{
    const size_t words = size / 2;
    const size_t end1 = 2 * ((words >> 1) + (words >> 3));
    // crc1 leads its part: the remainder with it zeroed, moved back over the
    // part's length (x^-1 is x^15 + x^14 + x).
    frame[2] = frame[3] = 0;
    const uint16_t rest = crc16(frame + 2, end1 - 2);
    const uint16_t crc1 = mul(rest, power(0xc002, 8 * (end1 - 2)));
    frame[2] = uint8_t(crc1 >> 8);
    frame[3] = uint8_t(crc1);
    // crc2 ends the frame: the remainder of all before it.
    const uint16_t crc2 = crc16(frame + 2, size - 4);
    frame[size - 2] = uint8_t(crc2 >> 8);
    frame[size - 1] = uint8_t(crc2);
}

} // namespace ac3_test
