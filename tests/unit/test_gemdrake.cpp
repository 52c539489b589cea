// The descent scene's CPU side: the time remap, the projection, the sinking
// camera and its bounce, the band test, the solid by "geom", the thirteen
// bands expanded after the tower's from an independent copy of the stream,
// the labels and their text objects, and the shattering logo.
#include "GemdrakeScene.h"
#include "Gemdrake2Scene.h"
#include "Rng.h"
#include "param_stream.h"
#include "rotation_checks.h"
#include "TextObjects.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The nearest float to two pi. It is compared with the stored range end by EXPECT_EQ, so the
// literal has to round to the very same float.
constexpr float tau = 6.2831855f;

// Draws one variant per instance as the expansion does: r against the
// cumulative weights, then one value per range in name order.
struct StreamCopy {
    // A generator of its own, so drawing here does not move the shared stream. The band test makes
    // it after the scene has drawn and still expects it to start at the stream's beginning.
    Rng draws = param_sequence_rng_state.make();

    // Spends exactly one draw, whatever the number of variants. With weights 1 and 4 the total is
    // 5: a draw of 0.1 gives r = 0.5 and the first variant, a draw of 0.5 gives r = 2.5 and the
    // second. A section without variants gives null. The result points into the section, which has
    // to outlive it.
    const ParamVariant* pick(const ParamSection& section)
    {
        float total = 0;
        for (const ParamVariant& v : section.variants)
            total += v.weight;
        // The product is taken in double; rounding it to float could move a draw that lies close
        // to a boundary between two variants onto the other side.
        const double r = (double)draws.unit() * total;
        float sum = 0;
        for (const ParamVariant& v : section.variants) {
            sum += v.weight;
            // A draw exactly on a boundary belongs to the earlier variant.
            if (sum >= r)
                return &v;
        }
        return nullptr;
    }
};

// Each band as the description gives it: its numbers, its variants'
// weights and how many ranges each variant has.
struct Band {
    float height_from, height_to, distance_scale;
    int count;
    std::vector<std::pair<float, size_t>> variants; // weight, ranges
};
// The order is the order of the expansion, so it also fixes which draws each band receives. The
// last four rows, index 9 and up, are the background bands. The ends may run either way: most
// bands go down, the tenth goes up from -10 to 4.
const Band bands[descent_section_count] = {
    {0, -8, 5, 15, {{1, 11}, {2, 17}}},    {-8, -32, 10, 60, {{1, 12}, {4, 17}}},
    {-32, -64, 15, 60, {{1, 11}, {4, 16}}}, {-55, -96, 30, 60, {{1, 18}}},
    {-80, -128, 25, 60, {{2, 16}, {1, 21}}}, {-100, -256, 10, 100, {{1, 16}}},
    {-140, -200, 1, 30, {{1, 13}}},         {-200, -256, 1, 60, {{1, 13}}},
    {-200, -256, 1, 50, {{1, 13}}},         {-10, 4, 5, 10, {{1, 11}}},
    {-50, -128, 3, 30, {{1, 13}}},          {-32, -64, 30, 60, {{3, 16}}},
    {-170, -276, 10, 40, {{1, 12}}},
};

