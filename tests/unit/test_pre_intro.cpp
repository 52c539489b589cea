// The opening scene's CPU side: placement, chains, the rise schedule and
// sparks, terrain, boxes, camera and backdrop colour. No GL.
#include "PreIntroScene.h"
#include "Noise.h"
#include "Rng.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

// Filling the noise table takes one draw for each of its 65536 entries, and this happens before
// the tetrahedra are placed.
constexpr int noise_table_draws = 256 * 256;
// This is 3 / 64, which a float holds exactly, so the chains' segment length can be compared for
// equality.
constexpr float rest_length = 0.046875f;

// The random stream and the update count live outside the scene object and survive it. Without the
// reset before construction, the results would depend on the tests that ran earlier.
std::unique_ptr<PreIntroScene> fresh_scene()
{
    reset_pre_intro_file_state();
    return std::make_unique<PreIntroScene>();
}

// Adds the full build, which also draws the noise table; tests of the bare placement start from
// fresh_scene instead.
std::unique_ptr<PreIntroScene> built_scene()
{
    auto scene = fresh_scene();
    scene->build_simulation();
    return scene;
}

void run_updates(PreIntroScene& scene, int count)
{
    for (int i = 0; i < count; ++i)
        scene.update();
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Compares without a tolerance, since a copied or untouched chain must match exactly. A NaN makes
// the result false, even for a chain compared with itself.
bool same_points(const Chain& a, const Chain& b)
{
    if (a.points.size() != b.points.size())
        return false;
    for (size_t j = 0; j < a.points.size(); ++j)
        if (a.points[j].x != b.points[j].x || a.points[j].y != b.points[j].y || a.points[j].z != b.points[j].z)
            return false;
    return true;
}

void expect_translation(const Mat4& m, Vec3 t)
{
    Mat4 expected = Mat4::translation(t.x, t.y, t.z);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(m[k], expected[k], 1e-6f) << "element " << k;
}

// The rest positions as the generator gives them after `skip` earlier draws.
void expect_rest_positions(const PreIntroScene& scene, int skip)
{
    Rng rng = scene_rng_state.make();
    for (int i = 0; i < skip; ++i)
        rng.next_u64();
    rng.next_u64(); // the discarded draw
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        // x is drawn before y, and z takes no draw. x lies within 3.5 and y within 1.5 of zero,
        // while z steps back evenly: -1.3, -2.5, -3.7.
        float x = (rng.unit() - 0.5f) * 7;
        float y = (rng.unit() - 0.5f) * 3;
        float z = -1.3f - 1.2f * i;
        EXPECT_FLOAT_EQ(scene.tetrahedra_pos[i].x, x) << i;
        EXPECT_FLOAT_EQ(scene.tetrahedra_pos[i].y, y) << i;
        EXPECT_FLOAT_EQ(scene.tetrahedra_pos[i].z, z) << i;
        expect_translation(scene.tetrahedra_mats[i], {x, y, z});
        // At rest the matrices are pure translations, so the inverse is the translation by the
        // negated position.
        expect_translation(scene.tetrahedra_mats_inv[i], {-x, -y, -z});
        EXPECT_FALSE(scene.tetrahedra_falling[i]);
    }
}

} // namespace

TEST(PreIntroTetrahedra, RestPositionsFollowTheDiscardedDraw)
{
    auto scene = fresh_scene();
    // Called without build_simulation, so no noise table is drawn and the discarded draw is the
    // first of the stream.
    scene->build_chains();
    expect_rest_positions(*scene, 0);
}

TEST(PreIntroTetrahedra, FullBuildDrawsTheNoiseTableFirst)
{
    auto scene = built_scene();
    Rng rng = scene_rng_state.make();
    // Table entries map a draw from 0 to 1 onto -1 to 1, and the first entry uses the very first
    // draw.
    EXPECT_FLOAT_EQ(scene->noise_table[0][0], (rng.unit() - 0.5f) * 2);
    expect_rest_positions(*scene, noise_table_draws);
}

