// 256 x 256 table of random values and its bilinear, wrapping lookup.
#pragma once
#include "Rng.h"

constexpr int noise_table_size = 256;
typedef float NoiseTable[noise_table_size][noise_table_size];

// noise_table[y][x] = (unit - 0.5) * 2, row after row, from rng.
void fill_noise_table(NoiseTable& noise_table, Rng& rng);

// Bilinear value noise with period 256 in x and y.
float noise_lookup(const NoiseTable& noise_table, float x, float y);