// A few ranges typed from the description: section, variant, name, low, high.
struct Spot {
    // Both indices count from 0, while the failure messages print the section from 1.
    int section, variant;
    const char* name;
    // Low is what a draw of 0 gives and high what a draw of 1 gives, so low may be the larger: the
    // distance from 0.9 to 0.1 shrinks as the draw grows. Equal ends make a constant, which still
    // costs a draw.
    float low, high;
};
const Spot spots[] = {
    {0, 0, "l1_brightness", 0.6f, 0.6f},  {0, 1, "l2_scroll", 0.1f, 0.2f},   {1, 0, "geom", 0, 0},
    {2, 0, "sca_z", 5, 5},                {2, 1, "sca_y", 0.4f, 1.6f},       {2, 1, "time_scale", 10, 10},
    {3, 0, "angle", 1.5707964f, 3.1415927f}, {3, 0, "rot_spd_x", 3, 4.1f},   {4, 0, "distance", 0.9f, 0.1f},
    {4, 0, "ptn_thickness", 0.01f, 0.02f}, {4, 1, "ambient", 0.1f, 0.2f},    {5, 0, "ptn_brightness", 0.05f, 0.2f},
    {6, 0, "section_rot_spd", 8, 8},      {7, 0, "rot_y", -0.4f, 0.4f},      {8, 0, "ambient", 0.8f, 0.8f},
    {9, 0, "distance", 0.8f, 1},          {9, 0, "l1_brightness", 1.5f, 1.5f}, {10, 0, "rot_spd_y", 1, 2.1f},
    {10, 0, "l1_brightness", 2.5f, 2.5f}, {11, 0, "l1_brightness", 0.2f, 0.2f}, {12, 0, "geom", 2, 2},
    {12, 0, "angle", 0, tau},
};

// Builds the cells and nothing else, which is all the logo test needs. The cells have to exist
// before build_voronoi_logo, since the test reads their sites, edges and start times to check each
// built vertex.
std::unique_ptr<GemdrakeScene> scene_with_cells()
{
    auto scene = std::make_unique<GemdrakeScene>();
    scene->build_voronoi_cells();
    return scene;
}

} // namespace

TEST(DescentTime, FirstSecondFastThenAhead)
{
    // The cases fit 1.75 t during the first second and t + 0.75 from then on: 0.5 gives 0.875, 2
    // gives 2.75. Both forms give 1.75 at t = 1, so the picture does not jump where they meet.
    const struct {
        float time, rendered;
    } cases[] = {{0, 0}, {0.5f, 0.875f}, {1, 1.75f}, {2, 2.75f}, {46, 46.75f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(descent_time(c.time), c.rendered) << c.time;
    EXPECT_LT(descent_time(0.999f), 1.75f);
}

TEST(DescentCamera, JitteredProjection)
{
    const uint32_t w = 1280, h = 720;
    // No jitter, an uneven one that would show x and y being swapped, and the largest.
    for (auto r : {std::pair<float, float>{0, 0}, {0.3f, 0.7f}, {1, 1}}) {
        SCOPED_TRACE(r.first);
        const Mat4 p = descent_projection(r.first, r.second, w, h);
        // The depth terms hold for each jitter. They give a near distance of 3.9327583 / 2.0038406
        // = 1.9626, the cotangent of 27 degrees, and a far one of about 3.9327583 / 0.0038406 =
        // 1024.
        EXPECT_EQ(p[10], -1.0038406f);
        EXPECT_EQ(p[14], -3.9327583f);
        EXPECT_EQ(p[11], -1.0f);
        for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15})
            EXPECT_EQ(p[i], 0.0f) << i;
        // The frustum is 2 wide and 2 h / w high at the near plane.
        EXPECT_FLOAT_EQ(p[0] * 2, 3.9252210f);
        // The factor 0.5625 is 720 / 1280 and takes the window's ratio out again, leaving the same
        // number as in x.
        EXPECT_FLOAT_EQ(p[5] * 2 * 0.5625f, 3.9252210f);
        // A full jitter is 3 / 1280 in clip units. The screen is 2 units wide, so that is 1.5
        // pixels; the y term gives 1.5 pixels too, because it divides by h.
        EXPECT_NEAR(p[8], 3 * r.first / w, 1e-7f);
        EXPECT_NEAR(p[9], 3 * r.second / h, 1e-7f);
    }
    // 54 degrees across: a point at x = tan 27 degrees at depth 1 lands on the edge.
    const Vec3 edge = descent_projection(0, 0, w, h).transform_point({std::tan(27.0f * 3.14159265f / 180), 0, -1});
    EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
    // The window's ratio is a float: 320 x 180 keeps the frustum's height.
    EXPECT_FLOAT_EQ(descent_projection(0, 0, 320, 180)[5], 1.9626105f / 0.5625f);
}