TEST(PreIntroChains, BuildWrapsAndRelaxesEveryChain)
{
    auto scene = built_scene();
    for (int c = 0; c < pre_intro_num_chains; ++c) {
        const Chain& chain = scene->chains[c];
        SCOPED_TRACE(c);
        // Sixteen consecutive chains belong to each tetrahedron: chain 37, for example, hangs on
        // number 2.
        EXPECT_EQ(chain.tetrahedron, c / 16);
        EXPECT_EQ(chain.segment_length, rest_length);
        ASSERT_EQ(chain.points.size(), 64u);
        for (const Vec3& p : chain.points)
            ASSERT_TRUE(finite(p));
        // 50 passes pull the ends in from the 0.15625 spacing; no segment
        // collapses below the rest length or tears.
        for (size_t j = 1; j < chain.points.size(); ++j) {
            float len = length(chain.points[j] - chain.points[j - 1]);
            EXPECT_GE(len, rest_length - 0.001f) << "segment " << j;
            EXPECT_LE(len, 0.4f) << "segment " << j;
        }
        // The outermost segments contract first, so they must already be below 0.1 while inner
        // ones may still be as long as 0.4.
        EXPECT_LT(length(chain.points[1] - chain.points[0]), 0.1f);
        EXPECT_LT(length(chain.points[63] - chain.points[62]), 0.1f);
        // Wrapped onto the tetrahedron, not left inside it.
        for (const Vec3& p : chain.points) {
            // The face scan works around a tetrahedron centred on the origin, so the point is
            // first taken into that tetrahedron's own space.
            Vec3 local = scene->tetrahedra_mats_inv[chain.tetrahedron].transform_point(p);
            FaceScan scan = nearest_tetrahedron_face(local, -100000.0f);
            if (scan.inside) {
                // Values inside are negative and rise towards 0 at the surface, so a point may lie
                // at most 0.01 deep.
                EXPECT_GT(scan.value, -0.01f);
            }
        }
        // The build fills all snapshots with the finished chain, so the history holds valid points
        // before the first shift.
        for (int k = 0; k < pre_intro_history_length; ++k)
            EXPECT_TRUE(same_points(scene->chain_history[k][c], chain)) << "snapshot " << k;
    }
}

TEST(PreIntroChains, HistoryShiftsNewestFirst)
{
    auto scene = built_scene();
    // After 5002 updates tetrahedron 0 has begun to rise. Chain 5 is one of its sixteen, and
    // sparks exist for the check at the end.
    run_updates(*scene, 5002);
    // Has to be a copy, because the shift overwrites the slot: old snapshot 2 moves to 3, and the
    // current chain goes into 0.
    Chain old2 = scene->chain_history[2][5];
    scene->shift_chain_history();
    EXPECT_TRUE(same_points(scene->chain_history[3][5], old2));
    EXPECT_TRUE(same_points(scene->chain_history[0][5], scene->chains[5]));
    ASSERT_GT(scene->num_particles, 0);
    // The same call also stores each spark's current position as its previous one.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(scene->sparks[7].prev_pos[k], scene->sparks[7].pos[k]);
}

