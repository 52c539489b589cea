// 16-bit stereo PCM WAV files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes interleaved left/right samples at `rate` frames a second; false when
// the file cannot be written completely.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate);