TEST(DescentCamera, SinksSixUnitsASecond)
{
    // The height is 7 - 6 t: 45 gives 7 - 270 = -263, and 1.75 gives -3.5.
    EXPECT_EQ(descent_camera_y(0), 7.0f);
    EXPECT_EQ(descent_camera_y(45), -263.0f);
    EXPECT_FLOAT_EQ(descent_camera_y(1.75f), -3.5f);
    // The labels from "party_hall" to "join_us" lie on the way down.
    EXPECT_GT(descent_camera_y(0), descent_labels[0].y);
    EXPECT_LT(descent_camera_y(45), descent_labels[descent_label_count - 1].y);
}

TEST(DescentCamera, BouncesOnTheBeatThenFallsAway)
{
    // The argument is the music time at which the scene's clock reads 0. The bounce starts at
    // 279.579, which is 45.456 later, and the first height is the plain sinking height there: 7 -
    // 6 * 45.456 = -265.736.
    const DescentBounce b = descent_bounce(234.123f);
    EXPECT_NEAR(b.heights[0], -265.736f, 1e-3f);
    // The other heights are checked against the computed base and not the typed one, so its
    // rounding cancels and they can be compared exactly.
    const float base = b.heights[0];
    const float heights[6] = {base, base + 10, base, base + 10, base, base - 4};
    // The lengths are differences of float music times. Floats between 256 and 512 are 2^-15
    // apart, so the first is 2818 / 32768 = 0.0859985 and not 0.086; working from rounded decimals
    // would fail the exact comparison.
    const float lengths[5] = {0.08599853515625f, 0.17498779296875f, 0.18499755859375f, 0.092010498046875f,
                              0.097991943359375f};
    // Five stretches join six heights, hence the k + 1: stretch k runs from height k to height k +
    // 1.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(b.lengths[k], lengths[k]) << k;
        EXPECT_EQ(b.heights[k + 1], heights[k + 1]) << k;
    }
    EXPECT_EQ(b.starts[0], 279.579f);
    EXPECT_EQ(b.starts[4], 280.117f);

    // Up to 279.579 the camera sinks as before; the bounce takes the
    // unremapped music time, the sample time t only before it.
    const float t = 46.0f;
    EXPECT_EQ(descent_camera_height(t, 279.0f, b), descent_camera_y(t));
    // The start itself still belongs to the sinking. With t = 46 the height is 7 - 276 = -269.
    EXPECT_EQ(descent_camera_height(t, 279.579f, b), descent_camera_y(t));
    // Each stretch is linear: 0.021 into a rise of 0.086 is 0.244 of the way, so 2.44 above the
    // base of -265.736.
    EXPECT_NEAR(descent_camera_height(t, 279.6f, b), -263.29f, 0.01f);
    // The last stretch goes on past its end at the same speed. At 280.5 it has run 0.383 / 0.098 =
    // 3.91 of its length, and 3.91 * 4 = 15.63 below the base is -281.37.
    EXPECT_NEAR(descent_camera_height(t, 280.5f, b), -281.37f, 0.01f);
    EXPECT_EQ(descent_camera_height(t, 279.6f, b), descent_camera_height(0, 279.6f, b));
    // The tops and bottoms of the two bounces, then the fall continuing.
    const struct {
        float mt, y;
    } marks[] = {{279.665f, base + 10}, {279.84f, base}, {280.025f, base + 10}, {280.117f, base}, {280.215f, base - 4}};
    // The steepest stretch climbs 10 units in 0.086, so one float step of the music time moves the
    // camera by about 0.0035. The tolerance has to cover such a step at each corner.
    for (const auto& m : marks)
        EXPECT_NEAR(descent_camera_height(t, m.mt, b), m.y, 0.01f) << m.mt;
    EXPECT_LT(descent_camera_height(t, 280.6f, b), descent_camera_height(t, 280.5f, b));
}