TEST(PreIntroChains, FaceScanAndAxisPoints)
{
    // The centre is inside, nearest to face 2 (the first of the two nearest).
    FaceScan centre = nearest_tetrahedron_face({0, 0, 0}, -100000.0f);
    EXPECT_TRUE(centre.inside);
    EXPECT_EQ(centre.face, 2);
    EXPECT_FLOAT_EQ(centre.value, -0.111f);
    EXPECT_FALSE(nearest_tetrahedron_face({0, -1, 0}, -100000.0f).inside);
    // A face is recorded only when its value is above the starting floor. The nearest one has
    // -0.111, below -0.05, so the point still counts as inside but the face stays -1.
    FaceScan below_floor = nearest_tetrahedron_face({0, 0, 0}, -0.05f);
    EXPECT_TRUE(below_floor.inside);
    EXPECT_EQ(below_floor.face, -1);

    struct Case {
        Vec3 p;
        Vec3 expected;
    };
    // The last case starts at the centre and is pushed out along the normal of face 2 by 0.9 of
    // its depth, 0.9 * 0.111 = 0.0999.
    const Case wraps[] = {
        {{0.5f, 3, 0}, {0.495f, 3, 0}},                         // outside: 0.005 towards the axis
        {{0, 3, 0}, {0, 3, 0}},                                 // on the axis: stays, no NaN
        {{0, 0, 0}, {0.9f * 0.111f * 0.816496f, 0.9f * 0.111f * 0.333333f, -0.9f * 0.111f * 0.471405f}},
    };
    for (const Case& c : wraps) {
        Vec3 w = wrap_chain_point(c.p);
        EXPECT_NEAR(w.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(w.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(w.z, c.expected.z, 1e-6f);
    }
    // Inside on the axis the push has no radial part.
    Vec3 pushed = push_out_chain_point({0, -0.5f, 0}, 0, -0.166f);
    EXPECT_TRUE(finite(pushed));
    EXPECT_FLOAT_EQ(pushed.x, 0);
    // Face 0 pushes straight down by 0.9 of the given depth, so y goes from -0.5 to -0.6494.
    // Dividing by the zero distance from the axis would have made x and z NaN.
    EXPECT_FLOAT_EQ(pushed.y, -0.5f - 0.9f * 0.166f);
    EXPECT_FLOAT_EQ(pushed.z, 0);
}

TEST(PreIntroRise, ScheduleAndSparks)
{
    auto scene = built_scene();
    // Copies are needed because the updates move the chains in place.
    Chain before[pre_intro_num_chains];
    for (int c = 0; c < pre_intro_num_chains; ++c)
        before[c] = scene->chains[c];

    // Entry counts 0..5000: nothing moves.
    run_updates(*scene, 5001);
    EXPECT_EQ(pre_intro_update_count(), 5001.0);
    EXPECT_EQ(scene->num_particles, 0);
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        EXPECT_FALSE(scene->tetrahedra_falling[i]);
        expect_translation(scene->tetrahedra_mats[i], scene->tetrahedra_pos[i]);
    }
    for (int c = 0; c < pre_intro_num_chains; ++c)
        EXPECT_TRUE(same_points(scene->chains[c], before[c])) << c;

    // Entry count 5001: tetrahedron 0 rises with d = 1 and throws its sparks.
    scene->update();
    EXPECT_EQ(scene->num_particles, 256);
    EXPECT_TRUE(scene->tetrahedra_falling[0]);
    EXPECT_FALSE(scene->tetrahedra_falling[1]);
    Vec3 p0 = scene->tetrahedra_pos[0];
    expect_translation(scene->tetrahedra_mats[0], {p0.x, p0.y + std::pow(0.0015f, 2.5f), p0.z});
    // Exactly the first sixteen chains have changed. Those of the waiting tetrahedra must be equal
    // to the bit, so they are not simulated before their own rise begins.
    for (int c = 0; c < pre_intro_num_chains; ++c)
        EXPECT_EQ(same_points(scene->chains[c], before[c]), c >= 16) << c;
    for (int i = 0; i < scene->num_particles; ++i) {
        const Spark& s = scene->sparks[i];
        EXPECT_EQ(s.tetrahedron, 0);
        EXPECT_GE(s.drag, 0.4);
        EXPECT_LE(s.drag, 1.0);
        // Sparks fly off in any horizontal direction, with a speed set by their drag: drag 1 gives
        // 0.000999 and drag 0.4 gives 0.001 * 0.88 * 0.999 = 0.00087912.
        EXPECT_NEAR(std::hypot(s.vel[0], s.vel[2]), 0.001 * (s.drag + 0.8 * (1 - s.drag)) * 0.999, 1e-9);
        EXPECT_EQ(s.vel[1], 0.00001 * s.drag);
    }

    // One more tetrahedron every 500 updates.
    const struct {
        // Totals count from the reset, so the loop runs just the difference to the previous row.
        // Pairs such as 5501 and 5502 pin the exact update of each throw, and the row at 8000
        // shows that the number stays at 4 * 256 = 1024.
        int updates_total;
        int sparks;
    } steps[] = {{5501, 256}, {5502, 512}, {6001, 512}, {6002, 768}, {6501, 768}, {6502, 1024}, {8000, 1024}};
    int done = 5002;
    for (const auto& step : steps) {
        run_updates(*scene, step.updates_total - done);
        done = step.updates_total;
        EXPECT_EQ(scene->num_particles, step.sparks) << "after " << done << " updates";
    }
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i)
        EXPECT_TRUE(scene->tetrahedra_falling[i]);
    for (const Chain& chain : scene->chains)
        for (const Vec3& p : chain.points)
            ASSERT_TRUE(finite(p));
    // The sum is finite only if all three parts are, as an infinity or a NaN carries through the
    // addition.
    for (int i = 0; i < scene->num_particles; ++i)
        ASSERT_TRUE(std::isfinite(scene->sparks[i].pos[0] + scene->sparks[i].pos[1] + scene->sparks[i].pos[2]));
}

TEST(PreIntroRise, SparkCapacityIsAsserted)
{
    auto scene = built_scene();
    // Leaves room for one spark less than the maximum, so the first throw, on update 5002, runs
    // into the limit. The updates run in the child process of the death test.
    scene->num_particles = PreIntroScene::max_particles - 1;
    EXPECT_DEATH(run_updates(*scene, 5002), "num_particles < max_particles");
}

