// The triangle scene's CPU side: the strip, the terrain and trees, the flight
// camera, the ink view, the strands and their strips, the sample plan and the
// fade to white. No GL.
#include "TriangleScene.h"
#include "Noise.h"
#include "Rng.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The noise table takes one draw per entry, and the strands continue with the draws that follow
// it.
constexpr int noise_table_draws = 256 * 256;

// The file's state outlives a scene, so it is reset before each construction; otherwise a test's
// result would depend on the tests that ran before it.
std::unique_ptr<TriangleScene> fresh_scene()
{
    reset_triangle_file_state();
    return std::make_unique<TriangleScene>();
}

// The scene as the CPU tests need it: noise table, terrain, trees and strands are filled in, and
// no GL call is made.
std::unique_ptr<TriangleScene> built_scene()
{
    auto scene = fresh_scene();
    scene->build_meshes();
    scene->build_simulation();
    return scene;
}

Vec3 apply(const Mat4& m, Vec3 p) { return m.transform_point(p); }

// Direction d (w = 0) through the rotation part of m.
Vec3 apply_direction(const Mat4& m, Vec3 d)
{
    // Matrices are stored by column, so a row of the product reads elements 0, 4 and 8. The
    // translation in 12 to 14 is left out because a direction has w = 0.
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

} // namespace

TEST(TriangleMeshes, StripLiesFlatAlongTheValleyWithUpNormals)
{
    auto scene = fresh_scene();
    scene->build_meshes();
    const Mesh& strip = scene->grid_mesh;
    // The counts fit a grid of 4 by 4 vertices: 3 by 3 cells of two triangles each.
    ASSERT_EQ(strip.vcount, 16u);
    ASSERT_EQ(strip.tcount, 18u);
    float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
    for (uint32_t i = 0; i < strip.vcount; ++i) {
        Vec3 v = strip.vertices[i];
        lo_x = std::fmin(lo_x, v.x);
        hi_x = std::fmax(hi_x, v.x);
        lo_y = std::fmin(lo_y, v.y);
        hi_y = std::fmax(hi_y, v.y);
        EXPECT_NEAR(v.z, 0.0f, 1e-12f) << i;
        EXPECT_EQ(strip.normals[i].x, 0.0f);
        EXPECT_EQ(strip.normals[i].y, 0.0f);
        EXPECT_EQ(strip.normals[i].z, 1.0f);
    }
    EXPECT_FLOAT_EQ(lo_x, -0.75f);
    EXPECT_FLOAT_EQ(hi_x, 0.75f);
    EXPECT_FLOAT_EQ(lo_y, -200.0f);
    EXPECT_FLOAT_EQ(hi_y, 100.0f);
    // Seen from above (+z) every triangle winds counter-clockwise: culling keeps it.
    for (uint32_t t = 0; t < strip.tcount; ++t) {
        Vec3 a = strip.vertices[strip.indices[3 * t]], b = strip.vertices[strip.indices[3 * t + 1]],
             c = strip.vertices[strip.indices[3 * t + 2]];
        // The z of the cross product is twice the signed area in the xy plane, positive for a
        // counter-clockwise triangle.
        EXPECT_GT(cross(b - a, c - a).z, 0.0f) << "triangle " << t;
    }

    // The tetrahedron's normals are written: unit length, pointing outwards.
    const Mesh& tet = scene->tetrahedron_mesh;
    ASSERT_EQ(tet.vcount, 4u);
    for (uint32_t i = 0; i < tet.vcount; ++i) {
        EXPECT_NEAR(length(tet.normals[i]), 1.0f, 1e-5f) << i;
        // With the origin inside the solid, a normal points outwards when it leans the same way as
        // its own vertex.
        EXPECT_GT(dot(tet.normals[i], tet.vertices[i]), 0.0f) << i;
    }
}

