// Bytes of the random volume and the random 2D texture.
#include "RenderTargets.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// 16384 texels, so an RGBA buffer takes 65536 bytes while the stream gives up 49152 draws, three
// to a texel.
constexpr int texels2d = 128 * 128;

// The generator comes in by value, so the caller's own copy does not advance. The skipped draws
// let a test begin its expected bytes at a later point of the stream.
std::vector<unsigned char> low_bytes_of_draws(Rng rng, size_t skip, size_t count)
{
    for (size_t i = 0; i < skip; ++i)
        rng.next_u64();
    std::vector<unsigned char> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (unsigned char)(rng.next_u64() & 0xff);
    return out;
}

// The 2D texture as RGB triples, alpha dropped.
std::vector<unsigned char> rgb_of(const std::vector<unsigned char>& rgba)
{
    std::vector<unsigned char> rgb;
    // Steps by whole texels and reads up to i + 2, so the size must be a multiple of four.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

} // namespace

TEST(NoiseTextures, VolumeIsLowBytesOfFixedStateDraws)
{
    for (int n : {1, 16, 32}) {
        const size_t count = (size_t)n * n * n * 3;
        // The extra last byte is a guard: it keeps 0xee as long as the fill stays within count
        // bytes.
        std::vector<unsigned char> bytes(count + 1, 0xee);
        Rng rng = noise_texture_rng_state.make();
        fill_noise3d_bytes(bytes.data(), n, rng);
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + count),
                  low_bytes_of_draws(noise_texture_rng_state.make(), 0, count))
            << "n=" << n;
        EXPECT_EQ(bytes[count], 0xee) << "writes past the volume, n=" << n;
        // Exactly one draw per byte.
        Rng reference = noise_texture_rng_state.make();
        for (size_t i = 0; i < count; ++i)
            reference.next_u64();
        // Equal bytes alone would not show a draw taken and dropped at the end; the next value of
        // both generators does.
        EXPECT_EQ(rng.next_u64(), reference.next_u64()) << "n=" << n;
    }
}

TEST(NoiseTextures, FlatTextureIsRgbFromDrawsWithZeroAlpha)
{
    std::vector<unsigned char> rgba(texels2d * 4 + 1, 0xee);
    Rng rng = noise_texture_rng_state.make();
    fill_noise2d_bytes(rgba.data(), rng);
    EXPECT_EQ(rgba[texels2d * 4], 0xee);
    // The guard has to go before rgb_of, which would otherwise start a texel on it and read past
    // the end.
    rgba.pop_back();

    Rng fixed = noise_texture_rng_state.make();
    const uint64_t first = fixed.next_u64(), second = fixed.next_u64(), third = fixed.next_u64();
    EXPECT_EQ(rgba[0], first & 0xff);
    EXPECT_EQ(rgba[1], second & 0xff);
    EXPECT_EQ(rgba[2], third & 0xff);

    EXPECT_EQ(rgb_of(rgba), low_bytes_of_draws(noise_texture_rng_state.make(), 0, texels2d * 3));
    for (int i = 0; i < texels2d; ++i)
        ASSERT_EQ(rgba[4 * i + 3], 0) << "texel " << i;
}

TEST(NoiseTextures, DepthBuilderFlatTextureContinuesAfterVolume)
{
    // The volume takes 16 * 16 * 16 * 3 = 12288 draws, which is the skip expected for the flat
    // texture further down.
    const int n = 16;
    std::vector<unsigned char> volume((size_t)n * n * n * 3);
    std::vector<unsigned char> after_volume(texels2d * 4), alone(texels2d * 4);

    Rng depth_builder = noise_texture_rng_state.make();
    fill_noise3d_bytes(volume.data(), n, depth_builder);
    fill_noise2d_bytes(after_volume.data(), depth_builder);

    Rng flat_builder = noise_texture_rng_state.make();
    fill_noise2d_bytes(alone.data(), flat_builder);

    // Both generators start in the same state, so the difference comes from the volume's draws
    // alone.
    EXPECT_NE(after_volume, alone);
    EXPECT_EQ(rgb_of(after_volume), low_bytes_of_draws(noise_texture_rng_state.make(), volume.size(), texels2d * 3));
}
