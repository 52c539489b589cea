/*
 * Checks the CPU side of the particles: random start positions within a cylinder, and a holder of
 * view matrices that keeps each matrix together with its inverse. The positions come from one
 * stream that runs on from call to call, so a test that needs known values resets it first. The
 * matrix tests cover the zeroed start, the stored values and the failure on a matrix without an
 * inverse.
 */
#include "Particles.h"
#include "Rng.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST(ParticleStartPositions, FillTheCylinderForEachSpawnScale)
{
    const float scales[] = {1.0f, 0.5f, 2.0f};
    const int n = 64 * 64;
    for (float s : scales) {
        SCOPED_TRACE(s);
        reset_particle_start_rng();
        std::vector<float> p(3 * n);
        particle_start_positions(p.data(), n, s);
        float min_y = 1e9f, max_y = -1e9f, max_r2 = 0;
        for (int i = 0; i < n; ++i) {
            float x = p[3 * i], y = p[3 * i + 1], z = p[3 * i + 2];
            // The cylinder stands on the axis x = 0, z = -5 with radius 20 * s. For s = 0.5 that
            // gives a squared radius of at most 100 and heights from 80 to 144; the base at 80
            // does not scale.
            float r2 = x * x + (z + 5) * (z + 5);
            ASSERT_LE(r2, 400 * s * s * (1 + 1e-5f)) << "particle " << i;
            ASSERT_GE(y, 80.0f) << "particle " << i;
            ASSERT_LE(y, 80 + 128 * s) << "particle " << i;
            min_y = std::fmin(min_y, y);
            max_y = std::fmax(max_y, y);
            max_r2 = std::fmax(max_r2, r2);
        }
        // The draws spread over the whole volume.
        EXPECT_LT(min_y, 80 + 2 * s);
        EXPECT_GT(max_y, 80 + 126 * s);
        EXPECT_GT(max_r2, 0.95f * 400 * s * s);
    }
}

TEST(ParticleStartPositions, FirstComesFromTheFixedStateWithRejection)
{
    Rng rng = particle_start_rng_state.make();
    float e, d;
    // Pairs are drawn until one lands in the disc of radius 0.5, so a particle uses two draws for
    // each attempt and one more for its height. The height must be drawn after the loop, or it
    // would take a value meant for the disc.
    do {
        e = rng.unit() - 0.5f;
        d = rng.unit() - 0.5f;
    } while (e * e + d * d > 0.25f);
    float r = rng.unit();

    reset_particle_start_rng();
    float p[3];
    particle_start_positions(p, 1, 1.0f);
    EXPECT_FLOAT_EQ(p[0], 40 * e);
    EXPECT_FLOAT_EQ(p[1], 128 * r + 80);
    EXPECT_FLOAT_EQ(p[2], 40 * d - 5);
}

TEST(ParticleStartPositions, StreamContinuesAcrossCallsUntilReset)
{
    reset_particle_start_rng();
    std::vector<float> two(6);
    particle_start_positions(two.data(), 2, 1.0f);
    // The second reset replays the same stream, so two calls for one particle must give what one
    // call for two gave.
    reset_particle_start_rng();
    float first[3], second[3];
    particle_start_positions(first, 1, 1.0f);
    particle_start_positions(second, 1, 1.0f);
    EXPECT_EQ(first[1], two[1]);
    EXPECT_EQ(second[0], two[3]);
    EXPECT_EQ(second[1], two[4]);
    EXPECT_EQ(second[2], two[5]);
    EXPECT_NE(first[1], second[1]);
}

TEST(ViewMatrices, StartZeroed)
{
    ViewMatrices m;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.modelview_ptr()[i], 0.0f);
        EXPECT_EQ(m.projection_ptr()[i], 0.0f);
        EXPECT_EQ(m.inv_modelview_ptr()[i], 0.0f);
        EXPECT_EQ(m.inv_projection_ptr()[i], 0.0f);
    }
}

TEST(ViewMatrices, StoreMatricesAndTheirInverses)
{
    const Mat4 view = Mat4::translation(1, -2, -45) * Mat4::rotation_y(0.3f) * Mat4::rotation_x(-0.2f);
    // Bottom and top differ in size, so the projection also has an off-centre term for the inverse
    // to undo.
    const Mat4 proj = Mat4::frustum(-0.002f, 0.002f, -0.0011f, 0.0012f, 0.0038f, 256);
    ViewMatrices m;
    m.set_modelview(view.m);
    m.set_projection(proj.m);

    struct Case {
        const char* name;
        const float* matrix;
        const float* inverse;
        const Mat4& expected;
    } cases[] = {{"modelview", m.modelview_ptr(), m.inv_modelview_ptr(), view},
                 {"projection", m.projection_ptr(), m.inv_projection_ptr(), proj}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 a, b;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(c.matrix[i], c.expected[i]);
            a[i] = c.matrix[i];
            b[i] = c.inverse[i];
        }
        const Mat4 product = a * b;
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so the product is compared
        // with the identity.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << "entry " << i;
    }
}

TEST(ViewMatricesDeathTest, SingularMatrixFailsTheInverse)
{
    Mat4 singular = Mat4::identity();
    // With this entry gone the determinant is 0. The death tests look for the failed condition in
    // the child's error output, with the brackets escaped because the pattern is a regular
    // expression.
    singular[10] = 0; // a zero column
    ViewMatrices m;
    EXPECT_DEATH(m.set_projection(singular.m), "d!=T\\(0\\)");
    EXPECT_DEATH(m.set_modelview(Mat4::diagonal(0, 0, 0, 0).m), "d!=T\\(0\\)");
}
