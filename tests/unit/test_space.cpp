// The space scene's CPU side: the triangle table, the precompute's passes,
// the spin's bursts, the samples and their accumulation, the camera (zoom,
// tilt, sway, spin, sprite width) and the hand frame on screen.
#include "SpaceScene.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void expect_matrix(const Mat4& actual, const Mat4& expected, float tolerance, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << ", element " << k;
}

NoiseTable& noise()
{
    static NoiseTable table;
    static bool filled = false;
    if (!filled) {
        Rng rng = scene_rng_state.make();
        fill_noise_table(table, rng);
        filled = true;
    }
    return table;
}

} // namespace

TEST(SpaceTriangleTable, EveryPointLiesInTheTriangleDrawnFromItsOwnGenerator)
{
    std::vector<float> table((size_t)particle_count * 4 + 4, -7.0f);
    Rng rng = triangle_rng_state.make();
    fill_space_triangle_table(table.data(), rng);
    EXPECT_EQ(table[(size_t)particle_count * 4], -7.0f); // nothing past the last texel

    // The first texels by hand: two draws each, folded when they sum past 1.
    Rng check = triangle_rng_state.make();
    int folded = 0;
    for (int i = 0; i < 1000; ++i) {
        float a = check.unit(), b = check.unit();
        if (a + b > 1) {
            a = 1 - a;
            b = 1 - b;
            ++folded;
        }
        float c = 1 - a - b;
        ASSERT_EQ(table[4 * i], a * 0.0f + b * 0.55f + c * -0.55f) << i;
        ASSERT_EQ(table[4 * i + 1], a * 0.65f + b * -0.65f + c * -0.65f) << i;
    }
    EXPECT_GT(folded, 400);
    EXPECT_LT(folded, 600);

    // Inside (0, 0.65), (0.55, -0.65), (-0.55, -0.65), z and w 0, filling it.
    float min_y = 1, max_y = -1, max_x = 0;
    for (int i = 0; i < particle_count; ++i) {
        const float x = table[4 * i], y = table[4 * i + 1];
        ASSERT_GE(y, -0.65f - 1e-5f) << i;
        ASSERT_LE(std::fabs(x), 0.55f * (0.65f - y) / 1.3f + 1e-5f) << i;
        ASSERT_EQ(table[4 * i + 2], 0.0f);
        ASSERT_EQ(table[4 * i + 3], 0.0f);
        min_y = std::fmin(min_y, y);
        max_y = std::fmax(max_y, y);
        max_x = std::fmax(max_x, std::fabs(x));
    }
    EXPECT_LT(min_y, -0.649f);
    EXPECT_GT(max_y, 0.64f);
    EXPECT_GT(max_x, 0.549f);
}

TEST(SpacePrecompute, ThreeTexturesGetAnInitAndThenUpdatesTimedByStep)
{
    EXPECT_EQ(space_pass_count(1), 66);
    EXPECT_EQ(space_pass_count(2), 133);
    EXPECT_EQ(space_pass_count(3), 200);
    EXPECT_EQ(space_pass_count(1) + space_pass_count(2) + space_pass_count(3), 399);

    const struct {
        int step;
        bool init;
        float time;
    } cases[] = {{0, true, 0}, {1, false, 0.04f}, {65, false, 2.6f}, {132, false, 5.28f}, {199, false, 7.96f}};
    for (const auto& c : cases) {
        SpaceStatePass pass = space_state_pass(c.step);
        EXPECT_EQ(pass.init, c.init) << c.step;
        EXPECT_FLOAT_EQ(pass.time, c.time) << c.step;
        EXPECT_EQ(pass.time, (float)c.step * 0.04f) << c.step;
    }
}