TEST(TriangleTerrain, GridStripsCornersAndValleyFloor)
{
    auto scene = built_scene();
    // 128 by 128 vertices make 127 strips of 2 * 128 indices, which is 32512. The highest vertex
    // number, 16383, fits the 16-bit indices.
    ASSERT_EQ(scene->mountain_num_vertices, 16384);
    ASSERT_EQ(scene->mountain_num_indices, 32512);
    // A strip zigzags between its row and the next one, 128 vertices further on.
    const uint16_t first[4] = {0, 128, 1, 129};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(scene->mountain_indices[k], first[k]) << k;
    // Strip r starts at 128 r, 512 bytes further each.
    EXPECT_EQ(scene->mountain_indices[256 * 5], 128 * 5);
    EXPECT_EQ(scene->mountain_indices[32511], 128 * 127 + 127);

    const Vec3 v00 = scene->mountain_vertices[0];
    // x falls from 300 as u grows, and y rises from -180 with v. The last vertex lies at 127/128,
    // not 1, so x ends at -0.4921875 * 600 = -295.3125.
    EXPECT_EQ(v00.x, 300.0f);
    EXPECT_EQ(v00.y, -180.0f);
    EXPECT_EQ(v00.z, scene->mountain_height(0, 0));
    const Vec3 vlast = scene->mountain_vertices[128 * 127 + 127];
    EXPECT_EQ(vlast.x, -295.3125f);
    EXPECT_EQ(vlast.y, 415.3125f);
    EXPECT_EQ(vlast.z, scene->mountain_height(127 / 128.0f, 127 / 128.0f));

    // Where both masks are 1 the floor is exactly -0.01; off the centre line
    // and past the valley's end the noise shows.
    for (float v : {0.0f, 0.2f, 0.37f, 0.5f})
        EXPECT_EQ(scene->mountain_height(0.5f, v), -0.01f) << v;
    EXPECT_NE(scene->mountain_height(0.5f, 0.9f), -0.01f);
    EXPECT_NE(scene->mountain_height(0.9f, 0.3f), -0.01f);
    // The heights are the octave sum under the masks.
    const float u = 0.9f, v = 0.3f;
    // Each octave doubles the frequency and halves the weight: 16 at 1/2, 32 at 1/4 and so on. At
    // this point the masks hold nothing back, so the height is ten times the sum, less 0.01.
    float h = 0;
    for (int k = 0; k < 10; ++k)
        h += noise_lookup(scene->noise_table, 16 * std::pow(2.0f, k) * u, 16 * std::pow(2.0f, k) * v) /
             std::pow(2.0f, k + 1);
    EXPECT_NEAR(scene->mountain_height(u, v), h * 10 - 0.01f, 1e-5f);
}

TEST(TriangleTerrain, TreesComeFromTheirOwnGeneratorOntoHighGround)
{
    auto scene = built_scene();
    // Replays the trees' generator up to the first accepted tree. Each attempt takes exactly three
    // draws, u, v and then r, and changing their order or number would move every later tree.
    Rng rng(556);
    float u, vv, h, r;
    do {
        u = rng.unit();
        vv = rng.unit();
        h = scene->mountain_height(u, vv);
        // A spot is kept when h > 0.1 r. The valley floor at -0.01 can never pass, ground above
        // 0.1 always does, and the heights between are thinned out. This is also why every tree
        // has z above 0.
        r = rng.unit();
    } while (!(h > 0.1f * r));
    EXPECT_EQ(scene->tree_positions[0].x, (u - 0.5f) * -600.0f);
    EXPECT_EQ(scene->tree_positions[0].y, (vv - 0.5f) * 600.0f + 120.0f);
    EXPECT_EQ(scene->tree_positions[0].z, h);
    for (const Vec3& t : scene->tree_positions) {
        EXPECT_GT(t.z, 0.0f);
        EXPECT_GE(t.x, -300.0f);
        EXPECT_LE(t.x, 300.0f);
        EXPECT_GE(t.y, -180.0f);
        EXPECT_LE(t.y, 420.0f);
    }
}

