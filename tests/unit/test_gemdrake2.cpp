// The tower scene's CPU side: the tower's expansion against an independent
// copy of the parameter stream, the mesh, the per-object maths and the camera.
#include "Gemdrake2Scene.h"
#include "Rng.h"
#include "param_stream.h"
#include "rotation_checks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>

namespace {

// The ends for draws of 0 and 1. They are not limits that the test clamps to.
struct Range {
    float low, high;
};
using Ranges = std::map<std::string, Range>;

// The two variants, written out again by hand.
Ranges shared_ranges()
{
    const float tau = 6.2831855f;
    return {{"angle", {0, tau}},         {"sca_x", {2.3f, 2.3f}},        {"sca_y", {2.3f, 2.3f}},
            {"sca_z", {2.3f, 2.3f}},     {"rot_spd_x", {0.05f, 0.1f}},   {"rot_spd_y", {0.1f, 0.15f}},
            {"rot_x", {0, tau}},         {"rot_y", {0, tau}},            {"l0_scroll", {0.04f, 0.04f}},
            {"l0_brightness", {2, 2}},   {"l1_scroll", {0.02f, 0.02f}},  {"l1_brightness", {2, 2}},
            {"l2_scroll", {0.06f, 0.06f}}, {"l2_brightness", {2, 2}},    {"geom", {0, 0}},
            {"time_scale", {1, 1}},      {"time_offset", {0, 15}},       {"shimmer", {0.7f, 0.7f}}};
}

// Adds six names to the 18 shared ones, so an object of this layer takes 24 values after the draw
// for its variant. The three pattern ranges exist only here; a foreground object has none of them
// and takes 21.
Ranges background_ranges()
{
    Ranges r = shared_ranges();
    r["distance"] = {2, 4};
    r["height"] = {0, 1};
    r["background"] = {1, 1};
    r["ptn_brightness"] = {0.7f, 0.7f};
    r["ptn_thickness"] = {0.1f, 0.1f};
    r["ptn_frequency"] = {2, 2};
    return r;
}

Ranges foreground_ranges()
{
    Ranges r = shared_ranges();
    r["distance"] = {0.4f, 3};
    // The fraction may leave 0 to 1, which carries objects beyond the band: with ends -4 and 4, -1
    // becomes -12 and 3 becomes 20.
    r["height"] = {-1, 3};
    r["background"] = {0, 0};
    return r;
}

Vec3 apply(const Mat4& m, Vec3 p) { return m.transform_point(p); }

// R_y(-0.1) T(0, -0.25, 15), the viewpoint from 6 s.
const Mat4 second_viewpoint = {{0.9950042f, 0, 0.099833414f, 0, 0, 1, 0, 0, -0.099833414f, 0, 0.9950042f, 0,
                                -1.4975013f, -0.25f, 14.925062f, 1}};

// Sets only the two ends, which the visibility test needs. A step keeps a pointer to its section,
// so each test holds the result in a local variable that outlives its steps.
ParamSection tower_band()
{
    ParamSection s;
    s.height_from = -4;
    s.height_to = 4;
    return s;
}

} // namespace