TEST(DescentInstances, BandTestByLayerAndCameraHeight)
{
    ParamSequence seq;
    add_descent_description(seq);
    // The step is made by hand and points into seq.sections, so the sequence must neither grow nor
    // go away while the step is in use. No expansion is needed, because the test looks only at the
    // band's ends and the layer.
    ParamStep back = {&seq.sections[9], {{"background", 1}}}; // -10 to 4
    ParamStep front = {&seq.sections[0], {{"background", 0}}}; // 0 to -8
    const struct {
        ParamStep* step;
        bool background_pass;
        // The height of the camera. A background band shows up to 16 units beyond its ends, -10 -
        // 16 = -26 to 4 + 16 = 20; a foreground band up to 10, -8 - 10 = -18 to 0 + 10 = 10. The
        // limits are included, and one band runs upwards and the other downwards, so the order of
        // the ends must not matter.
        float y;
        bool visible;
    } cases[] = {
        {&back, true, -26, true},    {&back, true, 20, true},     {&back, true, -26.01f, false},
        {&back, true, 20.01f, false}, {&back, false, 0, false},   {&front, false, -18, true},
        {&front, false, 10, true},   {&front, false, -18.01f, false}, {&front, false, 10.01f, false},
        {&front, true, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descent_band_visible(*c.step, c.background_pass, c.y), c.visible)
            << c.step->section->height_from << " " << c.background_pass << " " << c.y;
}

TEST(DescentInstances, SolidByGeom)
{
    const struct {
        // The value is rounded to the nearest whole number, with 1.5 going up to 2. Then 1 is the
        // tetrahedron, 2 the octahedron, and anything else, such as 3 or -1, falls back to the
        // icosahedron.
        float geom;
        DescentSolid solid;
    } cases[] = {{1.4f, DescentSolid::tetrahedron}, {1.5f, DescentSolid::octahedron},
                 {2.6f, DescentSolid::icosahedron}, {0, DescentSolid::icosahedron},
                 {0.49f, DescentSolid::icosahedron}, {1, DescentSolid::tetrahedron},
                 {2, DescentSolid::octahedron},      {-0.6f, DescentSolid::icosahedron}};
    for (const auto& c : cases)
        EXPECT_EQ(descent_solid(c.geom), c.solid) << c.geom;

    GemdrakeScene scene;
    // Addresses are compared, so the scene's meshes need not be built first; the result must be
    // the scene's own mesh and not a copy.
    EXPECT_EQ(&scene.solid_mesh(1.4f), &scene.tetrahedron_mesh);
    EXPECT_EQ(&scene.solid_mesh(1.5f), &scene.octahedron_mesh);
    EXPECT_EQ(&scene.solid_mesh(2.6f), &scene.icosahedron_mesh);
}

TEST(DescentInstances, SolidsGetOutwardNormals)
{
    GemdrakeScene scene;
    reset_param_sequence_rng();
    // Besides drawing the instances this fills the three meshes, so it has to run before their
    // counts are read.
    scene.build_instances();
    const struct {
        const Mesh& mesh;
        uint32_t vertices, triangles;
    } cases[] = {{scene.icosahedron_mesh, 12, 20}, {scene.tetrahedron_mesh, 4, 4}, {scene.octahedron_mesh, 6, 8}};
    for (const auto& c : cases) {
        // The faces share their corners: 12 for the icosahedron, where the tower's flat one needs
        // 60. Each normal therefore belongs to a corner and not to a face.
        ASSERT_EQ(c.mesh.vcount, c.vertices);
        ASSERT_EQ(c.mesh.tcount, c.triangles);
        // The centre is the mean of the corners, so the check does not rely on the solid lying
        // around the origin.
        Vec3 centre = {0, 0, 0};
        for (uint32_t i = 0; i < c.mesh.vcount; ++i)
            centre = centre + c.mesh.vertex(i) * (1.0f / c.mesh.vcount);
        for (uint32_t i = 0; i < c.mesh.vcount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(length(c.mesh.normal(i)), 1.0f, 1e-5f);
            // Regular solids: the corner's normal points straight away from the centre.
            const Vec3 v = c.mesh.vertex(i) - centre;
            // For a unit normal the dot product reaches the length of v only when both point the
            // same way; an inward normal would give minus that length.
            EXPECT_NEAR(dot(c.mesh.normal(i), v), length(v), 1e-4f * length(v));
        }
    }
}

TEST(DescentInstances, ThirteenBandsFollowTheTowerInTheStream)
{
    // The tower and the descent draw from one shared stream. It is rewound and the tower expanded
    // first, because the bands' values depend on how many draws went before them.
    reset_param_sequence_rng();
    ParamSequence tower;
    add_tower_description(tower);
    tower.generate();
    GemdrakeScene scene;
    scene.build_instances();
    const ParamSequence& seq = scene.param_sequence;

    ASSERT_EQ(seq.sections.size(), (size_t)descent_section_count);
    for (int s = 0; s < descent_section_count; ++s) {
        SCOPED_TRACE(s + 1);
        const ParamSection& section = seq.sections[s];
        const Band& band = bands[s];
        EXPECT_EQ(section.height_from, band.height_from);
        EXPECT_EQ(section.height_to, band.height_to);
        EXPECT_EQ(section.distance_scale, band.distance_scale);
        EXPECT_EQ(section.count, band.count);
        ASSERT_EQ(section.variants.size(), band.variants.size());
        for (size_t v = 0; v < band.variants.size(); ++v) {
            EXPECT_EQ(section.variants[v].weight, band.variants[v].first) << v;
            EXPECT_EQ(section.variants[v].ranges.size(), band.variants[v].second) << v;
            // Every variant places its instances and says which layer they are in.
            for (const char* name : {"distance", "angle", "height", "background"})
                EXPECT_EQ(section.variants[v].ranges.count(name), 1u) << v << " " << name;
        }
    }
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.name);
        const ParamRange& r = seq.sections[spot.section].variants[spot.variant].ranges.at(spot.name);
        EXPECT_EQ(r.low, spot.low) << spot.section + 1;
        EXPECT_EQ(r.high, spot.high) << spot.section + 1;
    }
    // An extra range would do more than add a value: it would take one more draw for each instance
    // using that variant and shift everything after it.
    for (const ParamSection& section : seq.sections)
        for (const ParamVariant& v : section.variants)
            for (const char* name : {"rot_z", "rot_spd_z", "time_offset", "ptn_scroll", "ptn_frequency"})
                EXPECT_EQ(v.ranges.count(name), 0u) << name;

    // 15 + 60 + 60 + 60 + 60 + 100 + 30 + 60 + 50 + 10 + 30 + 60 + 40, in section order.
    ASSERT_EQ(seq.steps.size(), 635u);
    StreamCopy copy;
    // The tower's draws are skipped on the copy, one for the variant and one per range. The number
    // differs between the variants, so each choice has to be replayed to know how far to go.
    for (const ParamStep& step : tower.steps) {
        const ParamVariant* v = copy.pick(*step.section);
        for (size_t k = 0; k < v->ranges.size(); ++k)
            copy.draws.unit();
    }
    size_t i = 0;
    for (int s = 0; s < descent_section_count; ++s)
        for (int n = 0; n < bands[s].count; ++n, ++i) {
            SCOPED_TRACE(i);
            const ParamStep& step = seq.steps[i];
            ASSERT_EQ(step.section, &seq.sections[s]);
            // The step does not say which variant it came from, so the copy has to find it again,
            // with the draw that precedes the values.
            const ParamVariant* v = copy.pick(*step.section);
            ASSERT_NE(v, nullptr);
            ASSERT_EQ(step.values.size(), v->ranges.size());
            for (const auto& range : v->ranges) {
                const double u = copy.draws.unit();
                // The blend is done in double and rounded to float once. The comparison below is
                // exact, so the copy has to round at the same places.
                float expected = (float)((1 - u) * range.second.low + u * range.second.high);
                // A drawn height is a fraction of the band: in the first one, from 0 to -8, a
                // height of 0.25 becomes -2. It is rounded to float before this step and once more
                // after it.
                if (range.first == "height")
                    expected = (float)((1 - (double)expected) * bands[s].height_from +
                                       (double)expected * bands[s].height_to);
                if (range.first == "distance")
                    expected *= bands[s].distance_scale;
                EXPECT_EQ(step.values.at(range.first), expected) << range.first;
            }
            EXPECT_EQ(step.values.at("background"), s >= 9 ? 1.0f : 0.0f);
        }
    // The stream goes on where the copy is.
    const float next = param_stream_probe();
    // The probe's result is the second value ahead, so one draw is dropped from the copy before
    // the comparison.
    copy.draws.unit();
    EXPECT_EQ(next, copy.draws.unit());
}