TEST(TriangleFlight, DistanceHeightAndProjection)
{
    // The values fit 0.75 s^2 up to 4, then a steady speed of 6 up to 8 (12 + 6 * 4 = 36), then 6
    // d + 1.5 d^2 with d = s - 8 up to 15 (36 + 42 + 73.5 = 151.5), and speed 27 after that.
    EXPECT_EQ(flight_distance(0), 0.0f);
    EXPECT_FLOAT_EQ(flight_distance(4), 12.0f);
    EXPECT_FLOAT_EQ(flight_distance(8), 36.0f);
    EXPECT_FLOAT_EQ(flight_distance(15), 151.5f);
    EXPECT_NEAR(flight_distance(21.9f), 337.8f, 1e-3f);
    // The pieces join with equal value and speed.
    for (float s : {4.0f, 8.0f, 15.0f}) {
        // The tolerance has to cover real motion: at speed 27 a step of 0.001 already moves 0.027.
        EXPECT_NEAR(flight_distance(s - 1e-3f), flight_distance(s), 0.03f) << s;
        float before = (flight_distance(s) - flight_distance(s - 0.01f)) / 0.01f;
        float after = (flight_distance(s + 0.01f) - flight_distance(s)) / 0.01f;
        EXPECT_NEAR(before, after, 0.05f) << s;
    }
    EXPECT_FLOAT_EQ(flight_height(0), 0.95f);
    EXPECT_FLOAT_EQ(flight_height(15), 0.95f);
    EXPECT_FLOAT_EQ(flight_height(19), 3.95f);

    // The aspect is 720 / 1280 = 0.5625, and the offsets come out as three times the two inputs,
    // 0.75 and 2.25, divided by the window size.
    const SampleJitter j = sample_jitter(0.25f, 0.75f, 1280, 720);
    EXPECT_FLOAT_EQ(j.a, 0.5625f);
    EXPECT_FLOAT_EQ(j.jx, 0.75f / 1280);
    EXPECT_FLOAT_EQ(j.jy, 2.25f * 0.5625f / 720);
    const Mat4 p = flight_projection(j);
    EXPECT_EQ(p[10], -1.0003549f);
    EXPECT_EQ(p[14], -1.4533428f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_FLOAT_EQ(p[0], 1.4530849f / 2);
    EXPECT_FLOAT_EQ(p[5], 1.4530849f / (2 * 0.5625f));
    // The jitter sits in the column that multiplies z. After the division by w = -z it moves the
    // picture equally at every depth, which a translation of the camera would not do.
    EXPECT_NEAR(p[8], j.jx, 1e-7f);
    EXPECT_NEAR(p[9], j.jy / 0.5625f, 1e-7f);
    for (int k : {1, 2, 3, 4, 6, 7, 12, 13, 15})
        EXPECT_EQ(p[k], 0.0f) << k;
    // A small window still gets a real aspect (no integer division).
    EXPECT_FLOAT_EQ(sample_jitter(0, 0, 320, 180).a, 0.5625f);
}

TEST(TriangleFlight, CameraLooksDownThenAlongTheValley)
{
    auto scene = built_scene();
    const NoiseTable& noise = scene->noise_table;

    // s = 0: at (0, 0, 0.95), looking straight down.
    const FlightAngles start = flight_angles(noise, 13);
    EXPECT_EQ(start.pitch1, 0.0f);
    EXPECT_EQ(start.pitch2, 0.0f);
    EXPECT_EQ(start.roll1, 0.0f);
    EXPECT_EQ(start.roll2, 0.0f);
    const Mat4 m0 = flight_modelview(noise, 13);
    // The inverse modelview takes eye space back to the world, so the eye-space origin becomes the
    // camera's position and (0, 0, -1) its view direction.
    const Vec3 eye = apply(inverse(m0), {0, 0, 0});
    EXPECT_NEAR(eye.x, 0, 1e-6f);
    EXPECT_NEAR(eye.y, 0, 1e-6f);
    EXPECT_NEAR(eye.z, 0.95f, 1e-6f);
    const Vec3 down = apply_direction(inverse(m0), {0, 0, -1});
    EXPECT_NEAR(down.z, -1.0f, 1e-6f);

    // s = 4: pitched 1.5 rad up; the world's +y is nearly the view direction.
    const Mat4 m4 = flight_modelview(noise, 17);
    const Vec3 ahead = apply_direction(m4, {0, 1, 0});
    EXPECT_NEAR(ahead.y, std::cos(1.5), 1e-5);
    EXPECT_NEAR(ahead.z, -std::sin(1.5), 1e-5);
    const Vec3 eye4 = apply(inverse(m4), {0, 0, 0});
    // At s = 4 the camera's y equals flight_distance(4), which is 12.
    EXPECT_NEAR(eye4.y, 12.0f, 1e-4f);
    EXPECT_NEAR(eye4.z, 0.95f, 1e-5f);

    // Rocking only between s = 5 and about 10.8; the bank from 16 to 22.5.
    EXPECT_EQ(flight_angles(noise, 17.9f).roll1, 0.0f);
    EXPECT_NE(flight_angles(noise, 20.0f).roll1, 0.0f);
    EXPECT_EQ(flight_angles(noise, 24.0f).roll1, 0.0f);
    EXPECT_EQ(flight_angles(noise, 28.9f).roll2, 0.0f);
    EXPECT_LT(flight_angles(noise, 31.6f).roll2, -0.09f);
    EXPECT_FLOAT_EQ(flight_angles(noise, 30.0f).pitch2, -0.4f);
    EXPECT_NEAR(flight_angles(noise, 36.0f).roll2, 0.0f, 1e-6f);
    // The rocking is the noise row at 10 t plus a cosine of t itself: at
    // t = 20 (s = 7) the envelope is 0.8^2 (3 - 1.6) = 0.896 and cos 80 = -0.1103872.
    EXPECT_NEAR(flight_angles(noise, 20.0f).roll1,
                0.896f * ((noise_lookup(noise, 0, 200) - 0.5f) * 0.02f + 0.03f * -0.1103872f), 1e-7f);
}

TEST(TriangleInk, ZoomOffsetAndSweep)
{
    struct Case {
        float t;
        double zoom;
        float offset, sweep;
    };
    // Each value eases in as x^2 (3 - 2x): the zoom from 1 to 19 over t = 10 to 14, the offset to
    // 400 over 12 to 17, the sweep to 0.065 over 7 to 13. At 13 the zoom has x = 0.75, giving 1 +
    // 18 * 0.84375 = 16.1875, and the offset has x = 0.2, giving 400 * 0.104 = 41.6.
    const Case cases[] = {
        {0, 1, 0, 0},
        {7, 1, 0, 0},
        {10, 1, 0, 0.0325f},
        {12, 10, 0, 0.06018519f},            // 0.065 (5/6)^2 (3 - 5/3)
        {13, 16.1875, 41.6f, 0.065f},
        {14, 19, 140.8f, 0.065f},             // 400 0.4^2 (3 - 0.8)
        {20, 19, 400, 0.065f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const InkView v = ink_view(c.t);
        EXPECT_DOUBLE_EQ(v.zoom, c.zoom);
        EXPECT_NEAR(v.offset, c.offset, 1e-4f);
        EXPECT_FLOAT_EQ(v.sweep, c.sweep);
    }
    EXPECT_EQ(ink_view(6.9f).sweep, 0.0f);

    // V = S(zoom, zoom + offset, 1) T(sweep, 0, 0).
    const InkView v13 = ink_view(13);
    const Vec3 p = apply(ink_view_matrix(v13), {0.5f, 0.25f, 0.3f});
    // The sweep is added before scaling, so the zoom magnifies it too.
    EXPECT_FLOAT_EQ(p.x, 16.1875f * (0.5f + 0.065f));
    EXPECT_NEAR(p.y, (16.1875f + 41.6f) * 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(p.z, 0.3f);
}

TEST(TriangleInk, PlacementFollowsTheNoiseTable)
{
    auto scene = built_scene();
    Rng rng = scene_rng_state.make();
    EXPECT_FLOAT_EQ(scene->noise_table[0][0], (rng.unit() - 0.5f) * 2);
    // Starts at 1 because the check above already used the table's first draw. Skipping the other
    // 65535 brings this generator to where the strands begin.
    for (int i = 1; i < noise_table_draws; ++i)
        rng.next_u64();
    for (int i = 0; i < triangle_num_strands; ++i) {
        SCOPED_TRACE(i);
        const Strand& s = scene->strands[i];
        // The draws must be taken in this order, y before x. Only the first eight strands take a
        // third one for their speed, so moving that limit would shift the placement of all strands
        // after it.
        const float r1 = rng.unit(), r2 = rng.unit();
        EXPECT_EQ(s.y, 1 + 0.02f * r1);
        if (i < 8) {
            const float r3 = rng.unit();
            EXPECT_EQ(s.x, 1.5f * (2 * r2 - 1));
            // This equals 0.01 (1 + r3), which gives the range checked below.
            EXPECT_EQ(s.speed, 0.02f * (r3 + 0.5f * (1 - r3)));
            EXPECT_GE(s.speed, 0.01f);
            EXPECT_LT(s.speed, 0.02f);
        } else {
            EXPECT_EQ(s.x, 3 * (2 * r2 - 1));
            EXPECT_EQ(s.speed, 0.005f);
        }
        EXPECT_TRUE(s.points.empty());
        // Space for the full trail is reserved up front, so adding points up to the cap never
        // reallocates.
        EXPECT_GE(s.points.capacity(), 1024u);
    }
}

TEST(TriangleInk, UpdateStepsEveryStrandAndCapsTheTrails)
{
    auto scene = built_scene();
    // Strand 0 has the extra fall of 0.002, strand 1 is an ordinary one of the first eight, and
    // strand 9 has the fixed slow speed.
    for (int i : {0, 1, 9}) {
        SCOPED_TRACE(i);
        // A copy is needed because the step changes the strand in place. The old position goes
        // into the trail first, and only then does the head move.
        const Strand before = scene->strands[i];
        scene->advance_strand(i);
        const Strand& s = scene->strands[i];
        ASSERT_EQ(s.points.size(), before.points.size() + 1);
        EXPECT_EQ(s.points.back().x, before.x);
        EXPECT_EQ(s.points.back().y, before.y);
        const float extra = i == 0 ? 0.002f : 0.0f;
        const float y = before.y - ((before.speed + 0.01f) * 0.1f -
                                    0.002f * noise_lookup(scene->noise_table, 16 * before.x, 16 * before.y) + extra);
        // The order matters: x is computed from the y just updated but from the old x.
        const float x = before.x + 0.2f * (before.speed + 0.01f) * noise_lookup(scene->noise_table, 20 * before.x, 20 * y);
        EXPECT_EQ(s.y, y);
        EXPECT_EQ(s.x, x);
    }

    // The trail keeps the first 1024 heads and then stops growing.
    auto fresh = built_scene();
    // Heads are noted before each update, since that is the position the update stores. Of the
    // 1100 steps the last 76 leave no point behind, though the strands keep being advanced.
    std::vector<Vec2> heads;
    for (int k = 0; k < 1100; ++k) {
        heads.push_back({fresh->strands[5].x, fresh->strands[5].y});
        fresh->update();
    }
    for (const Strand& s : fresh->strands)
        EXPECT_EQ(s.points.size(), 1024u);
    for (int k : {0, 500, 1023}) {
        EXPECT_EQ(fresh->strands[5].points[k].x, heads[k].x) << k;
        EXPECT_EQ(fresh->strands[5].points[k].y, heads[k].y) << k;
    }

    // The cap is kept by add_point itself, so it holds without a scene.
    Strand lone;
    lone.x = 0.5f;
    lone.y = 1;
    for (int k = 0; k < 1030; ++k)
        lone.add_point();
    EXPECT_EQ(lone.points.size(), 1024u);
}

TEST(TriangleInk, StripsTakeEveryThirdPointAndThickenTowardsTheHead)
{
    auto scene = fresh_scene();
    struct Case {
        int points;
        int vertices;
    };
    // The strip has ceil(n / 3) trail points plus the head: 4 points give 2 + 1 = 3 vertices, and
    // 1024 give 342 + 1 = 343. An empty trail leaves just the head.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {29, 11}, {30, 11}, {1024, 343}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        Strand s;
        s.x = 0.25f;
        s.y = -0.5f;
        // Point k is (k, -k), so a vertex's x tells which trail point it was taken from.
        for (int k = 0; k < c.points; ++k)
            s.points.push_back({(float)k, (float)-k});
        scene->fill_ink_strip(s);
        ASSERT_EQ(scene->ink_vertex_count, c.vertices);
        ASSERT_EQ(scene->ink_index_count, c.vertices);
        for (int k = 0; k < c.vertices; ++k)
            EXPECT_EQ(scene->ink_indices[k], k);
        // Stops before the last vertex, which is the strand's current position with weight 1 and
        // is checked on its own below.
        for (int k = 0; k + 1 < c.vertices; ++k) {
            EXPECT_EQ(scene->ink_vertices[k].x, (float)(3 * k));
            EXPECT_EQ(scene->ink_vertices[k].z, 0.0f);
            EXPECT_FLOAT_EQ(scene->ink_weights[k].x, ink_weight(c.points, k));
            EXPECT_EQ(scene->ink_weights[k].y, 1.0f);
            // Below 30 points 30 - n + 3k is at least 1, so even the oldest vertex is thickened.
            if (c.points < 30) {
                EXPECT_GT(scene->ink_weights[k].x, 1.0f);
            }
        }
        const int head = c.vertices - 1;
        EXPECT_EQ(scene->ink_vertices[head].x, 0.25f);
        EXPECT_EQ(scene->ink_vertices[head].y, -0.5f);
        EXPECT_EQ(scene->ink_weights[head].x, 1.0f);
    }
    // Weights by hand: 1 + 0.75 sqrt((30 - n + 3k) / 30), 1 where that is negative.
    const struct {
        int points, k;
        float weight;
    } weights[] = {{1, 0, 1.7373941f},  {4, 0, 1.6982120f},  {4, 1, 1.7373941f}, {29, 0, 1.1369306f},
                   {29, 9, 1.7245688f}, {30, 0, 1.0f},       {30, 9, 1.7115125f}, {1024, 331, 1.0f},
                   {1024, 332, 1.1936492f}};
    // For 1024 points the root's argument changes sign between k = 331, where 30 - 1024 + 993 = -1
    // gives weight 1, and k = 332, where it is 2 and gives 1 + 0.75 sqrt(2 / 30) = 1.19365.
    for (const auto& c : weights) {
        Strand s;
        for (int k = 0; k < c.points; ++k)
            s.points.push_back({(float)k, 0});
        scene->fill_ink_strip(s);
        EXPECT_NEAR(scene->ink_weights[c.k].x, c.weight, 1e-6f) << c.points << " points, k " << c.k;
    }
    // A full trail: weight 1 along most of it, rising to nearly 1.75 at the head.
    EXPECT_EQ(ink_weight(1024, 0), 1.0f);
    EXPECT_EQ(ink_weight(1024, 331), 1.0f);
    EXPECT_GT(ink_weight(1024, 332), 1.0f);
    EXPECT_NEAR(ink_weight(1024, 341), 1 + 0.75f * std::sqrt(29.0f / 30), 1e-6f);
    EXPECT_NEAR(ink_weight(1, 0), 1 + 0.75f * std::sqrt(29.0f / 30), 1e-6f);
}

TEST(TriangleFrame, SamplesAndFadeToWhite)
{
    EXPECT_EQ(triangle_num_samples(0), 8);
    EXPECT_EQ(triangle_num_samples(13), 8);
    // The limit is inclusive: 13 itself still takes eight samples, and any later time takes two.
    EXPECT_EQ(triangle_num_samples(13.001f), 2);
    // At 13 exactly: eight samples, every one a flight sample.
    for (int i = 0; i < 8; ++i) {
        const TriangleSample s = triangle_sample(13, i);
        // The samples divide an interval of 1/35 s evenly, and their scales add up to 1, so the
        // sum keeps the brightness of a single picture.
        EXPECT_FLOAT_EQ(s.c, 13 + i / 35.0f / 8);
        EXPECT_FLOAT_EQ(s.subtime, i / 8.0f);
        EXPECT_FLOAT_EQ(s.scale, 0.125f);
        EXPECT_TRUE(s.flight) << i;
    }
    // Just before: the first samples are ink, the later ones flight.
    EXPECT_FALSE(triangle_sample(12.99f, 0).flight);
    // Flight or ink is decided by each sample's own time: 12.99 + 7 / 280 = 13.015 is already past
    // 13.
    EXPECT_TRUE(triangle_sample(12.99f, 7).flight);
    const TriangleSample late = triangle_sample(20, 1);
    EXPECT_FLOAT_EQ(late.c, 20 + 0.5f / 35);
    EXPECT_FLOAT_EQ(late.subtime, 0.5f);
    EXPECT_FLOAT_EQ(late.scale, 0.5f);

    for (float t : {0.0f, 20.0f, 33.0f})
        EXPECT_EQ(triangle_addcolour2(t), 0.0f) << t;
    // Halfway through the second from 33 to 34 the value is 0.5 squared, so the fade starts
    // gently; from 34 on it stays at 1.
    EXPECT_FLOAT_EQ(triangle_addcolour2(33.5f), 0.25f);
    for (float t : {34.0f, 34.5f, 40.0f})
        EXPECT_EQ(triangle_addcolour2(t), 1.0f) << t;
}
