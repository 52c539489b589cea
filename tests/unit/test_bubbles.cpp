// The bubbles scene's CPU side: the three point sets, the camera and its
// jittered projection, the monster table, the focus pull and the white; and
// its creature images made again byte for byte.
#include "BubblesScene.h"
#include "Rng.h"
#include "content_bubbles.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Builds a scene and generates its sets in index order. When given, `most` must have room for
// bubbles_num_sets ints, and entry k receives what generate_bubbles(k) returned, which the tests
// hold against bubbles_candidates.
std::unique_ptr<BubblesScene> generated_scene(int most[bubbles_num_sets] = nullptr)
{
    auto scene = std::make_unique<BubblesScene>();
    for (int k = 0; k < bubbles_num_sets; ++k) {
        int m = scene->generate_bubbles(k);
        if (most)
            most[k] = m;
    }
    return scene;
}

// Takes exactly one 64-bit value from the generator and scales it by 2^-64. Values near the top of
// the range round up to 2^64 in the conversion, so the result can be exactly 1; the wide set's
// bounds are inclusive for that reason.
double draw(Rng& rng) { return (double)rng.next_u64() * 0x1p-64; }

// The last of a point's three draws after `skip` earlier ones, as set 2 places it.
struct WideCandidate {
    Vec3 p;
    // Kept signed, before the absolute value, so a caller can tell which points had a negative F.
    double f;
};
// `skip` counts single draws, not candidates, and the generator is left just past the three that
// were used.
WideCandidate wide_candidate(Rng& rng, int skip)
{
    for (int i = 0; i < skip; ++i)
        rng.next_u64();
    // Declarators in one declaration are evaluated left to right, so r1, r2 and r3 take
    // consecutive draws. As arguments of a single call their order would not be fixed.
    const double r1 = draw(rng), r2 = draw(rng), r3 = draw(rng);
    const double f = 2 * r2 - 1, a = std::fabs(f);
    // Works in double and rounds to float only at the end, since the results are compared for
    // exact equality. With r1 = 0 x is 8, with r1 = 0.5 it is 0; r2 = 0.25 gives f = -0.5 and a
    // height of about 11.31, the same as r2 = 0.75.
    return {{(float)(8 * (2 * r1 - 1) * (2 * r1 - 1)), (float)(32 * a * std::sqrt(a)),
             (float)(4 * (2 * r3 - 1))},
            f};
}

} // namespace

TEST(BubblesSets, CountsIndicesAndBounds)
{
    int most[bubbles_num_sets];
    auto scene = generated_scene(most);
    const int counts[bubbles_num_sets] = {1000, 1000, 800};
    for (int k = 0; k < bubbles_num_sets; ++k) {
        SCOPED_TRACE(k);
        // Fatal on a mismatch, because the loops below index the arrays by these counts.
        ASSERT_EQ(scene->bubble_vertex_counts[k], counts[k]);
        ASSERT_EQ(scene->bubble_index_counts[k], counts[k]);
        for (int i = 0; i < counts[k]; ++i) {
            EXPECT_EQ(scene->bubble_indices[k][i], i);
            const Vec3 p = scene->bubble_positions[k][i];
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "point " << i;
            EXPECT_GE(p.x, 0.0f);
            if (k < 2) {
                // An ellipsoid around the y axis: radius 2 in x and z, and about 5.66 in y. At the
                // lowest height, 1.2, y * y / 8 is 0.18, which leaves x * x + z * z below 3.82.
                EXPECT_LT(p.x * p.x + p.z * p.z + p.y * p.y / 8, 4.0f) << "point " << i;
                EXPECT_GE(p.y, 1.2f) << "point " << i;
            } else {
                EXPECT_LE(p.x, 8.0f);
                EXPECT_GE(p.y, 0.0f);
                EXPECT_LE(p.y, 32.0f);
                EXPECT_LE(std::fabs(p.z), 4.0f);
            }
        }
    }
    // The clustered sets always find a point; the wide one always draws all 200.
    EXPECT_LT(most[0], bubbles_candidates);
    EXPECT_LT(most[1], bubbles_candidates);
    EXPECT_EQ(most[2], bubbles_candidates);

    // The same sets every time.
    auto again = generated_scene();
    for (int k = 0; k < bubbles_num_sets; ++k)
        for (int i = 0; i < counts[k]; ++i) {
            EXPECT_EQ(again->bubble_positions[k][i].x, scene->bubble_positions[k][i].x);
            EXPECT_EQ(again->bubble_positions[k][i].y, scene->bubble_positions[k][i].y);
        }
}