TEST(DescentInstances, ModelviewIsTheHandBuiltProduct)
{
    ParamSequence seq;
    add_descent_description(seq);
    // The values are already expanded, so the height is a world height and not a fraction. Names
    // left out, such as rot_z, count as 0 in the expected product.
    ParamStep step = {&seq.sections[6],
                      {{"distance", 0.4f}, {"angle", 2.2f}, {"height", -150}, {"sca_x", 1.6f}, {"sca_y", 1.9f},
                       {"sca_z", 1.7f}, {"rot_y", 0.3f}, {"section_rot_spd", 8}, {"rot_x", 0.2f}, {"rot_spd_x", 0.5f}}};
    const float s = 25.3f, camera_y = descent_camera_y(s);
    const Mat4 view = Mat4::translation(0, -camera_y, -20);
    const Mat4 modelview = view * param_object_matrix(step, s);
    for (Vec3 p : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.3f, -0.8f, 0.5f}}) {
        // The point goes through the steps from the inside out: scale, turns about x, y and z, the
        // place on the circle, and then the section's turn, which swings the whole object round
        // the axis, before the view.
        Vec3 q = {p.x * 1.6f, p.y * 1.9f, p.z * 1.7f};
        q = rot_z(0, rot_y(0.3f, rot_x(0.2f + s * 0.5f, q))) + Vec3{0.4f * std::cos(2.2f), -150, 0.4f * std::sin(2.2f)};
        q = rot_y(s * 8, q) + Vec3{0, -camera_y, -20};
        // The section's turn here is 25.3 * 8 = 202.4 radians and the heights are near 150, where
        // floats are coarse; the tolerance is ten times that of the tower's test.
        expect_near(modelview.transform_point(p), q, 2e-3f);
    }
}