TEST(SpaceSpin, OnlyTheNineFlickFramesPushAndTheTurnDecays)
{
    const int pushing[] = {134, 135, 136, 147, 148, 149, 160, 161, 162};
    for (int k = -800; k < 400; ++k) {
        bool expected = std::find(std::begin(pushing), std::end(pushing), k) != std::end(pushing);
        EXPECT_EQ(space_spin_impulse(k), expected) << k;
    }
    // Frame numbers truncate toward zero: just before 24 s is frame 0, not -1.
    EXPECT_EQ(space_frame_number(23.99f), 0);
    EXPECT_EQ(space_frame_number(23.9f), -3);
    EXPECT_EQ(space_frame_number(24.0f + 0.0325f * 134.5f), 134);

    // A step without a push turns by the velocity, then keeps 97 percent of it.
    SpaceSpin s = space_spin_step({1.0f, 0.2f}, 10.0f);
    EXPECT_FLOAT_EQ(s.angle, 1.2f);
    EXPECT_FLOAT_EQ(s.velocity, 0.2f * 0.97f);
    // A push adds 0.01 first.
    s = space_spin_step({0.0f, 0.0f}, 24.0f + 0.0325f * 135.5f);
    EXPECT_FLOAT_EQ(s.angle, 0.01f);
    EXPECT_FLOAT_EQ(s.velocity, 0.0097f);

    // Through the whole scene in 10 ms steps: nothing before the first burst,
    // about 3.3 rad for each burst (the turn so far plus what the velocity
    // still adds, v / 0.03), and a turn that never quite stops.
    SpaceSpin spin = {0, 0};
    float first_burst = 0;
    for (int step = 0; step < 3490; ++step) {
        const float time = (float)step * 0.01f;
        spin = space_spin_step(spin, time);
        if (time < 28.35f) {
            ASSERT_EQ(spin.angle, 0.0f) << time;
        }
        if (step == 2877) // 28.77 s, just before the second burst
            first_burst = spin.angle + spin.velocity / 0.03f;
    }
    EXPECT_NEAR(first_burst, 3.3f, 0.2f);
    // A burst gets nine or ten pushes, as the steps fall on its frames.
    EXPECT_NEAR(spin.angle, 3 * first_burst, 0.4f);
    EXPECT_GT(spin.velocity, 0.0f);
    EXPECT_LT(spin.velocity, 1e-5f);
}

TEST(SpaceSamples, OneSampleAndSixteenSmearPassesAfterThirtyTwoPointSeven)
{
    EXPECT_EQ(space_num_samples(32.7f), 2);
    EXPECT_EQ(space_num_samples(32.701f), 1);
    EXPECT_EQ(space_num_samples(0.0f), 2);

    // Sample times are float fractions of the shutter (never 0 for the second).
    EXPECT_FLOAT_EQ(space_sample_time(10.0f, 0, 2), 10.0f);
    EXPECT_FLOAT_EQ(space_sample_time(10.0f, 1, 2), 10.0f + 1.0f / 60.0f);

    const struct {
        float ts;
        int i, n;
        int passes;
        float subtime, scale;
    } cases[] = {
        {10.0f, 0, 2, 1, 0.0f, 0.5f},
        {10.0f, 1, 2, 1, 0.5f, 0.5f},
        {32.69f, 0, 2, 1, 0.0f, 0.5f},
        {32.69f + 1.0f / 60.0f, 1, 2, 16, 0.5f, 1.0f / 32.0f}, // the second sample past the start
        {33.0f, 0, 1, 16, 0.0f, 1.0f / 16.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ts);
        SpaceAccumulation acc = space_accumulation(c.ts, c.i, c.n);
        EXPECT_EQ(acc.passes, c.passes);
        EXPECT_FLOAT_EQ(acc.subtime, c.subtime);
        EXPECT_FLOAT_EQ(acc.scale, c.scale);
    }

    // "time": 2048 before the smear; after, seconds into it, through the shutter.
    for (float ts : {0.0f, 20.0f, 32.69f})
        EXPECT_EQ(space_accumulation_time(ts, 0, 1), 2048.0f) << ts;
    EXPECT_NEAR(space_accumulation_time(33.0f, 0, 16), 0.3f, 1e-5f);
    EXPECT_NEAR(space_accumulation_time(33.0f, 8, 16), 0.3f + 1.0f / 60.0f, 1e-5f);
    EXPECT_NEAR(space_accumulation_time(33.0f, 15, 16), 0.3f + 15.0f / 480.0f, 1e-5f);
    // A sample just past the start: its first passes still come before it.
    EXPECT_EQ(space_accumulation_time(32.7f - 0.01f, 0, 16), 2048.0f);
    EXPECT_NEAR(space_accumulation_time(32.7f - 0.01f, 15, 16), 15.0f / 480.0f - 0.01f, 1e-5f);
}

