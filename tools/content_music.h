// The show's music track, synthesised and encoded to AC3.
#pragma once
#include <string>

// "music/morvadel_-_kestromel.ac3" through the ffmpeg command line.
bool make_music(const std::string& data_dir, const std::string& ffmpeg);