TEST(DescentLabels, ColoursAndPlacement)
{
    const struct {
        // When several flags are set, heading wins over accent and accent over bright, as the last
        // two cases show. The bright colour is 2, beyond the usual range of 1.
        bool heading, accent, bright;
        Vec3 colour;
    } cases[] = {{true, false, false, {1, 0.9f, 0.7f}},  {false, true, false, {1, 0.65f, 0.85f}},
                 {false, false, true, {2, 2, 2}},        {false, false, false, {1, 1, 1}},
                 {true, true, true, {1, 0.9f, 0.7f}},    {false, true, true, {1, 0.65f, 0.85f}}};
    for (const auto& c : cases) {
        const Vec3 got = text_label_colour(c.heading, c.accent, c.bright);
        EXPECT_EQ(got.x, c.colour.x);
        EXPECT_EQ(got.y, c.colour.y);
        EXPECT_EQ(got.z, c.colour.z);
    }

    // One of each kind, as the table flags them.
    int headings = 0, accents = 0, bright = 0;
    for (const DescentLabel& l : descent_labels) {
        headings += l.heading;
        accents += l.accent;
        bright += l.bright;
    }
    EXPECT_EQ(headings, 2);
    EXPECT_EQ(accents, 1);
    EXPECT_EQ(bright, 1);
    EXPECT_TRUE(descent_labels[6].accent);
    EXPECT_STREQ(descent_labels[19].key, "join_us");
    EXPECT_TRUE(descent_labels[19].bright);

    // A label stands upright 34 units in front of the camera, facing it, at
    // 1.25 times its size: the baseline centre, the cap height and the front.
    const DescentLabel& label = descent_labels[3]; // "in-house" at (10.8, -31.6)
    const float camera_y = -30;
    const Mat4 view = Mat4::translation(0, -camera_y, -20);
    // The text mesh lies flat, with its upward direction along -z. The quarter turn stands it up,
    // so one unit of -z becomes 1.25 units of height: -1.6 + 1.25 = -0.35.
    const Mat4 m = descent_label_modelview(label, view, Mat4::scale(1.25f, 1.25f, 1.25f), Mat4::quarter_turn_x());
    expect_near(m.transform_point({0, 0, 0}), {10.8f, -1.6f, -34}, 1e-4f);
    expect_near(m.transform_point({0, 0, -1}), {10.8f, -0.35f, -34}, 1e-4f);
    expect_near(m.transform_point({0, 1, 0}), {10.8f, -1.6f, -32.75f}, 1e-4f);
    expect_near(m.transform_point({2, 0, 0}), {13.3f, -1.6f, -34}, 1e-4f);
}

