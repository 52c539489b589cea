/*
 * Walks the chunks of a PNG in memory and lets DevIL decode it only if the whole structure holds.
 * il_load_png() reads the file and passes it to check_png(), whose returned length limits what
 * DevIL sees, so bytes after IEND are left out. Failures come back as 0 or false with a text in
 * reason; check_png() leaves reason alone on success.
 */
#include "PngCheck.h"
#include "InputFile.h"
#include "TextFormat.h"
#include <IL/il.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The casts keep a top byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t read_be32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool is_letter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Returns 0, the failure value of check_png(), so that an error exit is a single return statement.
size_t fail(std::string& reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
size_t fail(std::string& reason, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reason = format_text_v(format, args);
    va_end(args);
    return 0;
}

} // namespace

uint32_t png_crc(const uint8_t* data, size_t size, uint32_t crc)
{
    static uint32_t table[256];
    // Entry 0 is 0 even in a filled table, so entry 1 tells whether it has been built.
    if (!table[1]) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    // Inverting on entry and exit lets a call continue from an earlier result: passing the CRC of
    // one block as crc gives the CRC of both blocks joined.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

size_t check_png(const uint8_t* data, size_t size, std::string& reason)
{
    if (size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0)
        return fail(reason, "not a PNG file");
    size_t pos = sizeof signature;
    for (int index = 0;; ++index) {
        // A chunk has 12 bytes besides its data: length, type and CRC. pos never passes size, so
        // the subtraction cannot wrap.
        if (size - pos < 12)
            return fail(reason, "truncated: no IEND chunk before the end at byte %zu", size);
        const uint32_t length = read_be32(data + pos);
        const uint8_t* type = data + pos + 4;
        if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3]))
            return fail(reason, "damaged chunk type at byte %zu", pos + 4);
        char name[5] = {(char)type[0], (char)type[1], (char)type[2], (char)type[3], 0};
        // Compared by subtraction, since adding a length near 2^32 to pos could overflow where
        // size_t is 32 bits. With size 100 and pos 60, at most 28 data bytes fit.
        if (length > size - pos - 12)
            return fail(reason, "truncated: chunk %s at byte %zu runs past the end", name, pos);
        if (png_crc(type, 4 + (size_t)length) != read_be32(type + 4 + length))
            return fail(reason, "CRC error in chunk %s at byte %zu", name, pos);
        const bool ihdr = std::memcmp(name, "IHDR", 4) == 0;
        if (index == 0 && !ihdr)
            return fail(reason, "the first chunk is %s, not IHDR", name);
        if (index > 0 && ihdr)
            return fail(reason, "a second IHDR chunk at byte %zu", pos);
        if (ihdr) {
            if (length != 13)
                return fail(reason, "IHDR of %u bytes, not 13", length);
            const uint32_t w = read_be32(type + 4), h = read_be32(type + 8);
            if (w < 1 || h < 1 || w > max_png_side || h > max_png_side)
                return fail(reason, "image size %ux%u outside 1 to %u", w, h, max_png_side);
            // The side limit alone is not enough: 16384 x 4096 passes it but takes 256 MiB.
            const uint64_t rgba_bytes = (uint64_t)w * h * 4;
            if (rgba_bytes > max_image_bytes)
                return fail(reason, "image size %ux%u takes %llu bytes as RGBA, more than %llu", w, h,
                            (unsigned long long)rgba_bytes, (unsigned long long)max_image_bytes);
        }
        pos += 12 + (size_t)length;
        if (std::memcmp(name, "IEND", 4) == 0)
            return pos;
    }
}

bool il_load_png(const char* path, std::string& reason)
{
    std::vector<uint8_t> bytes;
    if (!read_input_file(path, bytes, reason))
        return false;
    const size_t length = check_png(bytes.data(), bytes.size(), reason);
    if (!length)
        return false;
    // Empties DevIL's error queue, so the error read after a failed load belongs to this load.
    while (ilGetError() != IL_NO_ERROR) {
    }
    if (ilLoadL(IL_PNG, bytes.data(), (ILuint)length))
        return true;
    const ILenum error = ilGetError();
    if (error == IL_OUT_OF_MEMORY)
        reason = "DevIL ran out of memory decoding it";
    else
        reason = format_text("DevIL cannot decode it (error 0x%04x)", (unsigned)error);
    while (ilGetError() != IL_NO_ERROR) {
    }
    return false;
}