TEST(Gemdrake2Tower, ExpansionFollowsAnIndependentCopyOfTheStream)
{
    reset_param_sequence_rng();
    ParamSequence seq;
    add_tower_description(seq);
    ASSERT_EQ(seq.sections.size(), 1u);
    const ParamSection& section = seq.sections[0];
    EXPECT_EQ(section.count, 40);
    EXPECT_EQ(section.height_from, -4);
    EXPECT_EQ(section.height_to, 4);
    EXPECT_EQ(section.distance_scale, 5);
    ASSERT_EQ(section.variants.size(), 2u);
    EXPECT_EQ(section.variants[0].weight, 1);
    EXPECT_EQ(section.variants[1].weight, 3);
    seq.generate();
    ASSERT_EQ(seq.steps.size(), 40u);

    const Ranges variants[2] = {background_ranges(), foreground_ranges()};
    EXPECT_EQ(variants[0].size() + 1, 25u); // draws per object
    EXPECT_EQ(variants[1].size() + 1, 22u);

    // Made after the expansion, yet expected to start where the stream was rewound to, so it can
    // replay all 40 objects.
    Rng draws = param_sequence_rng_state.make();
    int background = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ParamStep& step = seq.steps[i];
        EXPECT_EQ(step.section, &seq.sections[0]);
        const float r = draws.unit();
        // The weights 1 and 3 add up to 4, so a draw up to and including 0.25 picks the background
        // variant.
        const bool first = (double)r * 4 <= 1;
        const Ranges& ranges = variants[first ? 0 : 1];
        std::map<std::string, float> expected;
        for (const auto& range : ranges) { // ascending byte order, as the map iterates
            // Constant ranges take a draw as well; leaving it out would shift all the later
            // values.
            const double u = draws.unit();
            expected[range.first] = (float)((1 - u) * range.second.low + u * range.second.high);
        }
        // Height and distance are reworked only after all the values are drawn, so this does not
        // touch the stream. A height of 3 gives (1 - 3) * -4 + 3 * 4 = 20.
        const double h = expected["height"];
        expected["height"] = (float)((1 - h) * -4 + h * 4);
        expected["distance"] *= 5;
        ASSERT_EQ(step.values.size(), expected.size());
        for (const auto& e : expected)
            EXPECT_FLOAT_EQ(step.values.at(e.first), e.second) << e.first;

        const float d = step.values.at("distance"), y = step.values.at("height");
        if (first) {
            ++background;
            EXPECT_EQ(step.values.at("background"), 1);
            // The drawn 2 to 4 times the distance scale of 5. In the foreground 0.4 to 3 becomes 2
            // to 15.
            EXPECT_TRUE(d >= 10 && d <= 20) << d;
            EXPECT_TRUE(y >= -4 && y <= 4) << y;
        } else {
            EXPECT_EQ(step.values.at("background"), 0);
            EXPECT_TRUE(d >= 2 && d <= 15) << d;
            EXPECT_TRUE(y >= -12 && y <= 20) << y;
        }
    }
    // Both layers occur; the stream then continues where the copy is.
    EXPECT_GT(background, 0);
    EXPECT_LT(background, 40);
    const float next = param_stream_probe();
    // The probe's result is the second value ahead, so the copy lets one go by first.
    draws.unit();
    EXPECT_EQ(next, draws.unit());
}