TEST(BubblesSets, WideSetKeepsEachPointsLastCandidateWithARealHeight)
{
    auto scene = generated_scene();
    const Vec3* points = scene->bubble_positions[2];

    // Draws 479998 to 480000 of Rng(246): the 200th candidate of point 799.
    Rng rng(246);
    // 800 points of 200 candidates with 3 draws each make 480000 draws, so skipping 479997 leaves
    // just the final candidate.
    const WideCandidate last = wide_candidate(rng, 479997);
    EXPECT_EQ(points[799].x, last.p.x);
    EXPECT_EQ(points[799].y, last.p.y);
    EXPECT_EQ(points[799].z, last.p.z);

    // 600 draws a point; where F < 0 the height takes |F|.
    Rng walk(246);
    int below = 0;
    for (int n = 0; n < 800; ++n) {
        // 597 skipped and 3 used make one point's 600 draws, so the same generator stands at the
        // start of the next point. This holds only while each point draws all its candidates.
        const WideCandidate c = wide_candidate(walk, 597);
        if (c.f < 0)
            ++below;
        EXPECT_EQ(points[n].y, c.p.y) << "point " << n;
    }
    // Shows that the negative case really occurs: in 413 of the 800 points F * sqrt(F) without the
    // absolute value would be NaN.
    EXPECT_EQ(below, 413);
}

TEST(BubblesCamera, OffsetJumpsAtTheSwitchAndRushesInFrom20)
{
    const struct {
        float ts, d;
    } cases[] = {{0.0f, -30.0f}, {11.655f, -27.669f}, {11.656f, -17.6688f}, {20.0f, -16.0f}, {23.0f, -6.4f}};
    for (const auto& c : cases) {
        // The expected offsets fit -30 + 0.2 ts before the switch and -20 + 0.2 ts after it, plus
        // (ts - 20) squared from 20 on: at 23 that is -20 + 4.6 + 9 = -6.4. The background stays
        // 10 nearer throughout.
        EXPECT_NEAR(bubbles_camera_offset(c.ts, false), c.d, 1e-4f) << c.ts;
        EXPECT_NEAR(bubbles_camera_offset(c.ts, true), c.d + 10, 1e-4f) << c.ts;
    }

    float most = 0;
    for (int i = 0; i <= 23300; ++i)
        most = std::fmax(most, std::fabs(bubbles_shake_angle(i * 0.001f)));
    EXPECT_LE(most, 0.000078125f);
    // The upper bound is the amplitude 0.01 / 128; this lower one fails if the shake is missing or
    // much too small.
    EXPECT_GT(most, 0.00007f);

    // (x, y, z) lands at (-x sin s + z cos s + D sin s, y, -x cos s - z sin s + D cos s):
    // (1.5, 2, -0.75) with s = 0.01 cos(15 ts) / 128 and D as above.
    const struct {
        float ts;
        bool background;
        float D, x, z;
    } points[] = {
        {0.3f, false, -29.94f, -0.7494822f, -31.440012f}, {0.3f, true, -19.94f, -0.7496469f, -21.440012f},
        {12.0f, false, -17.6f, -0.7491070f, -19.100035f}, {12.0f, true, -7.6f, -0.7495745f, -9.100035f},
        {22.0f, false, -11.6f, -0.7489856f, -13.100058f}, {22.0f, true, -1.6f, -0.7497599f, -3.100058f},
    };
    for (const auto& c : points) {
        SCOPED_TRACE(c.ts);
        SCOPED_TRACE(c.background);
        // For ts = 0.3, s is 0.01 cos(4.5) / 128, about -0.00001647, so x is -0.75 + s * (-29.94 -
        // 1.5), about -0.749482.
        const Vec3 v = bubbles_modelview(c.ts, c.background).transform_point({1.5f, 2.0f, -0.75f});
        EXPECT_NEAR(v.x, c.x, 2e-6f);
        EXPECT_FLOAT_EQ(v.y, 2.0f);
        // Looser than the check on x because floats near 31 are about 2e-6 apart.
        EXPECT_NEAR(v.z, c.z, 2e-5f);
        // A view along -z: the set's depth axis x runs away from the camera.
        EXPECT_NEAR(v.z, c.D - 1.5f, 1e-3f);
    }
}

