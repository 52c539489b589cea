// The closing scene's CPU side: fold patterns into panels, their times and
// turns, the view, the credits' places and fades. No GL.
#include "UnfoldingScene.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float tolerance = 1e-4f;

std::unique_ptr<UnfoldingScene> laid_out_scene()
{
    auto scene = std::make_unique<UnfoldingScene>();
    scene->build_layout();
    return scene;
}

// The panels of the show, split at each root.
std::vector<std::vector<const UnfoldPanel*>> patterns_of(const UnfoldingScene& scene)
{
    std::vector<std::vector<const UnfoldPanel*>> patterns;
    for (const UnfoldPanel* p = scene.panels; p != scene.panel_end; ++p) {
        if (p->edge == -1)
            patterns.emplace_back();
        patterns.back().push_back(p);
    }
    return patterns;
}

bool same_corners(const Vec3 a[4], const Vec3 b[4])
{
    for (int k = 0; k < 4; ++k)
        if (length(a[k] - b[k]) > tolerance)
            return false;
    return true;
}

void expect_vec3(Vec3 a, Vec3 b)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// One pattern alone at pattern time 0 under the identity.
std::unique_ptr<UnfoldingScene> single_pattern(const char* text)
{
    auto scene = std::make_unique<UnfoldingScene>();
    scene->add_pattern(text, {0, 0, 0}, 0.0f, Mat4::identity());
    return scene;
}

} // namespace

TEST(UnfoldPatterns, TheShowsFivePatternsGiveTheirPanels)
{
    auto scene = laid_out_scene();
    const auto patterns = patterns_of(*scene);
    ASSERT_EQ(patterns.size(), 5u);
    const size_t counts[5] = {7, 4, 5, 11, 7};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(patterns[i].size(), counts[i]) << "pattern " << i;
    EXPECT_EQ(scene->num_panels(), 34);

    // Every root faces down under the 45-degree turn, and sits at its origin.
    const Vec3 origins[5] = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 2}, {20, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const UnfoldPanel& root = *patterns[i][0];
        expect_vec3(panel_normal(root.corners), {0, -1, 0});
        expect_vec3(0.25f * (root.corners[0] + root.corners[1] + root.corners[2] + root.corners[3]), origins[i]);
        expect_vec3(root.corners[0] - origins[i], {-1.4142135f, 0, 0});
    }
}

TEST(UnfoldPatterns, TokensAndBranchesTimeTheFolds)
{
    auto scene = laid_out_scene();
    const auto patterns = patterns_of(*scene);

    // "{B0d1C1}A0c1D1" from 0.5: the branch first, 2/pi after the root.
    const struct {
        float start, end;
        int edge;
    } first[7] = {
        {0.5f, 0, -1},          {1.13662f, 1.38662f, 1}, {1.38662f, 1.88662f, 3}, {1.88662f, 2.38662f, 2},
        {0.5f, 0.75f, 0},       {0.75f, 1.25f, 2},       {1.25f, 1.75f, 3},
    };
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(patterns[0][k]->start_time, first[k].start, tolerance);
        EXPECT_EQ(patterns[0][k]->edge, first[k].edge);
        if (k > 0) {
            EXPECT_NEAR(patterns[0][k]->end_time, first[k].end, tolerance);
        }
    }

    // "D0{c2a1B1d0}a1C0A1c0A1" from 3.5: the branch leaves D0's panel at
    // 4.38662 and holds the pattern's last turn; a1 goes on at 3.75.
    const std::vector<const UnfoldPanel*>& fourth = patterns[3];
    EXPECT_NEAR(fourth[1]->end_time, 3.75f, tolerance);
    EXPECT_NEAR(fourth[2]->start_time, 4.38662f, tolerance);
    EXPECT_NEAR(fourth[5]->end_time, 6.38662f, tolerance);
    EXPECT_NEAR(fourth[6]->start_time, 3.75f, tolerance);
    float last = 0;
    for (const UnfoldPanel* p : fourth)
        if (p->edge >= 0)
            last = std::fmax(last, p->end_time);
    EXPECT_NEAR(last, 6.38662f, tolerance);

    // The show's last turn ends at 7.75, in the last panel.
    float show_last = 0;
    for (const UnfoldPanel* p = scene->panels; p != scene->panel_end; ++p)
        if (p->edge >= 0)
            show_last = std::fmax(show_last, p->end_time);
    EXPECT_FLOAT_EQ(show_last, 7.75f);
    EXPECT_FLOAT_EQ((scene->panel_end - 1)->end_time, 7.75f);
}