TEST(SpaceCamera, ProjectionWidensWithTheZoomOverThreeTenthsOfASecond)
{
    EXPECT_FLOAT_EQ(space_quantise_time(1.23456f), 1.234f);
    EXPECT_FLOAT_EQ(space_quantise_time(26.0f), 26.0f);

    const struct {
        float tq, zoom;
    } zooms[] = {{0, 1}, {26.2975f, 1}, {26.4475f, 1.25f}, {26.5975f, 1.5f}, {34.0f, 1.5f}};
    for (const auto& z : zooms)
        EXPECT_NEAR(space_zoom(z.tq), z.zoom, 1e-4f) << z.tq;
    EXPECT_GT(space_zoom(26.35f), 1.0f);
    EXPECT_LT(space_zoom(26.55f), 1.5f);

    // Near = 0.125 / zoom, far 20, the sides those of near 0.125.
    for (const auto& z : zooms) {
        SCOPED_TRACE(z.tq);
        const float n = 0.125f / z.zoom, a = 180.0f / 320.0f;
        Mat4 p = space_projection(z.tq, 0, 0, 320, 180);
        EXPECT_NEAR(p[0], 2 * n / 0.25f, 1e-4f);
        EXPECT_NEAR(p[5], 2 * n / (0.25f * a), 1e-4f);
        EXPECT_NEAR(p[10], -(20 + n) / (20 - n), 1e-5f);
        EXPECT_EQ(p[11], -1.0f);
        EXPECT_NEAR(p[14], -40 * n / (20 - n), 1e-5f);
        EXPECT_EQ(p[8], 0.0f);
        EXPECT_EQ(p[9], 0.0f);
        EXPECT_EQ(p[15], 0.0f);
    }
    // The jitter shifts the frustum by at most three pixels.
    Mat4 p = space_projection(0, 1, 1, 320, 180);
    EXPECT_NEAR(p[8], 3.0f / 320.0f, 1e-6f);
    EXPECT_NEAR(p[9], 3.0f / 180.0f, 1e-6f);
}

TEST(SpaceCamera, TiltSwingsOverTheTopBetweenThirteenAndTwentySevenSeconds)
{
    for (float tq : {0.0f, 10.0f, 13.33f, 26.67f, 30.0f}) {
        SpaceTilt t = space_tilt(tq);
        EXPECT_EQ(t.angle, 0.0f) << tq;
        EXPECT_EQ(t.c, 1.0f) << tq;
        EXPECT_EQ(t.s, 0.0f) << tq;
    }
    SpaceTilt top = space_tilt(20.0f);
    EXPECT_EQ(top.angle, 2.0f);
    EXPECT_EQ(top.c, -0.41614684f);
    EXPECT_EQ(top.s, 0.9092974f);
    // Halfway up (b = 0.5) the tilt is half of 2.
    SpaceTilt half = space_tilt(20.0f - 0.5f / 0.15f);
    EXPECT_NEAR(half.angle, 1.0f, 1e-5f);
    EXPECT_NEAR(half.c, std::cos(1.0f), 1e-6f);
    EXPECT_GT(space_tilt(14.0f).angle, 0.0f);
    EXPECT_GT(space_tilt(26.6f).angle, 0.0f);
}

