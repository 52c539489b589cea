// The title scene's CPU side: the update schedule, the camera and its cut,
// the jittered projection, the motion-blur samples and the title's fade.
#include "IntroScene.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The matrices are compared by flat index, column after column, so elements 12 to 14 are the
// translation. A failure names the element, and the loop goes on to show the other wrong ones.
void expect_matrix(const Mat4& actual, const Mat4& expected, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-6f) << what << ", element " << k;
}

} // namespace

TEST(IntroSchedule, FramesPingPongBetweenTexturesZeroAndOne)
{
    // An even n reads texture 0 and writes 1, an odd n the reverse, so what one step wrote is what
    // the next one reads. Time runs at 0.04 s a step: n = 699 gives 27.96.
    const struct {
        int n;
        int read, write;
        float time;
    } cases[] = {
        {0, 0, 1, 0.0f},   // frame 1
        {1, 1, 0, 0.04f},  // frame 2
        {2, 0, 1, 0.08f},
        {699, 1, 0, 27.96f},
    };
    for (const auto& c : cases) {
        IntroStep s = intro_step(c.n);
        EXPECT_EQ(s.read, c.read) << c.n;
        EXPECT_EQ(s.write, c.write) << c.n;
        EXPECT_FLOAT_EQ(s.time, c.time) << c.n;
    }
}

TEST(IntroCamera, CutsToTheSteepViewAfterSixSeconds)
{
    // At t = 0 the turn about y is by 0.04 * 0 = 0, the identity, so the product shrinks to these
    // two factors.
    expect_matrix(intro_view_matrix(0), Mat4::rotation_x(0.5f) * Mat4::translation(0, -1, -2.5f), "t = 0");

    // R_x(theta) T(x0, y0, z0) R_y(0.04 t) worked out by hand, column-major:
    // theta 0.5, (0, -1, 0.04 t - 2.5) to 6 s; then 1.5, (2, -2.2, 0.04 t - 0.5).
    const struct {
        // The times 6 and 6.001 lie on either side of the cut: 6 itself still belongs to the first
        // view, so the comparison in the scene must include it.
        float t;
        Mat4 view;
    } views[] = {
        {3, {{0.9928086f, 0.05739309f, -0.1050573f, 0, 0, 0.8775826f, 0.4794255f, 0, 0.1197122f, -0.4759778f,
              0.8712715f, 0, 0, 0.2634502f, -2.568072f, 1}}},
        {6, {{0.971338f, 0.1139607f, -0.2086037f, 0, 0, 0.8775826f, 0.4794255f, 0, 0.2377026f, -0.4656842f,
              0.8524293f, 0, 0, 0.2059192f, -2.462762f, 1}}},
        {6.001f, {{0.9713285f, 0.2371459f, -0.01681717f, 0, 0, 0.0707372f, 0.997495f, 0, 0.2377415f, -0.9688953f,
                   0.06870906f, 0, 2, 0.103687f, -2.212878f, 1}}},
        {11.6f, {{0.8942695f, 0.4464077f, -0.03165693f, 0, 0, 0.0707372f, 0.997495f, 0, 0.4475288f, -0.8920294f,
                  0.06325812f, 0, 2, -0.119712f, -2.197036f, 1}}},
    };
    // The temporary string behind c_str() lives until the end of the full expression, which is
    // long enough for the call.
    for (const auto& v : views)
        expect_matrix(intro_view_matrix(v.t), v.view, (testing::Message() << "t = " << v.t).GetString().c_str());

    // The cloud's centre is in front of the camera on both sides of the cut.
    for (float t : {0.0f, 6.0f, 6.001f, 11.6f})
        EXPECT_LT(intro_view_matrix(t).transform_point({0, 0, 0}).z, -2.0f) << t;
}

TEST(IntroProjection, JitterWidensTheSidesByLessThanAPixel)
{
    const struct {
        uint32_t w, h;
    } sizes[] = {{1280, 720}, {640, 360}, {320, 180}, {321, 179}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        // Height over width, so the horizontal extent stays fixed and the vertical one follows: at
        // 1280 x 720 the top is 0.21875 * 0.5625, about 0.123.
        const float aspect = (float)s.h / (float)s.w;
        IntroFrustum plain = intro_frustum(0, 0, s.w, s.h);
        EXPECT_FLOAT_EQ(plain.left, -0.21875f);
        EXPECT_FLOAT_EQ(plain.right, 0.21875f);
        EXPECT_FLOAT_EQ(plain.bottom, -0.21875f * aspect);
        EXPECT_FLOAT_EQ(plain.top, 0.21875f * aspect);
        // An integer division of height by width would give 0 here and a flat frustum. The
        // smallest top in the table, at 321 x 179, is still about 0.122.
        EXPECT_GT(plain.top, 0.1f); // the height comes from a float ratio

        // One pixel's width on the near plane, 0.4375 / 1280 or about 0.00034 at the largest size.
        // It is the upper bound for the shift of either side.
        const float pixel = (plain.right - plain.left) / (float)s.w;
        IntroFrustum wide = intro_frustum(1, 1, s.w, s.h);
        EXPECT_GT(plain.left - wide.left, 0.0f);
        EXPECT_LT(plain.left - wide.left, pixel);
        EXPECT_GT(wide.right - plain.right, 0.0f);
        EXPECT_LT(wide.right - plain.right, pixel);
        EXPECT_EQ(wide.bottom, plain.bottom);
        EXPECT_EQ(wide.top, plain.top);
    }

    // The matrix is the off-centre frustum at near 0.125, far 512.
    IntroFrustum f = intro_frustum(0.5f, 0.25f, 1280, 720);
    Mat4 p = intro_projection(f);
    expect_matrix(p, Mat4::frustum(f.left, f.right, f.bottom, f.top, 0.125f, 512.0f), "projection");
    // The sides are given at the near distance 0.125, so at distance 1 they lie 8 times as far
    // out. That corner must land on x = -1 after the divide by w.
    EXPECT_NEAR(p.transform_point({f.left * 8, f.bottom * 8, -1}).x, -1, 1e-5f);
    EXPECT_NEAR(p.transform_point({0, 0, -0.125f}).z, -1, 1e-5f);
    EXPECT_NEAR(p.transform_point({0, 0, -512}).z, 1, 1e-4f);
}

TEST(IntroFrame, TwoSamplesAndTheTitleFade)
{
    const float time = 3.25f;
    IntroSample s0 = intro_sample(time, 0);
    IntroSample s1 = intro_sample(time, 1);
    EXPECT_FLOAT_EQ(s0.t, time);
    EXPECT_FLOAT_EQ(s0.fraction, 0.0f);
    EXPECT_FLOAT_EQ(s1.t, time + 1.0f / 70.0f);
    EXPECT_FLOAT_EQ(s1.fraction, 0.5f);

    // The fade starts from 0 at 6 s, the time of the camera's cut, and rises evenly over half a
    // second: 6.25 gives 0.25 / 0.5 = 0.5. From 6.5 on it is held at 1.
    const struct {
        float time, fade;
    } fades[] = {{0, 0}, {6, 0}, {6.25f, 0.5f}, {6.5f, 1}, {11.6f, 1}};
    for (const auto& f : fades)
        EXPECT_FLOAT_EQ(intro_title_fade(f.time), f.fade) << f.time;
}
