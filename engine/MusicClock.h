// The show's clock: the music position, read and set in the main loop's terms.
#pragma once
#include "audio.h"
#include <cstdint>

// Music position in seconds (negative or undefined counts as 0).
double music_seconds(AudioStream stream);

// Moves the music to ms: the main loop then reads at least ms (through
// position_to_ms), and less than ms + 1.
void seek_music(AudioStream stream, uint32_t ms);