TEST(Gemdrake2Tower, AbsentNamesReadZeroAndAreAdded)
{
    ParamSection band = tower_band();
    // Not const, because reading a missing name writes it into the step.
    ParamStep step = {&band, {{"background", 0}, {"shimmer", 0.7f}}};
    for (const char* name : {"rot_z", "rot_spd_z", "section_rot_spd", "ptn_scroll", "ambient", "ptn_brightness",
                             "ptn_thickness", "ptn_frequency"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(param_value(step, name), 0.0f);
        // The lookup leaves the name behind with the value 0, so a step grows as it is read.
        // Checks of the number of values have to come before such reads.
        EXPECT_EQ(step.values.count(name), 1u);
    }
    EXPECT_EQ(param_value(step, "shimmer"), 0.7f);
}

TEST(Gemdrake2Tower, SceneBuildsAFlatIcosahedronAndPublishesItsTower)
{
    {
        // The inner block ends the scene's life, so that the global pointer can be checked after
        // the destructor has run.
        Gemdrake2Scene scene;
        scene.build_tower();
        // The global points at the scene's own sequence, not at a copy, and so is valid only as
        // long as the scene lives.
        EXPECT_EQ(gemdrake2_tower, &scene.param_sequence);
        EXPECT_EQ(scene.param_sequence.steps.size(), 40u);

        const Mesh& mesh = scene.object_mesh;
        // Twenty faces with three corners of their own. Flat shading needs this, since a corner
        // shared between faces could hold only one normal.
        ASSERT_EQ(mesh.vcount, 60u);
        ASSERT_EQ(mesh.tcount, 20u);
        for (uint32_t t = 0; t < 20; ++t) {
            SCOPED_TRACE(t);
            const Vec3 face = mesh.check_triangle(t);
            EXPECT_NEAR(length(face), 1.0f, 1e-5f);
            Vec3 centre = {0, 0, 0};
            for (int c = 0; c < 3; ++c) {
                const uint32_t k = mesh.indices[3 * t + c];
                centre = centre + mesh.vertex(k) * (1.0f / 3);
                expect_near(mesh.normal(k), face, 1e-5f);
            }
            // The solid lies around the origin, so a face's centre also gives the outward
            // direction; a reversed winding would make the product negative.
            EXPECT_GT(dot(face, centre), 0.0f); // outwards
        }
    }
    // A deleted scene's tower is not reachable any more.
    EXPECT_EQ(gemdrake2_tower, nullptr);
}

TEST(Gemdrake2Tower, GlowAndLayerFade)
{
    // There is no glow before the start nor at the start itself; it appears just after 0 and is
    // down to 1 / e a quarter of a second later.
    EXPECT_EQ(tower_glow(-1), 0.0f);
    EXPECT_EQ(tower_glow(0), 0.0f);
    EXPECT_FLOAT_EQ(tower_glow(0.25f), std::exp(-1.0f));
    EXPECT_NEAR(tower_glow(0.25f), 0.3679f, 1e-4f);

    const struct {
        // The background fades in as t / 2, held between 0 and 1, while the foreground is fully
        // there in each case.
        float t;
        bool background;
        float fade;
    } cases[] = {{0, true, 0},   {1, true, 0.5f}, {2, true, 1}, {10, true, 1},
                 {0, false, 1},  {1, false, 1},   {-1, true, 0}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(tower_layer_fade(c.t, c.background), c.fade) << c.t << " " << c.background;
}

TEST(Gemdrake2Tower, VisibilityByLayerAndHeight)
{
    ParamSection band = tower_band();
    ParamStep back = {&band, {{"background", 1}}};
    ParamStep front = {&band, {{"background", 0}}};
    ParamStep unset = {&band, {}};
    EXPECT_TRUE(tower_object_visible(back, true, 0));
    EXPECT_FALSE(tower_object_visible(back, false, 0));
    EXPECT_TRUE(tower_object_visible(front, false, 0));
    EXPECT_FALSE(tower_object_visible(front, true, 0));
    EXPECT_TRUE(tower_object_visible(unset, false, 0)); // "background" reads 0
    // The band's reach, ends included: 4 - margin <= y <= -4 + margin.
    EXPECT_TRUE(tower_object_visible(front, false, 6));
    EXPECT_TRUE(tower_object_visible(front, false, -6));
    EXPECT_FALSE(tower_object_visible(front, false, 6.01f));
    EXPECT_FALSE(tower_object_visible(front, false, -6.01f));
    EXPECT_TRUE(tower_object_visible(back, true, 36));
    EXPECT_FALSE(tower_object_visible(back, true, 36.01f));
}

TEST(Gemdrake2Tower, ObjectsFallInTurnFromFifteenSecondsButOne)
{
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(tower_fall(i, 15).drop, 0.0f) << i;
        // Object i begins to fall at 15 + 0.1 i, so this looks at each one 0.1 seconds before its
        // turn.
        EXPECT_EQ(tower_fall(i, 14.9f + 0.1f * i).drop, 0.0f) << i;
        EXPECT_EQ(tower_fall(i, 20).spin, i == 27 ? 0.96f : 1.0f) << i;
    }
    // The drop is 0.9 times the square of the time since the object's own start. Object 5 starts
    // at 15.5, so at 16 it has dropped 0.9 * 0.25 = 0.225; object 39 starts at 18.9 and has fallen
    // for 1.1 at t = 20.
    EXPECT_FLOAT_EQ(tower_fall(0, 16).drop, 0.9f);
    EXPECT_FLOAT_EQ(tower_fall(5, 16).drop, 0.225f);
    EXPECT_FLOAT_EQ(tower_fall(39, 20).drop, 0.9f * 1.1f * 1.1f);
    // By the common rule object 27 would start at 17.7. The times lie before, at and after that,
    // and it stays up in each case.
    for (float t : {16.0f, 17.7f, 23.287f}) {
        EXPECT_EQ(tower_fall(27, t).drop, 0.0f);
        EXPECT_EQ(tower_fall(27, t).spin, 0.96f);
    }
}

TEST(Gemdrake2Tower, ModelviewIsTheHandBuiltProduct)
{
    ParamSection band = tower_band();
    ParamStep step = {&band,
                      {{"distance", 7.5f}, {"angle", 2.2f}, {"height", 3.1f}, {"sca_x", 2.3f}, {"sca_y", 1.7f},
                       {"sca_z", 0.9f}, {"rot_x", 0.4f}, {"rot_y", 5.1f}, {"rot_z", 0.3f}, {"rot_spd_x", 0.07f},
                       {"rot_spd_y", 0.12f}, {"rot_spd_z", 0.05f}, {"section_rot_spd", 0.02f}}};
    // At 12.5 the second viewpoint and the turn are both active, so the product is tested with a
    // view that is not just a shift.
    const Mat4 view = gemdrake2_view(12.5f, false);
    // The same object before and during its fall, the one that never drops, and a case with the
    // positions halved. At t = 16 object 3 has fallen for 0.7, a drop of 0.441.
    const struct {
        int index;
        float t;
        float position_scale;
    } cases[] = {{3, 2.0f, 1.0f}, {3, 16.0f, 1.0f}, {27, 19.0f, 1.0f}, {10, 9.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        SCOPED_TRACE(c.t);
        const float k = c.index == 27 ? 0.96f : 1.0f;
        const float m = std::fmax(c.t - 15 - 0.1f * c.index, 0.0f);
        const float drop = c.index == 27 ? 0 : 0.9f * m * m;
        // The spin factor slows only the turning speeds; the starting angles keep their full
        // value.
        const float ax = 0.4f + c.t * 0.07f * k, ay = 5.1f + c.t * 0.12f * k, az = 0.3f + c.t * 0.05f * k;
        const float as = c.t * 0.02f;
        // The position scale acts on the place, with the drop already taken off, but not on the
        // object's size.
        const Vec3 pos = c.position_scale * Vec3{7.5f * std::cos(2.2f), 3.1f - drop, 7.5f * std::sin(2.2f)};
        const Mat4 modelview = view * tower_object_matrix(step, c.index, c.t, c.position_scale);
        for (Vec3 p : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.3f, -0.8f, 0.5f}}) {
            Vec3 q = {p.x * 2.3f, p.y * 1.7f, p.z * 0.9f};
            q = rot_z(az, rot_y(ay, rot_x(ax, q))) + pos;
            // The section's turn comes after the object is in place and uses the plain time,
            // without the spin factor.
            q = apply(view, rot_y(as, q));
            expect_near(apply(modelview, p), q, 2e-4f);
        }
    }
}

