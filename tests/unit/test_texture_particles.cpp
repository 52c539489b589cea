// The particle clouds' CPU tables: the initial states (every w first, then a
// rejection-sampled point each, stored doubled) and the texel coordinates.
#include "TextureParticles.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST(TextureParticles, BallStatesDrawEveryWFirstThenRejectionSampledPoints)
{
    std::vector<float> states((size_t)particle_count * 4);
    Rng rng = scene_rng_state.make();
    fill_particle_ball(states.data(), rng);

    // The same draws by hand: the first draw is particle 0's w.
    Rng check = scene_rng_state.make();
    for (int i = 0; i < particle_count; ++i)
        ASSERT_EQ(states[4 * i + 3], check.unit()) << "w of particle " << i;
    size_t rejected = 0;
    for (int i = 0; i < 1000; ++i) {
        float x, y, z;
        while (true) {
            x = (check.unit() - 0.5f) * 2;
            y = (check.unit() - 0.5f) * 2;
            z = (check.unit() - 0.5f) * 2;
            if (x * x + y * y + z * z <= 1)
                break;
            ++rejected;
        }
        ASSERT_EQ(states[4 * i + 0], 2 * x) << i;
        ASSERT_EQ(states[4 * i + 1], 2 * y) << i;
        ASSERT_EQ(states[4 * i + 2], 2 * z) << i;
    }
    EXPECT_GT(rejected, 0u);

    // Uniform in the ball of radius 2: inside it, mean radius 3/4 of it.
    double radius_sum = 0;
    float max_radius = 0;
    for (int i = 0; i < particle_count; ++i) {
        const float* s = &states[4 * i];
        float r = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        max_radius = std::fmax(max_radius, r);
        radius_sum += r;
    }
    EXPECT_LE(max_radius, 2.0f);
    EXPECT_GT(max_radius, 1.99f);
    EXPECT_NEAR(radius_sum / particle_count, 1.5, 0.005);
}

TEST(TextureParticles, UvsAreTexelCornersInRowOrder)
{
    std::vector<Vec2> uvs(particle_count + 1, Vec2{-1, -1});
    fill_particle_uvs(uvs.data());
    EXPECT_EQ(uvs.size() - 1, 1048576u);
    const struct {
        int i;
        float u, v;
    } cases[] = {
        {0, 0, 0},
        {1, 1 / 1024.0f, 0},
        {1023, 1023 / 1024.0f, 0},
        {1024, 0, 1 / 1024.0f},
        {1025, 1 / 1024.0f, 1 / 1024.0f},
        {particle_count - 1, 1023 / 1024.0f, 1023 / 1024.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uvs[c.i].x, c.u) << c.i;
        EXPECT_EQ(uvs[c.i].y, c.v) << c.i;
    }
    // Nothing past the last particle is written.
    EXPECT_EQ(uvs[particle_count].x, -1);
}