TEST(PreIntroTerrain, GridIndicesAndBoxes)
{
    auto scene = built_scene();
    // A grid of 64 * 64 vertices. Its 63 strips between neighbouring rows take 128 indices each,
    // 8064 in all.
    ASSERT_EQ(scene->mountain_num_vertices, 4096);
    ASSERT_EQ(scene->mountain_num_indices, 8064);

    // Heights from a table of our own, filled from the same fixed state.
    static NoiseTable table;
    Rng rng = scene_rng_state.make();
    fill_noise_table(table, rng);
    // Adds ten layers of noise, each with half the height and twice the frequency of the one
    // before, and lowers the result by 5.
    auto height = [](float u, float v) {
        float h = 0;
        for (int k = 0; k < 10; ++k)
            h += 4 * std::ldexp(1.0f, -k) * noise_lookup(table, 16 * std::ldexp(1.0f, k) * u,
                                                         16 * std::ldexp(1.0f, k) * v);
        return h - 5;
    };
    // At the origin each layer reads the same table entry, so the height is that entry times 4 *
    // (1 + 1/2 + ... + 1/512) = 7.9921875, less 5.
    EXPECT_NEAR(height(0, 0), table[0][0] * 7.9921875f - 5, 1e-5f);
    const Vec3 first = scene->mountain_vertices[0];
    const Vec3 last = scene->mountain_vertices[4095];
    EXPECT_EQ(first.x, -150.0f);
    EXPECT_EQ(first.z, -150.0f);
    EXPECT_FLOAT_EQ(first.y, height(0, 0));
    // The grid divides 300 units into 64 steps and stops one step short of the far edge: -150 +
    // 300 * 63 / 64 = 145.3125.
    EXPECT_EQ(last.x, 145.3125f);
    EXPECT_EQ(last.z, 145.3125f);
    EXPECT_FLOAT_EQ(last.y, height(63 / 64.0f, 63 / 64.0f));
    EXPECT_FLOAT_EQ(scene->mountain_height(63 / 64.0f, 63 / 64.0f), last.y);

    // Strip k alternates rows k and k + 1, starting in row k.
    for (int k : {0, 31, 62})
        for (int j : {0, 1, 63}) {
            // For k = 31 and j = 1, position 3970 holds vertex 1985 and position 3971 holds vertex
            // 2049, one row further on.
            EXPECT_EQ(scene->mountain_indices[128 * k + 2 * j], 64 * k + j);
            EXPECT_EQ(scene->mountain_indices[128 * k + 2 * j + 1], 64 * (k + 1) + j);
        }

    // Triangles do not share vertices here: 768 * 3 = 2304.
    EXPECT_EQ(scene->cubes_mesh.vcount, 2304u);
    EXPECT_EQ(scene->cubes_mesh.tcount, 768u);
    for (uint32_t i = 0; i < scene->cubes_mesh.vcount; ++i) {
        const Vec3 v = scene->cubes_mesh.vertices[i];
        EXPECT_LE(std::fabs(v.z), 0.2f + 1e-6f);
        EXPECT_LE(v.y, 80.1f);
    }
}

TEST(PreIntroTerrain, CreatureQuadsStayDegenerate)
{
    auto scene = built_scene();
    // Each quad has six indices and four vertices. Quad 5 starts at vertex 20, so its indices 1
    // and 5 refer to corners 2 and 3.
    EXPECT_EQ(scene->creature_indices[6 * 5 + 1], 22u);
    EXPECT_EQ(scene->creature_indices[6 * 5 + 5], 23u);
    EXPECT_EQ(scene->creature_coords[4 * 9 + 2].y, 1.0f);
    // With all corners at zero the quads have no area and cover no pixels.
    for (const Vec3& c : scene->creature_corners)
        ASSERT_TRUE(c.x == 0 && c.y == 0 && c.z == 0);
    EXPECT_EQ(scene->creatures[3].origin.x, -16.0f);
}