TEST(Gemdrake2Camera, ProjectionConstants)
{
    const Mat4 p = tower_projection(0, 0, 1280, 720);
    const float a = 0.5625f;
    // Twice the near distance over a frustum width of 1 / 256. The depth terms agree: 0.0076665618
    // / 2.00003 is a near distance of 0.0038332, half of 0.007666447.
    EXPECT_FLOAT_EQ(p[0], 0.007666447f * 256);
    EXPECT_FLOAT_EQ(p[5], 0.007666447f * 256 / a);
    EXPECT_EQ(p[8], 0.0f);
    EXPECT_EQ(p[9], 0.0f);
    EXPECT_EQ(p[10], -1.00003f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[14], -0.0076665618f);
    for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15})
        EXPECT_EQ(p[i], 0.0f) << i;
    // The largest jitter moves the frustum by 3/1280 of its half-width in x.
    const Mat4 j = tower_projection(1, 1, 1280, 720);
    EXPECT_NEAR(j[8], 3.0f / 1280, 1e-7f);
    EXPECT_NEAR(j[9], 3.0f / 720, 1e-7f);
    // 54 degrees across: a point at x = tan 27 deg at depth 1 lands on the edge.
    const Vec3 edge = p.transform_point({std::tan(27.0f * 3.14159265f / 180), 0, -1});
    EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
}