TEST(BubblesCamera, JitteredFrustum)
{
    const Mat4 plain = bubbles_projection(0, 0, 1280, 720);
    // Elements run column by column. Read as an OpenGL frustum, they give a near plane at
    // 1.9626105 with half width 1 and a far plane at about 1024; 0.5625 is 720 / 1280.
    const float expected[16] = {1.9626105f, 0, 0,  0, 0, 1.9626105f / 0.5625f, 0, 0,
                                0, 0, -1.00384057f, -1, 0, 0, -3.93275833f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(plain[i], expected[i], 1e-6f) << "element " << i;

    // Up to 1.5 pixels of jitter, both ways measured in widths.
    const Mat4 moved = bubbles_projection(1, 1, 1280, 720);
    // The clip range of 2 spans 1280 pixels, so 1.5 pixels are 1.5 * 2 / 1280. The next element
    // comes to 3 / 720, which is 1.5 pixels of height as well.
    EXPECT_NEAR(moved[8], 3.0f / 1280, 1e-7f);
    EXPECT_NEAR(moved[9], 3.0f / 1280 / 0.5625f, 1e-7f);
    // Jitter shifts the frustum without resizing it, so both scales stay as they were.
    EXPECT_NEAR(moved[0], 1.9626105f, 1e-6f);
    EXPECT_NEAR(moved[5], 1.9626105f / 0.5625f, 1e-5f);
    // Other window shapes keep a finite frustum.
    const Mat4 tall = bubbles_projection(0.5f, 0.5f, 320, 480);
    // The horizontal extent is held and the vertical one follows the shape: 480 / 320 = 1.5.
    EXPECT_NEAR(tall[5], 1.9626105f / 1.5f, 1e-6f);
}

TEST(BubblesMonster, ImageBySampleTime)
{
    // Each switch time still belongs to the earlier image, so the cases step just past it. The
    // step must exceed the float spacing, about 1e-6 near 8.738, or the sum would round back to
    // the switch itself.
    const float after = 1e-5f;
    const struct {
        float t;
        int image;
        float w, h;
    } cases[] = {
        {-0.01f, -1, 1, 1},          {0.0f, -1, 1, 1},
        {after, 0, 0.4f, 0.53333336f}, {2.918f, 0, 0.4f, 0.53333336f},
        {2.918f + after, 1, 0.9f, 1.2f}, {5.861f, 1, 0.9f, 1.2f},
        {5.861f + after, 2, 1.35f, 1.8f}, {8.738f, 2, 1.35f, 1.8f},
        {8.738f + after, 3, 2, 2},   {23.2f, 3, 2, 2},
    };
    for (const auto& c : cases) {
        const BubblesMonster m = bubbles_monster(c.t);
        EXPECT_EQ(m.image, c.image) << c.t;
        EXPECT_FLOAT_EQ(m.half_width, c.w) << c.t;
        EXPECT_FLOAT_EQ(m.half_height, c.h) << c.t;
    }
}

TEST(BubblesFocus, PullAroundEachSwitch)
{
    // At a switch the blur is full and the brightness 0; a quarter second to either side both are
    // halfway to their plain values, 0 and 0.3. The time 4.4 lies about 1.46 from its nearest
    // switch, well outside the pull.
    const struct {
        float T, coc, brightness;
        bool dof;
    } cases[] = {
        {2.918f, 0.04f, 0.0f, true},   {5.861f, 0.04f, 0.0f, true},   {8.738f, 0.04f, 0.0f, true},
        {2.918f + 0.25f, 0.02f, 0.15f, true}, {5.861f - 0.25f, 0.02f, 0.15f, true},
        {0.0f, 0.0f, 0.3f, false},     {4.4f, 0.0f, 0.3f, false},     {20.0f, 0.0f, 0.3f, false},
    };
    for (const auto& c : cases) {
        const BubblesFocus f = bubbles_focus(c.T);
        EXPECT_NEAR(f.coc, c.coc, 1e-6f) << c.T;
        EXPECT_NEAR(f.brightness, c.brightness, 1e-6f) << c.T;
        EXPECT_EQ(f.dof, c.dof) << c.T;
    }
    // The plain combination takes over from a distance of about 0.4529.
    EXPECT_TRUE(bubbles_focus(2.918f + 0.4528f).dof);
    // Together with the line above, this pins the changeover to within 0.0001; the 8.738 pair does
    // the same on the side before a switch.
    EXPECT_FALSE(bubbles_focus(2.918f + 0.4529f).dof);
    EXPECT_TRUE(bubbles_focus(8.738f - 0.4528f).dof);
    EXPECT_FALSE(bubbles_focus(8.738f - 0.4529f).dof);
}

TEST(BubblesFrame, ChainSettingsAndWhite)
{
    EXPECT_EQ(bubbles_addcolour(10.0f), 0.0f);
    EXPECT_EQ(bubbles_addcolour(23.0f), 0.0f);
    // The value is 0.287 squared, fitting (t - 23) squared. At 25 that would be 4, and the result
    // is held at 1.
    EXPECT_NEAR(bubbles_addcolour(23.287f), 0.082369f, 1e-5f);
    EXPECT_EQ(bubbles_addcolour(25.0f), 1.0f);

    // The background's standard depth of field: "CoC" (0.035556, 0.02) at 1280x720.
    const ChainSettings s = bubbles_chain_settings(2.918f);
    // Sampled exactly on the first switch, so the foreground values must equal what bubbles_focus
    // gives there: 0.04 and 0.
    EXPECT_EQ(s.background_samples, 1);
    EXPECT_EQ(s.foreground_samples, 7);
    EXPECT_FLOAT_EQ(s.shutter, 1.0f / 35.0f);
    EXPECT_FLOAT_EQ(s.coc, 0.02f);
    EXPECT_NEAR(s.coc * 1280 / 720, 0.035556f, 1e-6f);
    EXPECT_FLOAT_EQ(s.bokeh_brightness, 0.2f);
    EXPECT_TRUE(s.foreground_dof);
    EXPECT_FLOAT_EQ(s.foreground_coc, 0.04f);
    EXPECT_NEAR(s.foreground_coc * 1280 / 720, 0.071111f, 1e-6f);
    EXPECT_FLOAT_EQ(s.foreground_brightness, 0.0f);
    EXPECT_TRUE(s.set_addcolour);

    const ChainSettings end = bubbles_chain_settings(23.287f);
    EXPECT_FALSE(end.foreground_dof);
    for (float v : end.addcolour)
        EXPECT_NEAR(v, 0.082369f, 1e-5f);
}

TEST(BubblesContent, CreatureImagesAreMadeAgainByteForByte)
{
    namespace fs = std::filesystem;
    // Reads in binary so no byte is translated. A file that cannot be opened yields an empty
    // string, which is why existence is asserted before the comparison.
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A writable array, since mkdtemp replaces the X's in place and the path is then taken from
    // it.
    char pattern[] = "/tmp/bubbles_images_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "images");
    for (int stage = 0; stage < 4; ++stage) {
        // Stages count from 0 and file names from 1, so stage 0 is p1.png.
        const std::string name = "p" + std::to_string(stage + 1) + ".png";
        SCOPED_TRACE(name);
        ASSERT_TRUE(make_monster_png(dir.string(), stage));
        const fs::path shipped = fs::path(DATA_DIR) / "images" / name;
        ASSERT_TRUE(fs::exists(shipped));
        // Compares the encoded files, not the pixels, so a change in PNG compression fails here
        // even if the picture is the same.
        EXPECT_EQ(bytes(dir / "images" / name), bytes(shipped));
    }
    fs::remove_all(dir);
}