TEST(PreIntroCamera, FormulasAtKeyTimes)
{
    // In these rows b grows evenly with time, as -0.1 + 0.008 * t, so 30 s gives 0.14. The other
    // values hold still for a while, move, and may settle: tx stays at 17.6 up to 10 s and has
    // reached 1.6 by 60 s.
    const struct {
        float t;
        PreIntroCamera expected;
    } cases[] = {
        {0, {17.6f, 0.2f, -0.1f, 0, 0}},
        {10, {17.6f, 0.2f, -0.02f, 0, 0}},
        {30, {11.503616f, 0.2f, 0.14f, 0, 0}},
        {60, {1.6f, 0.1989109f, 0.38f, 0, 0}},
        {75, {1.6f, 0.1918241f, 0.5f, -0.15f, -0.0896f}},
        {76, {1.6f, 0.1910873f, 0.508f, -0.1944f, -0.1f}},
        {80, {1.6f, 0.1877895f, 0.54f, -0.3f, -0.1f}},
        {300, {1.6f, -0.7f, 2.3f, -0.3f, -0.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        PreIntroCamera cam = pre_intro_camera(c.t);
        // tx gets a wider tolerance because it is larger: near 17.6 neighbouring floats are
        // already about 2e-6 apart.
        EXPECT_NEAR(cam.tx, c.expected.tx, 2e-5f);
        EXPECT_NEAR(cam.a, c.expected.a, 2e-6f);
        EXPECT_NEAR(cam.b, c.expected.b, 2e-6f);
        EXPECT_NEAR(cam.d, c.expected.d, 2e-6f);
        EXPECT_NEAR(cam.e, c.expected.e, 2e-6f);
    }
    // V = R_y(e) R_x(d) T(tx, -1.5, -3.5) R_x(a) R_y(b): at 0 s only a and b turn.
    Mat4 v = pre_intro_view_matrix(0);
    // Rotations by a and b leave the origin where it is, and d and e are 0 at this time, so the
    // result is the bare translation.
    Vec3 origin = v.transform_point({0, 0, 0});
    EXPECT_FLOAT_EQ(origin.x, 17.6f);
    EXPECT_FLOAT_EQ(origin.y, -1.5f);
    EXPECT_FLOAT_EQ(origin.z, -3.5f);
}

TEST(PreIntroBackdrop, BlackUntilTenSecondsThenFull)
{
    // The backdrop is still fully black at 10 s itself.
    for (float t : {0.0f, 5.0f, 9.99f, 10.0f}) {
        Vec3 c = pre_intro_background_colour(t);
        EXPECT_EQ(c.x, 0.0f) << t;
        EXPECT_EQ(c.y, 0.0f) << t;
        EXPECT_EQ(c.z, 0.0f) << t;
    }
    EXPECT_EQ(pre_intro_background_fade(21), 1.0f);
    EXPECT_EQ(pre_intro_background_fade(60), 1.0f);
    // 12 s falls between the black stretch and the full fade, so the colour is a small part of the
    // later one: green is 0.0014 here and 0.0152 at 30 s.
    Vec3 at12 = pre_intro_background_colour(12);
    EXPECT_NEAR(at12.y, 0.0014080f, 1e-6f);
    EXPECT_NEAR(at12.z, 0.0022241f, 1e-6f);
    Vec3 at30 = pre_intro_background_colour(30);
    EXPECT_EQ(at30.x, 0.0f);
    EXPECT_NEAR(at30.y, 0.0151629f, 1e-6f);
    EXPECT_NEAR(at30.z, 0.0219463f, 1e-6f);
}

TEST(PreIntroProjection, JitteredNearPlane)
{
    // Without jitter the near plane is symmetric: half the width is 1 and half the height is 720 /
    // 1280 = 0.5625.
    PreIntroFrustum f = pre_intro_frustum(0, 0, 1280, 720);
    EXPECT_FLOAT_EQ(f.left, -1);
    EXPECT_FLOAT_EQ(f.right, 1);
    EXPECT_FLOAT_EQ(f.bottom, -0.5625f);
    EXPECT_FLOAT_EQ(f.top, 0.5625f);
    // A jitter of 1 shifts the plane by 3 / 1280 across and 3 * 0.5625 / 720 upwards, both
    // 0.00234375, so the shift is equal in both directions.
    PreIntroFrustum j = pre_intro_frustum(1, 1, 1280, 720);
    EXPECT_FLOAT_EQ(j.left, 3.0f / 1280 - 1);
    EXPECT_FLOAT_EQ(j.top, 3 * 0.5625f / 720 + 0.5625f);
    Mat4 p = pre_intro_projection(f);
    // The plane is 2 wide, so this entry equals the near distance itself. Dividing it by 0.5625
    // gives the next value, 1.7445426.
    EXPECT_FLOAT_EQ(p[0], 0.98130524f);
    EXPECT_FLOAT_EQ(p[5], 1.7445426f);
    EXPECT_FLOAT_EQ(p[10], -1.0019185f);
    EXPECT_FLOAT_EQ(p[14], -1.9644931f);
    EXPECT_FLOAT_EQ(p[11], -1);
}