TEST(SpaceCamera, SwayStartsAt26Point6975AndFreezesAt28Point03)
{
    const NoiseTable& n = noise();
    for (float tq : {0.0f, 20.0f, 26.0f, 26.69f})
        EXPECT_EQ(space_sway(n, tq), 0.0f) << tq;
    EXPECT_NE(space_sway(n, 26.75f), 0.0f);
    // Full weight from 0.2 s in: the curve itself, first turning one way.
    EXPECT_FLOAT_EQ(space_sway(n, 27.1f), space_camera_curve(n, 27.1f - 26.6975f));
    EXPECT_LT(space_sway(n, 27.15f), -0.5f);
    // The curve runs three times as fast past s = pi (x = pi / 3.5): at x = 1,
    // s = 3.5 + 2 (3.5 - pi) = 4.2168147 and -0.6 sin s = 0.5278175.
    EXPECT_NEAR(space_camera_curve(n, 1.0f),
                0.5278175f - 0.02f * noise_lookup(n, 10, 15) - 0.01f * noise_lookup(n, 10, 30), 1e-5f);

    const float frozen = space_sway(n, 28.03f);
    for (float tq : {28.05f, 30.0f, 34.9f})
        EXPECT_EQ(space_sway(n, tq), frozen) << tq;
    // Frozen where the moving curve was.
    EXPECT_NEAR(space_sway(n, 28.0299f), frozen, 0.01f);
    EXPECT_NEAR(frozen, -0.5936225f, 0.04f);
}

TEST(SpaceCamera, ViewIsTheNineFactorsWithTheSpinAboutThePointAhead)
{
    const NoiseTable& n = noise();
    // Before 13.33 s: no tilt, no sway; the cloud 2 ahead, turned by 0.1 t,
    // shaken a little.
    const float tq = 5.0f;
    const Mat4 shake =
        Mat4::rotation_y(0.015f * noise_lookup(n, 4, tq)) * Mat4::rotation_x(0.015f * noise_lookup(n, 0, tq));
    const Mat4 plain = shake * Mat4::translation(0, 0, -2) * Mat4::rotation_y(0.1f * tq);
    expect_matrix(space_view(n, tq, 0), plain, 1e-5f, "no spin");
    const Vec3 centre = space_view(n, tq, 0).transform_point({0, 0, 0});
    EXPECT_NEAR(centre.z, -2.0f, 1e-3f);

    // The spin turns about the eye's vertical axis through the point 2 ahead.
    const Mat4 spun = Mat4::translation(0, 0, -2) * Mat4::rotation_y(-0.7f) * Mat4::translation(0, 0, 2) * plain;
    expect_matrix(space_view(n, tq, 0.7f), spun, 1e-5f, "spin 0.7");
    const Vec3 spun_centre = space_view(n, tq, 0.7f).transform_point({0, 0, 0});
    EXPECT_NEAR(spun_centre.x, centre.x, 0.05f);

    // At 20 s the tilt of 2 rad lifts the cloud's centre over the top.
    const Vec3 top = space_view(n, 20.0f, 0).transform_point({0, 0, 0});
    EXPECT_GT(top.y, 1.7f);
    EXPECT_GT(top.z, 0.7f);
}

TEST(SpaceCamera, SpritesStartTwentyOneTimesWideAndSharpenByHalfASecond)
{
    EXPECT_FLOAT_EQ(space_cscale(0.0f), 21.0f);
    EXPECT_FLOAT_EQ(space_cscale(0.25f), 11.0f);
    EXPECT_FLOAT_EQ(space_cscale(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(space_cscale(10.0f), 1.0f);
    EXPECT_GT(space_cscale(0.1f), space_cscale(0.2f));
}

TEST(SpaceHandFrames, FramesStartAfterTwentyFourSecondsAndHoldTheLast)
{
    EXPECT_EQ(space_hand_frame(0.0f), -1);
    EXPECT_EQ(space_hand_frame(23.99f), -1);
    EXPECT_EQ(space_hand_frame(24.0f), -1);
    EXPECT_EQ(space_hand_frame(24.001f), 0);
    EXPECT_EQ(space_hand_frame(24.0f + 0.0325f * 70.5f), 70);
    EXPECT_EQ(space_hand_frame(24.0f + 0.0325f * 328.5f), 328);
    for (float ts : {34.6926f, 34.75f, 34.9f, 40.0f})
        EXPECT_EQ(space_hand_frame(ts), 329) << ts;
    EXPECT_EQ(space_hand_frame_count, 330);
}
