// PNG files are checked before DevIL decodes them. DevIL feeds libpng through
// a read function that ignores a short read at the end of the data, so a
// chunk running past the end makes libpng parse stale bytes, which can spin
// forever. Only files whose chunks all lie inside them, with good CRCs,
// reach DevIL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t max_png_side = 16384;
// The most an image may take as RGBA (4096 x 4096); the largest the show
// loads takes 14.7 MB.
constexpr uint64_t max_image_bytes = uint64_t(64) << 20;

// CRC-32 of PNG chunks (over the type and the data).
uint32_t png_crc(const uint8_t* data, size_t size, uint32_t crc = 0);

// The length of the PNG at the start of data, up to the end of its IEND
// chunk, when its structure holds: the signature, IHDR first with sides of 1
// to max_png_side and at most max_image_bytes as RGBA, every chunk inside the
// data with a letter type and a good CRC, IEND last. Otherwise 0, with the
// reason.
size_t check_png(const uint8_t* data, size_t size, std::string& reason);

// Reads the PNG file at path into the bound DevIL image, checked first; false
// with the reason when it cannot be read (only regular files of at most
// max_input_file_bytes are), fails the check or does not decode.
bool il_load_png(const char* path, std::string& reason);