TEST(Gemdrake2Camera, FirstViewTremblesAndApproaches)
{
    for (bool background : {true, false}) {
        const float t = 3.0f;
        const Mat4 v = tower_first_view(t, background);
        // The camera starts 55 units away for the background and 45 for the foreground and comes
        // 0.2 closer per second: -54.4 and -44.4 at t = 3.
        const float d = (background ? -55.0f : -45.0f) + 0.2f * t;
        const float alpha = (float)(0.01 * std::sin(17.0 * t) / 128);
        const float beta = (float)(0.01 * std::cos(15.0 * t) / 128);
        // The shift comes before the turns, so the tiny angles act on the full distance. At about
        // 50 units they move the point by some thousandths, well above the tolerance.
        const Vec3 expected = rot_y(beta, rot_x(alpha, Vec3{1, 2, 3 + d}));
        expect_near(apply(v, {1, 2, 3}), expected, 1e-5f);
        // The largest angle is 0.01 / 128 = 7.8125e-5, just below the bound.
        EXPECT_LT(std::fabs(alpha), 7.9e-5f);
    }
}

TEST(Gemdrake2Camera, SecondViewFromSixSeconds)
{
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        const Mat4 at_six = gemdrake2_view(6.0f, background);
        const Mat4 first = tower_first_view(6.0f, background);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(at_six[i], first[i]) << i;
        // Six seconds itself still shows the first view, hence the exact comparison above; the
        // change comes only after it.
        EXPECT_FALSE(gemdrake2_camera(6.0f).second_view);
        EXPECT_TRUE(gemdrake2_camera(6.001f).second_view);

        // Just after: the fixed viewpoint times the first view.
        const float t = 6.001f;
        // Multiplying by the inverse of the first view leaves only the factor in front of it. The
        // tolerance allows for the rounding of the inverse.
        const Mat4 c = gemdrake2_view(t, background) * inverse(tower_first_view(t, background));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(c[i], second_viewpoint[i], 2e-5f) << i;
    }
}

TEST(Gemdrake2Camera, TurnAndSlideFromTenSeconds)
{
    EXPECT_FALSE(gemdrake2_camera(10).turning);
    EXPECT_EQ(gemdrake2_camera(10).turn, 0.0f);
    const Gemdrake2Camera mid = gemdrake2_camera(15);
    // The turn grows by 0.0175 radians per second after 10, so 5 seconds give 0.0875. The slide is
    // the square of 0.29 per second: 1.45 squared at 15, and 2.9 squared = 8.41 at 20.
    EXPECT_FLOAT_EQ(mid.turn, -0.0875f);
    EXPECT_FLOAT_EQ(mid.slide, 1.45f * 1.45f);
    EXPECT_FALSE(mid.full_turn);

    const Gemdrake2Camera c = gemdrake2_camera(20);
    EXPECT_FLOAT_EQ(c.turn, -0.175f);
    EXPECT_FLOAT_EQ(c.slide, 8.41f);
    EXPECT_TRUE(c.full_turn);

    // The full turn uses the stored cosine and sine.
    const Mat4 turn = {{0.98472655f, 0, 0.17410813f, 0, 0, 1, 0, 0, -0.17410813f, 0, 0.98472655f, 0, 0, 0, 0, 1}};
    // Read from the right: a point passes the first view, then the fixed viewpoint, then the turn,
    // and the slide moves it along the depth axis last.
    const Mat4 expected = Mat4::translation(0, 0, 8.41f) * turn * second_viewpoint * tower_first_view(20, false);
    const Mat4 v = gemdrake2_view(20, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-5f) << i;
}

TEST(Gemdrake2Frame, FadeToWhite)
{
    EXPECT_EQ(gemdrake2_white_fade(0), 0.0f);
    EXPECT_EQ(gemdrake2_white_fade(22.4f), 0.0f);
    // The fade is the square of the time since 22.4: 0.5 squared is 0.25 and 0.887 squared is
    // 0.787. It reaches 1 at 23.4 and is held there, so 30 does not overshoot.
    EXPECT_FLOAT_EQ(gemdrake2_white_fade(22.9f), 0.25f);
    EXPECT_NEAR(gemdrake2_white_fade(23.287f), 0.787f, 1e-3f);
    EXPECT_EQ(gemdrake2_white_fade(23.4f), 1.0f);
    EXPECT_EQ(gemdrake2_white_fade(30), 1.0f);
}
