// The PNG check and DevIL behind it: any input is refused or decoded without
// a fault or a hang. With the first byte odd, every chunk's CRC is made to
// hold first, so damaged chunk contents reach DevIL. Images above a million
// pixels are only checked: their pixels would outgrow the fuzzer's memory.
#include "PngCheck.h"
#include <IL/il.h>
#include <string>
#include <vector>

namespace {

uint32_t be32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void fix_crcs(std::vector<uint8_t>& png)
{
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = be32(&png[pos]);
        if (length > png.size() - pos - 12)
            return;
        const uint32_t crc = png_crc(&png[pos + 4], 4 + (size_t)length);
        uint8_t* out = &png[pos + 8 + length];
        out[0] = uint8_t(crc >> 24), out[1] = uint8_t(crc >> 16), out[2] = uint8_t(crc >> 8), out[3] = uint8_t(crc);
        pos += 12 + (size_t)length;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilEnable(IL_TYPE_SET);
    ilTypeFunc(IL_UNSIGNED_BYTE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> png(data + 1, data + size);
    if (data[0] & 1)
        fix_crcs(png);
    std::string reason;
    const size_t length = check_png(png.data(), png.size(), reason);
    if (!length)
        return 0;
    if (length > png.size() || (uint64_t)be32(&png[16]) * be32(&png[20]) > (1u << 20))
        return 0;
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoadL(IL_PNG, png.data(), (ILuint)length))
        ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
    ilDeleteImages(1, &image);
    while (ilGetError() != IL_NO_ERROR) {
    }
    return 0;
}