TEST(DescentLabels, EveryKeyNamesItsOwnTextObject)
{
    TextObjects text;
    text.load_text_mesh(DATA_DIR "/meshes/kestromel_text.obj");
    for (const DescentLabel& l : descent_labels) {
        SCOPED_TRACE(l.key);
        const ModelObject& object = text.text_object(l.key);
        // Comparing the name shows that the lookup found this key's own object and did not hand
        // back another one.
        EXPECT_EQ(object.name, l.key);
        EXPECT_GT(object.count, 0);
    }
}

TEST(DescentLogo, CellsHoldThenLetGoInTurn)
{
    // At t = 0 the logo is almost whole but slightly spread.
    EXPECT_NEAR(descent_logo_pull(0, 0), 0.971f, 5e-4f);
    EXPECT_NEAR(descent_logo_pull(0, 2.90625f), 0.904f, 5e-4f);
    float previous = 1;
    for (int c = 0; c < 32; ++c) {
        // The start times run from 0 to 3 * 31 / 32 = 2.90625. A later start means a weaker pull
        // from the outset, so the value has to fall strictly from one cell to the next.
        const float k = descent_logo_pull(0, 3 * c / 32.0f);
        EXPECT_LT(k, previous) << c;
        previous = k;
    }
    // Scale 1 until t = 2, then down to 0.9 at t = 4.
    EXPECT_EQ(descent_logo_scale(0), 1.0f);
    EXPECT_EQ(descent_logo_scale(2), 1.0f);
    EXPECT_FLOAT_EQ(descent_logo_scale(3), 0.95f);
    EXPECT_FLOAT_EQ(descent_logo_scale(4), 0.9f);
    // A cell lets go once t passes 4 - its start: only the drift (u / 20) is left.
    EXPECT_GT(descent_logo_pull(3.9f, 0), 0.3f);
    // The hold ends abruptly: above 0.3 at 3.9 and nothing at 4. With a start of 2 the limit is t
    // = 2, and the drift that remains is 2 / 20 = 0.1.
    EXPECT_FLOAT_EQ(descent_logo_pull(4.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(descent_logo_pull(2.0f, 2.0f), 0.1f);
}

TEST(DescentLogo, TrianglesOfEveryCellMoveRigidly)
{
    auto scene = scene_with_cells();
    ASSERT_EQ(scene->num_voronoi_cells, 32);
    const float a = 180.0f / 320.0f;
    const float left = -VoronoiLogo::logo_half_width * a, right = VoronoiLogo::logo_half_width * a;
    // Back from clip space to the unit square.
    auto unit = [&](Vec2 p) { return Vec2{(p.x - left) / (right - left), (p.y + 0.35f) / 0.7f}; };

    for (float t : {0.0f, 1.3f, 2.5f, 3.7f, 9.9f}) {
        SCOPED_TRACE(t);
        scene->build_voronoi_logo(t, left, right);
        // Each cell has one centre and four vertices per edge, and each edge two triangles. 720 -
        // 32 = 688 vertices make 172 edges, and 172 * 6 = 1032 indices.
        ASSERT_EQ(scene->num_voronoi_vertices, 720);
        ASSERT_EQ(scene->num_voronoi_indices, 1032);
        for (int i = 0; i < scene->num_voronoi_indices; ++i)
            ASSERT_LT(scene->voronoi_indices[i], 720);

        const float s = descent_logo_scale(t);
        // Index of the current cell's centre vertex. The cells lie one after another with
        // different sizes, so it can only be found by walking through them.
        int v = 0;
        for (int i = 0; i < 32; ++i) {
            const VoronoiCell& cell = scene->voronoi_cells[i];
            const float k = descent_logo_pull(t, cell.start_time);
            const Vec2 centre = unit(scene->voronoi_positions[v]);
            // The pull k blends two places: 1 keeps the centre on its site, 0 puts it at 1.5 times
            // the site, moving left by 0.2 and up by 2.5 per second.
            EXPECT_NEAR(centre.x, k * cell.site_x + (1 - k) * (1.5f * cell.site_x - 0.2f * t), 1e-4f) << i;
            EXPECT_NEAR(centre.y, k * cell.site_y + (1 - k) * (1.5f * cell.site_y + 2.5f * t), 1e-4f) << i;
            // The texture coordinates stay at the unmoved place for each t, which is why the
            // corners' original offsets can be read from them below.
            EXPECT_EQ(scene->voronoi_coords[v].x, cell.site_x);
            EXPECT_EQ(scene->voronoi_coords[v].y, cell.site_y);
            // Every corner keeps its distance from the site, times s, and
            // turns by the same angle -0.5 t cos(i).
            const double r = 0.5 * t * std::cos((double)i);
            for (int j = 1; j <= 4 * (int)cell.edges.size(); ++j) {
                const Vec2 c = scene->voronoi_coords[v + j], p = unit(scene->voronoi_positions[v + j]);
                const double dx = c.x - cell.site_x, dy = c.y - cell.site_y;
                // The turn is clockwise for a positive r and is made about the site; the scaled
                // offset is then added to the moved centre, so the cell keeps its shape.
                const double ex = s * (std::cos(r) * dx + std::sin(r) * dy) + centre.x;
                const double ey = s * (std::cos(r) * dy - std::sin(r) * dx) + centre.y;
                ASSERT_NEAR(p.x, ex, 2e-4) << i << " " << j;
                ASSERT_NEAR(p.y, ey, 2e-4) << i << " " << j;
            }
            // The cell's two triangles per edge: (v, v + 1, centre), (v + 2, v + 3, centre).
            v += 1 + 4 * (int)cell.edges.size();
        }
        EXPECT_EQ(v, 720);
    }

    // At t = 0 every cell is on the logo; half a second after it lets go it
    // has left the top of the screen.
    scene->build_voronoi_logo(0, left, right);
    // The comma makes v advance by the size of cell i before i itself moves on; the other way
    // round the sizes would be those of the next cell.
    for (int v = 0, i = 0; i < 32; v += 1 + 4 * (int)scene->voronoi_cells[i].edges.size(), ++i) {
        const Vec2 p = scene->voronoi_positions[v];
        EXPECT_LE(std::fabs(p.x), right * 1.05f) << i;
        EXPECT_LE(std::fabs(p.y), 0.36f) << i;
    }
    for (int i = 0; i < 32; ++i) {
        // Each cell gets its own moment, half a second after its release: 4.5 for a start of 0,
        // about 1.59 for a start of 2.90625. The whole logo is rebuilt for it, though only one
        // centre is read.
        scene->build_voronoi_logo(4 - scene->voronoi_cells[i].start_time + 0.5f, left, right);
        int v = 0;
        for (int j = 0; j < i; ++j)
            v += 1 + 4 * (int)scene->voronoi_cells[j].edges.size();
        // Clip height 1 is the top edge of the screen, which is (1 + 0.35) / 0.7 = 1.93 in the
        // unit square.
        EXPECT_GT(scene->voronoi_positions[v].y, 1.0f) << i;
    }
}