TEST(UnfoldPatterns, LetterPicksTheSenseAndDigitTheTurn)
{
    const struct {
        const char* token;
        int edge;
        float angle_from;
        float duration;
    } cases[] = {
        {"D0", 3, -1.5707964f, 0.25f}, {"d0", 3, 4.712389f, 0.75f},  {"B1", 1, -3.1415927f, 0.5f},
        {"b1", 1, 3.1415927f, 0.5f},   {"C2", 2, -4.712389f, 0.75f}, {"c2", 2, 1.5707964f, 0.25f},
        {"A1", 0, -3.1415927f, 0.5f},  {"x1", 0, 3.1415927f, 0.5f},  {"D7", 3, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        auto scene = single_pattern(c.token);
        ASSERT_EQ(scene->num_panels(), 2);
        const UnfoldPanel& p = scene->panels[1];
        EXPECT_EQ(p.edge, c.edge);
        EXPECT_FLOAT_EQ(p.angle_from, c.angle_from);
        EXPECT_EQ(p.angle_to, 0.0f);
        EXPECT_EQ(p.start_time, 0.0f);
        EXPECT_NEAR(p.end_time, c.duration, 1e-6f);
    }
    // The long way round is worked out in double precision.
    EXPECT_EQ(single_pattern("d0")->panels[1].angle_from, (float)(6.283185307179586 - (double)1.5707964f));

    // With digit 1 both senses last 0.5 but swing to opposite sides of the
    // parent's plane halfway.
    Vec3 upper[4], lower[4];
    auto a = single_pattern("A1"), b = single_pattern("a1");
    ASSERT_TRUE(panel_corners_at(a->panels[1], 0.25f, upper));
    ASSERT_TRUE(panel_corners_at(b->panels[1], 0.25f, lower));
    EXPECT_NEAR(upper[3].y, -lower[3].y, tolerance);
    EXPECT_GT(std::fabs(upper[3].y), 1.9f);
}

TEST(UnfoldPatterns, PatternsEndAtALetterWithoutItsDigit)
{
    const struct {
        const char* text;
        int panels;
    } cases[] = {
        {"D0b", 2},     // the mended case: no step past the end
        {"D0{b", 2},    // inside a branch, ending every level
        {"{D0", 2},     // a branch the text ends
        {"A0}b1", 2},   // a closing brace at the top ends it too
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto scene = single_pattern(c.text);
        EXPECT_EQ(scene->num_panels(), c.panels);
    }
    // The cursor stops on the terminator, never past it.
    auto scene = std::make_unique<UnfoldingScene>();
    const std::string text = "D0b";
    UnfoldPanel root = {};
    root.edge = -1;
    const char* cursor = text.c_str();
    scene->parse_pattern(root, 0.0f, cursor);
    EXPECT_EQ(cursor, text.c_str() + text.size());
}

TEST(UnfoldPatternsDeathTest, PanelsBeyondTheCapacityAreAnAssertion)
{
    // A root and 1023 tokens fill the array exactly; one more token overruns it.
    std::string full;
    for (int i = 0; i < unfolding_max_panels - 1; ++i)
        full += "A1";
    auto scene = single_pattern(full.c_str());
    EXPECT_EQ(scene->num_panels(), unfolding_max_panels);
    EXPECT_DEATH(scene->add_pattern("", {0, 0, 0}, 0, Mat4::identity()), "panel_end < panels \\+ unfolding_max_panels");
    auto other = std::make_unique<UnfoldingScene>();
    EXPECT_DEATH(other->add_pattern((full + "A1").c_str(), {0, 0, 0}, 0, Mat4::identity()),
                 "panel_end < panels \\+ unfolding_max_panels");
}

TEST(UnfoldPanels, TurnsKeepTheHingeAndStartOnTheParent)
{
    // About every edge, any turn leaves the hinge corners where they are.
    const Vec3 square[4] = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
    for (int e = 0; e < 4; ++e)
        for (float a : {0.3f, 1.5707964f, -2.0f, 4.712389f}) {
            SCOPED_TRACE(e);
            Vec3 out[4];
            rotate_about_edge(square, e, a, out);
            expect_vec3(out[edge_ring[e]], square[edge_ring[e]]);
            expect_vec3(out[edge_ring[e + 1]], square[edge_ring[e + 1]]);
            EXPECT_NEAR(length(out[edge_ring[e + 3]] - out[edge_ring[e]]), 2.0f, tolerance);
        }
    // A half turn lays the square flat beyond the edge, a quarter stands it up.
    Vec3 flat[4], wall[4];
    rotate_about_edge(square, 0, 3.1415927f, flat);
    expect_vec3(flat[2], {-1, 0, -3});
    rotate_about_edge(square, 0, 1.5707964f, wall);
    expect_vec3(wall[2], {-1, 2, -1});

    // Every panel of the show: drawn lying on a panel made before it when its
    // turn starts, at rest from its end; roots never turn.
    auto scene = laid_out_scene();
    for (const UnfoldPanel* p = scene->panels; p != scene->panel_end; ++p) {
        SCOPED_TRACE(p - scene->panels);
        Vec3 drawn[4];
        EXPECT_FALSE(panel_corners_at(*p, p->start_time - 0.01f, drawn));
        if (p->edge == -1) {
            for (float x : {p->start_time, p->start_time + 3.0f, 100.0f}) {
                ASSERT_TRUE(panel_corners_at(*p, x, drawn));
                EXPECT_TRUE(same_corners(drawn, p->corners));
            }
            continue;
        }
        ASSERT_TRUE(panel_corners_at(*p, p->start_time, drawn));
        bool on_parent = false;
        for (const UnfoldPanel* q = scene->panels; q != p; ++q)
            on_parent = on_parent || same_corners(drawn, q->corners);
        EXPECT_TRUE(on_parent);
        EXPECT_FALSE(same_corners(drawn, p->corners));
        for (float x : {p->end_time, p->end_time + 0.5f}) {
            ASSERT_TRUE(panel_corners_at(*p, x, drawn));
            EXPECT_TRUE(same_corners(drawn, p->corners));
        }
        ASSERT_TRUE(panel_corners_at(*p, 0.5f * (p->start_time + p->end_time), drawn));
        for (const Vec3& c : drawn)
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    }
}

TEST(UnfoldingView, ProjectionAndLayoutPlaceTheNetsAcrossTheMiddle)
{
    const Mat4 m = unfolding_pattern_matrix();
    const float turn[16] = {0.70710677f, 0, -0.70710677f, 0, 0, 1, 0, 0, 0.70710677f, 0, 0.70710677f, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m[k], turn[k]) << k;

    const Mat4 p = unfolding_projection(0.5f, 0.25f, 1280, 720);
    const float expected[16] = {0.5625f, 0, 0, 0, 0, 0.8660254f, -0.5f, 0, 0, 0.5f, 0.8660254f, 0,
                                1.5f / 1280, 0.75f / 1280, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(p[k], expected[k]) << k;
    const Mat4 mv = unfolding_modelview();
    expect_vec3(mv.transform_point({10, 1, 3}), {-0.1f, 0.1f, 0.0f});

    // The finished nets at 1280 x 720, in pixels from the top left.
    auto scene = laid_out_scene();
    const Mat4 view = unfolding_projection(0, 0, 1280, 720) * mv;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const UnfoldPanel* q = scene->panels; q != scene->panel_end; ++q)
        for (const Vec3& c : q->corners) {
            Vec3 ndc = view.transform_point(c);
            EXPECT_LT(std::fabs(ndc.z), 1.0f) << "inside the depth range";
            float px = (ndc.x + 1) * 640, py = (1 - ndc.y) * 360;
            x0 = std::fmin(x0, px), x1 = std::fmax(x1, px);
            y0 = std::fmin(y0, py), y1 = std::fmax(y1, py);
        }
    EXPECT_NEAR(x0, 142, 2);
    EXPECT_NEAR(x1, 1066, 2);
    EXPECT_NEAR(y0, 238, 2);
    EXPECT_NEAR(y1, 465, 2);
}

TEST(UnfoldingCredits, SideBySideBelowTheNetsFadingInInTurn)
{
    auto scene = laid_out_scene();
    const float centres[3] = {-0.421875f, 0, 0.421875f};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const CreditQuad q = credit_quad(scene->credit_centres[k], 1280, 720);
        EXPECT_NEAR(0.5f * (q.x0 + q.x1), centres[k], 1e-6f);
        EXPECT_NEAR(0.5f * (q.x1 - q.x0), 0.105469f, 1e-6f);
        EXPECT_NEAR(0.5f * (q.y0 + q.y1), -0.7f, 1e-6f);
        EXPECT_NEAR(0.5f * (q.y1 - q.y0), 0.368056f, 1e-6f);
        EXPECT_NEAR(q.y0, -1.068056f, 1e-6f); // the card's lowest 9.2 % is off screen
        // 135 x 265 pixels on any 720-line window.
        for (uint32_t w : {1280u, 960u}) {
            const CreditQuad r = credit_quad(scene->credit_centres[k], w, 720);
            EXPECT_NEAR((r.x1 - r.x0) * w / 2, 135, 1e-3);
            EXPECT_NEAR((r.y1 - r.y0) * 720 / 2, 265, 1e-3);
        }
    }
    // gfx, code, music; music first.
    const float starts[3] = {5.5f, 6.0f, 5.0f};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float s = scene->credit_start_times[k];
        EXPECT_EQ(s, starts[k]);
        EXPECT_EQ(credit_alpha(s - 1.0f, s), 0.0f);
        EXPECT_EQ(credit_alpha(s, s), 0.0f);
        EXPECT_NEAR(credit_alpha(s + 1.0f / 3, s), 0.5f, 1e-5f);
        EXPECT_FLOAT_EQ(credit_alpha(s + 2.0f / 3, s), 1.0f);
        EXPECT_EQ(credit_alpha(s + 10, s), 1.0f);
    }
    EXPECT_FLOAT_EQ(credit_alpha(5.667f, 5.0f), 1.0f);
}

TEST(UnfoldingFrame, OpensWhiteAndFadesToBlack)
{
    const struct {
        float t, fade, addcolour;
    } cases[] = {
        {0.0f, 1, 1},        {0.25f, 1, 0.29289322f}, {0.5f, 1, 0}, {1.0f, 1, 0},
        {8.0f, 1, 0},        {9.5f, 0.5f, 0},         {11.0f, 0, 0}, {33.2f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(unfolding_fade(c.t), c.fade, 1e-6f);
        EXPECT_NEAR(unfolding_addcolour(c.t), c.addcolour, 1e-6f);
    }
    EXPECT_GT(unfolding_fade(8.5f), unfolding_fade(10.5f));
}
