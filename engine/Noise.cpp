#include "Noise.h"
#include <cmath>

void fill_noise_table(NoiseTable& noise_table, Rng& rng)
{
    for (int y = 0; y < noise_table_size; ++y)
        for (int x = 0; x < noise_table_size; ++x)
            noise_table[y][x] = (rng.unit() - 0.5f) * 2;
}

namespace {

// Splits a coordinate into a cell in 0..255 and the fraction inside it.
// The fraction is taken before the cell wraps, so a value that rounds up to
// exactly 256 lands on cell 0; a non-finite coordinate counts as 0.
void wrap_coordinate(float c, int& cell, float& fraction)
{
    if (!std::isfinite(c))
        c = 0;
    float r = std::fmod(c, float(noise_table_size));
    if (r < 0)
        r += noise_table_size;
    int i = int(r);
    fraction = r - float(i);
    cell = i & (noise_table_size - 1);
}

} // namespace

float noise_lookup(const NoiseTable& noise_table, float x, float y)
{
    int ix, iy;
    float fx, fy;
    wrap_coordinate(x, ix, fx);
    wrap_coordinate(y, iy, fy);
    int ix1 = (ix + 1) & (noise_table_size - 1);
    int iy1 = (iy + 1) & (noise_table_size - 1);
    return (1 - fy) * ((1 - fx) * noise_table[iy][ix] + fx * noise_table[iy][ix1]) +
           fy * ((1 - fx) * noise_table[iy1][ix] + fx * noise_table[iy1][ix1]);
}
