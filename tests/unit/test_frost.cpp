// The frost scene's CPU side: frame values and cameras, the slabs and their
// distance, the crawlers, the lattice noise, the lightning trees and the
// tower's fly-in.
#include "FrostScene.h"
#include "Gemdrake2Scene.h"
#include "Rng.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

// One built scene object for the whole file (its generator is the file's).
FrostScene& built_scene()
{
    static std::unique_ptr<FrostScene> scene = [] {
        auto s = std::make_unique<FrostScene>();
        s->build();
        return s;
    }();
    return *scene;
}

Vec3 translation_of(const Mat4& m) { return {m[12], m[13], m[14]}; }

// Slabs at the origin, or moved far apart, for the distance cases.
void set_slab(FrostSlab& slab, Vec3 at)
{
    slab.half_extents = {0.5f, 0.2f, 0.5f};
    slab.transform = Mat4::translation(at.x, at.y, at.z);
    slab.inverse = inverse(slab.transform);
}

// What the strip sink saw: every strip's points.
std::vector<std::vector<Vec2>> strips;
const Vec2* strip_source = nullptr;
void capture_strip(uint16_t count) { strips.emplace_back(strip_source, strip_source + count); }

void collect_ids(const LightningBranch& b, int depth, std::vector<std::set<int>>& by_depth)
{
    if ((int)by_depth.size() <= depth)
        by_depth.resize(depth + 1);
    by_depth[depth].insert(b.id);
    for (const LightningBranch& c : b.children)
        collect_ids(c, depth + 1, by_depth);
}

} // namespace

TEST(FrostFrame, FlashFogAndFieldOfView)
{
    const struct {
        float time, white;
    } flashes[] = {{0, 1}, {0.5f, 0.25f}, {1, 0}, {3, 0}};
    for (const auto& f : flashes)
        EXPECT_FLOAT_EQ(frost_white_flash(f.time), f.white) << f.time;

    const struct {
        float time, r, g, b;
    } fogs[] = {{0, 0.0009f, 0.0018f, 0.0045f},
                {9.5f, 0.0009f, 0.0018f, 0.0045f},
                {10.5f, 0.00045f, 0.0009f, 0.00225f},
                {11.5f, 0, 0, 0},
                {11.631f, 0, 0, 0}};
    for (const auto& f : fogs) {
        float c[4] = {-1, -1, -1, -1};
        frost_clear_colour(f.time, c);
        EXPECT_NEAR(c[0], f.r, 1e-9f) << f.time;
        EXPECT_NEAR(c[1], f.g, 1e-9f) << f.time;
        EXPECT_NEAR(c[2], f.b, 1e-9f) << f.time;
        EXPECT_EQ(c[3], 0.0f);
    }

    EXPECT_FLOAT_EQ(frost_fov(0, false), 0.9424778f);
    EXPECT_FLOAT_EQ(frost_fov(1, false), 0.7068584f);
    EXPECT_FLOAT_EQ(frost_fov(0, true), 2 * 0.4555309f);
    EXPECT_NEAR(frost_fov(1000, false), 0.4712389f, 1e-3f);

    // fov is horizontal: the near plane's half-width is 1 at n = 1 / tan(fov / 2).
    const Mat4 p = frost_projection(0, 0, 1280, 720, 1, false);
    EXPECT_NEAR(p[0], 1 / std::tan(0.7068584f / 2), 1e-5f);
    EXPECT_NEAR(p[5], p[0] / 0.5625f, 1e-4f);
    EXPECT_EQ(p[8], 0.0f);
    EXPECT_EQ(p[11], -1.0f);
    // The far plane at 1024: depth 1 there.
    const Vec3 far_point = p.transform_point({0, 0, -1024});
    EXPECT_NEAR(far_point.z, 1.0f, 1e-5f);
    // The jitter: at most three pixels.
    const Mat4 j = frost_projection(1, 1, 1280, 720, 1, false);
    EXPECT_NEAR(j[8], 3.0f / 1280, 1e-7f);
    EXPECT_NEAR(j[9], 3.0f / 720, 1e-7f);
}

TEST(FrostFrame, CameraSinksAndHalvesOpenFromTheCut)
{
    // The camera in the block's space: 10 above its centre until 5.7 s,
    // then 0.25 (t - 5.7)^2 higher as the block sinks; 15 - 0.02 t out.
    const struct {
        float t, height;
    } cases[] = {{0, 10}, {5.7f, 10}, {7.7f, 11}, {11.5f, 10 + 0.25f * 5.8f * 5.8f}};
    for (const auto& c : cases) {
        const Vec3 eye = inverse(frost_view(c.t)).transform_point({0, 0, 0});
        EXPECT_NEAR(eye.y, c.height, 2e-3f) << c.t;
        EXPECT_NEAR(std::sqrt(eye.x * eye.x + eye.z * eye.z), 15 - 0.02f * c.t, 2e-3f) << c.t;
        // Looking down at the block: its centre near the middle of the view.
        const Vec3 centre = frost_view(c.t).transform_point({0, 0, 0});
        EXPECT_LT(centre.z, -15.0f) << c.t;
        EXPECT_LT(std::fabs(centre.x), 3e-3f) << c.t;
    }

    EXPECT_EQ(frost_swing(0), 0.0f);
    EXPECT_EQ(frost_swing(5.7f), 0.0f);
    EXPECT_LT(frost_swing(9.0f), 1.0f);
    EXPECT_FLOAT_EQ(frost_swing(5.7f + 1 / 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(frost_swing(11), 1.0f);

    // Each half turns about the vertical line x = 0, z = -3 of block space,
    // the +x half to +x at the front, the -x half to -x.
    const Mat4 id = Mat4::identity();
    for (float side : {1.0f, -1.0f}) {
        const Mat4 closed = frost_half_modelview(id, 5.0f, side);
        const Mat4 open = frost_half_modelview(id, 9.1f, side);
        const Vec3 hinge = open.transform_point({0, 5, -3});
        EXPECT_NEAR(hinge.x, 0, 1e-5f);
        EXPECT_NEAR(hinge.z, -3, 1e-5f);
        const Vec3 front = closed.transform_point({0, 0, 0});
        EXPECT_NEAR(front.x, 0, 1e-6f);
        const Vec3 moved = open.transform_point({0, 0, 0});
        EXPECT_NEAR(moved.x, side * 3 * std::sin(0.6f), 1e-5f);
        EXPECT_NEAR(moved.z, -3 + 3 * std::cos(0.6f), 1e-5f);
    }

    EXPECT_EQ(frost_lightning_drop(5.7f), 0.0f);
    EXPECT_FLOAT_EQ(frost_lightning_drop(7.7f), 0.32f);
}

TEST(FrostSlabs, MeshesAndPlacement)
{
    FrostScene& s = built_scene();
    EXPECT_EQ(s.slab_mesh.vcount, 112u);
    EXPECT_EQ(s.slab_mesh.tcount, 192u);
    EXPECT_EQ(s.icosahedron_mesh.vcount, 12u);
    EXPECT_EQ(s.icosahedron_mesh.tcount, 20u);
    // Both feed the normal attribute: unit normals, pointing out of the slab.
    for (uint32_t i = 0; i < s.slab_mesh.vcount; ++i)
        EXPECT_NEAR(length(s.slab_mesh.normal(i)), 1.0f, 1e-5f) << i;
    for (uint32_t i = 0; i < s.icosahedron_mesh.vcount; ++i)
        EXPECT_GT(dot(s.icosahedron_mesh.normal(i), s.icosahedron_mesh.vertex(i)), 0.0f) << i;
    for (int k = 0; k < frost_num_slabs; ++k) {
        // Slab k's first corner and its centre through the inverse.
        const Vec3 corner = s.slabs[k].inverse.transform_point(s.slab_mesh.vertex(14 * k));
        EXPECT_NEAR(std::fabs(corner.x), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(corner.y), 0.2f, 1e-5f);
        EXPECT_NEAR(std::fabs(corner.z), 0.5f, 1e-5f);
        const Vec3 n = s.slab_mesh.normal(14 * k);
        EXPECT_GT(dot(n, s.slab_mesh.vertex(14 * k) - translation_of(s.slabs[k].transform)), 0.0f);
    }

    // The offsets turn with the slab: within (1.5, 0.5, 1.5) of the origin.
    const Mat4 first[2] = {s.slabs[0].transform, s.slabs[1].transform};
    for (const FrostSlab& slab : s.slabs) {
        EXPECT_LE(length(translation_of(slab.transform)), std::sqrt(1.5f * 1.5f * 2 + 0.25f) + 1e-5f);
        const Mat4 round_trip = slab.transform * slab.inverse;
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(round_trip[e], Mat4::identity()[e], 1e-5f);
    }
    // The angles come from a generator made afresh at each placement, the
    // offsets from the file's, which goes on.
    FrostScene& again = *new FrostScene();
    again.place_slabs();
    for (int k = 0; k < 2; ++k) {
        for (int e : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            EXPECT_EQ(again.slabs[k].transform[e], first[k][e]);
        EXPECT_NE(translation_of(again.slabs[k].transform).x, translation_of(first[k]).x);
    }
    delete &again;
}

TEST(FrostSlabs, PlacementsAndCrawlerStartsTakeTheirDrawsInTurn)
{
    FrostScene& s = built_scene();
    // The file's generator, fresh at the build: the noise table first, row
    // by row, then six draws a crawler, then three a slab.
    Rng scene_draws(0xdfd47fa83d78b4c3ULL, 0xe32ec48cff57601aULL, 0x0a0cc6d787f7c0f4ULL);
    std::vector<float> table(256 * 256);
    for (float& v : table)
        v = scene_draws.unit();
    ASSERT_FLOAT_EQ(s.noise_table[0][0], (table[0] - 0.5f) * 2) << "the build is the generator's first user";
    EXPECT_FLOAT_EQ(s.noise_table[0][1], (table[1] - 0.5f) * 2);
    EXPECT_FLOAT_EQ(s.noise_table[1][0], (table[256] - 0.5f) * 2);

    // Crawler i: position (r3, r2, r1) - 0.5, velocity (r6, r5, r4) - 0.5.
    for (int i = 0; i < frost_num_crawlers; ++i) {
        SCOPED_TRACE(i);
        float r[6];
        for (float& v : r)
            v = scene_draws.unit();
        const FrostCrawler& c = s.crawlers[i];
        EXPECT_EQ(c.position.x, r[2] - 0.5f);
        EXPECT_EQ(c.position.y, r[1] - 0.5f);
        EXPECT_EQ(c.position.z, r[0] - 0.5f);
        EXPECT_EQ(c.velocity.x, r[5] - 0.5f);
        EXPECT_EQ(c.velocity.y, r[4] - 0.5f);
        EXPECT_EQ(c.velocity.z, r[3] - 0.5f);
    }

    // Slab k: offset t = ((r3 - 0.5) 3, r2 - 0.5, (r1 - 0.5) 3), turned by
    // R_y(a2) R_x(a1) with a1 = 2 pi q1, a2 = 2 pi q2 from the angle
    // generator. Worked out, the product's columns are
    // (c2, 0, -s2), (s2 s1, c1, c2 s1), (s2 c1, -s1, c2 c1).
    Rng angle_draws(0x96fc601bd3bc96afULL, 0x53efdb5339a8b929ULL, 0xfc69bce902015ffaULL);
    for (int k = 0; k < frost_num_slabs; ++k) {
        SCOPED_TRACE(k);
        const float r1 = scene_draws.unit(), r2 = scene_draws.unit(), r3 = scene_draws.unit();
        const Vec3 t = {(r3 - 0.5f) * 3, r2 - 0.5f, (r1 - 0.5f) * 3};
        const double a1 = 6.283185307179586 * angle_draws.unit();
        const double a2 = 6.283185307179586 * angle_draws.unit();
        const float c1 = (float)std::cos(a1), s1 = (float)std::sin(a1);
        const float c2 = (float)std::cos(a2), s2 = (float)std::sin(a2);
        const float rotation[9] = {c2, 0, -s2, s2 * s1, c1, c2 * s1, s2 * c1, -s1, c2 * c1};
        const Mat4& m = s.slabs[k].transform;
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(m[4 * col + row], rotation[3 * col + row], 1e-6f) << "row " << row << ", column " << col;
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(m[12 + row], rotation[row] * t.x + rotation[3 + row] * t.y + rotation[6 + row] * t.z, 1e-5f)
                << "translation " << row;
        EXPECT_EQ(s.slabs[k].half_extents.y, 0.2f);
    }
}

TEST(FrostSlabs, DistanceIsASmoothMinimumOfRoundedBoxes)
{
    FrostSlabs slabs;
    set_slab(slabs[0], {0, 0, 0});
    for (int k = 1; k < frost_num_slabs; ++k)
        set_slab(slabs[k], {100.0f * k, 0, 0});
    // -0.1 inside the box however deep.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0.3f, 0.1f, -0.2f}, Vec3{0.49f, 0.19f, 0.49f}})
        EXPECT_NEAR(slab_distance(slabs, p), -0.1f, 1e-6f);
    // Outside: the distance to the box less its rounding.
    EXPECT_NEAR(slab_distance(slabs, {1.5f, 0, 0}), 0.9f, 1e-6f);
    EXPECT_NEAR(slab_distance(slabs, {0.5f + 0.3f, 0.2f + 0.4f, 0}), 0.4f, 1e-6f);

    // Eight boxes equally near: ln(8) / 10 below the plain minimum.
    FrostSlabs same;
    for (FrostSlab& slab : same)
        set_slab(slab, {0, 0, 0});
    EXPECT_NEAR(slab_distance(same, {2, 0, 0}), 1.4f - std::log(8.0f) / 10, 1e-5f);

    // The gradient points away from the surface, about unit length.
    const Vec3 g = slab_gradient(slabs, {1.5f, 0, 0});
    EXPECT_NEAR(g.x, 1.0f, 2e-3f);
    EXPECT_NEAR(g.y, 0.0f, 2e-3f);
}

TEST(FrostCrawlers, StepOntoTheSurfaceAndKeepTheirNewestPoints)
{
    FrostScene& s = built_scene();
    for (const FrostCrawler& c : s.crawlers)
        EXPECT_TRUE(c.trail.empty());

    // A copy of crawler 3 stepped alone, with crawler 3's noise column.
    FrostCrawler c = s.crawlers[3];
    s.step_crawler(c, 3);
    const Vec3 before_second = c.position;
    for (int k = 1; k < 4001; ++k)
        s.step_crawler(c, 3);
    EXPECT_EQ(c.trail.size(), 4000u);
    EXPECT_EQ(c.steps_taken, 4001.0f);
    EXPECT_EQ(c.trail.front().x, before_second.x);
    EXPECT_EQ(c.trail.front().z, before_second.z);
    // Each step lands on the blended surface.
    EXPECT_LT(std::fabs(slab_distance(s.slabs, c.position)), 2e-3f);
    EXPECT_LT(length(c.velocity), 0.2f);

    // The update steps all ten, each along its own column.
    FrostScene& fresh = *new FrostScene();
    for (int i = 0; i < frost_num_crawlers; ++i)
        fresh.crawlers[i] = s.crawlers[i];
    std::copy(&s.slabs[0], &s.slabs[0] + frost_num_slabs, &fresh.slabs[0]);
    std::copy(&s.noise_table[0][0], &s.noise_table[0][0] + 256 * 256, &fresh.noise_table[0][0]);
    fresh.update();
    FrostCrawler alone = s.crawlers[7];
    s.step_crawler(alone, 7);
    EXPECT_EQ(fresh.crawlers[7].trail.size(), 1u);
    EXPECT_EQ(fresh.crawlers[7].position.x, alone.position.x);
    EXPECT_EQ(fresh.crawlers[7].velocity.y, alone.velocity.y);
    delete &fresh;
}

TEST(FrostCrawlers, TurnAboutTheNormalByTheirOwnNoiseColumn)
{
    // One slab at the origin (the rest far off); a crawler on its top face,
    // where the surface normal is +y, moving along +x. The noise table is 0
    // but for the entry of row 2, column 3: crawler 3 reads it after 100
    // steps (row 0.02 x 100), and turns by 0.2 (0, 1, 0) x (0.1, 0, 0).
    FrostScene& s = *new FrostScene();
    set_slab(s.slabs[0], {0, 0, 0});
    for (int k = 1; k < frost_num_slabs; ++k)
        set_slab(s.slabs[k], {100.0f * k, 0, 0});
    std::fill(&s.noise_table[0][0], &s.noise_table[0][0] + 256 * 256, 0.0f);
    s.noise_table[2][3] = 1;
    const struct {
        int index;
        float steps_taken;
        float turn_z;
    } cases[] = {
        {3, 100, -0.02f}, // row 2, column 3
        {3, 0, 0},        // row 0
        {2, 150, 0},      // row 3, column 2
        {4, 100, 0},      // column 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        SCOPED_TRACE(c.steps_taken);
        FrostCrawler crawler;
        crawler.position = {0, 0.3f, 0};
        crawler.velocity = {0.1f, 0, 0};
        crawler.steps_taken = c.steps_taken;
        s.step_crawler(crawler, c.index);
        EXPECT_NEAR(crawler.position.x, 0.1f, 1e-5f);
        EXPECT_NEAR(crawler.position.y, 0.3f, 1e-5f);
        EXPECT_NEAR(crawler.velocity.x, 0.1f, 1e-5f);
        EXPECT_NEAR(crawler.velocity.y, 0.0f, 1e-5f);
        EXPECT_NEAR(crawler.velocity.z, c.turn_z, 1e-5f);
        EXPECT_EQ(crawler.steps_taken, c.steps_taken + 1);
    }
    delete &s;
}

TEST(FrostNoise, LatticeValueNoise)
{
    value_noise(0, 0, 0);
    EXPECT_FALSE(frost_lattice_unfilled);
    Rng rng(0xa3416242af6c2c07ULL, 0xa70a6c50d06379a7ULL, 0x36dab881578a60e2ULL);
    EXPECT_EQ(frost_lattice[0][0][0], rng.unit());
    EXPECT_EQ(frost_lattice[0][0][1], rng.unit()); // x fastest
    const auto& L = frost_lattice;

    // Exact at integers, periodic, also below zero.
    EXPECT_EQ(value_noise(3, 5, 7), L[7][5][3]);
    EXPECT_EQ(value_noise(-1, 0, 0), L[0][0][63]);
    EXPECT_EQ(value_noise(67, -59, 130), L[2][5][3]);
    for (Vec3 p : {Vec3{0.3f, 1.7f, 2.2f}, Vec3{-5.25f, 10.5f, -0.125f}}) {
        const float v = value_noise(p.x, p.y, p.z);
        EXPECT_NEAR(value_noise(p.x + 64, p.y, p.z), v, 1e-5f);
        EXPECT_NEAR(value_noise(p.x, p.y - 64, p.z), v, 1e-5f);
        EXPECT_NEAR(value_noise(p.x, p.y, p.z + 128), v, 1e-5f);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Across 0: x = -0.5 is the even blend of cells 63 and 0.
    EXPECT_FLOAT_EQ(value_noise(-0.5f, 0, 0), 0.5f * L[0][0][63] + 0.5f * L[0][0][0]);
    EXPECT_NEAR(value_noise(-1e-4f, 0, 0), L[0][0][0], 1e-3f);
    EXPECT_NEAR(value_noise(0, -2 - 1e-4f, 0), L[0][62][0], 1e-3f);

    EXPECT_FLOAT_EQ(fbm_noise(0, 0, 0), 0.875f * L[0][0][0]);
    EXPECT_FLOAT_EQ(fbm_noise(1.5f, 0, 0),
                    0.5f * value_noise(1.5f, 0, 0) + 0.25f * L[0][0][3] + 0.125f * L[0][0][6]);
}

TEST(FrostLightning, TreesGrowDepthFirstAndRegrowWhatTheyRiseInto)
{
    LightningBranch root = {160, 1000, false, 0, {}};
    const int first = next_branch_id;
    root.grow(2);
    ASSERT_EQ(root.children.size(), 2u);
    const LightningBranch& a = root.children[0];
    const LightningBranch& b = root.children[1];
    EXPECT_EQ(a.id, first);
    EXPECT_EQ(a.children[0].id, first + 1);
    EXPECT_EQ(a.children[1].id, first + 2);
    EXPECT_EQ(b.id, first + 3);
    EXPECT_EQ(b.children[1].id, first + 5);
    EXPECT_EQ(next_branch_id, first + 6);
    EXPECT_TRUE(a.parent);
    EXPECT_TRUE(a.children[0].children.empty());
    EXPECT_FLOAT_EQ(a.length, 128);
    EXPECT_FLOAT_EQ(a.children[1].length, 102.4f);
    EXPECT_FLOAT_EQ(a.angle, -0.7f + 2 * (fbm_noise((float)first, 0, 0) - 0.5f));
    EXPECT_FLOAT_EQ(b.children[0].angle, b.angle - 0.7f + 2 * (fbm_noise((float)(first + 4), 0, 0) - 0.5f));
    // A copy is deep.
    LightningBranch copy = root;
    root.children[0].children.clear();
    EXPECT_EQ(copy.children[0].children.size(), 2u);
    root.grow(0);
    EXPECT_EQ(root.children.size(), 2u);

    // 3 levels, down to 1, up to 3 again.
    LightningBolt bolt;
    EXPECT_EQ(bolt.grown_levels, 0);
    EXPECT_TRUE(bolt.root.children.empty());
    bolt.set_level(2.5f);
    EXPECT_EQ(bolt.grown_levels, 3);
    std::vector<std::set<int>> grown;
    collect_ids(bolt.root, 0, grown);
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_EQ(grown[3].size(), 8u);
    bolt.set_level(0.7f);
    EXPECT_EQ(bolt.grown_levels, 1);
    std::vector<std::set<int>> kept;
    collect_ids(bolt.root, 0, kept);
    EXPECT_EQ(kept, grown); // kept, only not drawn
    bolt.set_level(2.2f);
    EXPECT_EQ(bolt.grown_levels, 3);
    std::vector<std::set<int>> regrown;
    collect_ids(bolt.root, 0, regrown);
    EXPECT_EQ(regrown[1], grown[1]);
    for (int d = 2; d <= 3; ++d) {
        EXPECT_EQ(regrown[d].size(), grown[d].size());
        EXPECT_GT(*regrown[d].begin(), *grown[3].rbegin()) << "level " << d;
    }
    EXPECT_EQ(regrown.size(), 4u);
    bolt.set_level(3.0f);
    EXPECT_EQ(bolt.grown_levels, 3);
}

TEST(FrostLightning, StripsCreepAlongTheNewestLevel)
{
    lightning_frame = 50; // t = 1 s
    EXPECT_EQ(frost_lightning_frame(1.0f), 50);
    EXPECT_EQ(frost_lightning_frame(1.019f), 50);
    EXPECT_EQ(frost_lightning_frame(0.3f), 15);

    LightningBolt bolt;
    Vec2 positions[lightning_max_vertices];
    Vec3 colours[lightning_max_vertices];
    strip_source = positions;
    uint16_t n = 0;
    auto draw = [&](const LightningBolt& b) {
        strips.clear();
        b.root.draw(b.grown_levels, b.origin_x, b.origin_y, b.level, 0, n, positions, colours, capture_strip);
        return strips;
    };
    // A bare root, or a level below 0, draws nothing.
    EXPECT_TRUE(draw(bolt).empty());
    bolt.set_level(-0.4f);
    EXPECT_TRUE(draw(bolt).empty());

    bolt.set_level(0.3f);
    const std::vector<std::vector<Vec2>> drawn = draw(bolt);
    ASSERT_EQ(drawn.size(), 2u);
    for (const std::vector<Vec2>& s : drawn) {
        ASSERT_EQ(s.size(), 65u);
        for (int j = 20; j < 65; ++j) {
            EXPECT_EQ(s[j].x, s[20].x) << j;
            EXPECT_EQ(s[j].y, s[20].y) << j;
        }
        EXPECT_NE(s[19].x, s[20].x);
    }
    // Point 0 of a first-level branch: the root's end, (-40, 0), warped.
    const float T = 1.5f;
    const float wx = -40 + 40 * fbm_noise(-1.6f, 0, T), wy = 40 * fbm_noise(-1.6f, 0, 2 * T);
    EXPECT_NEAR(drawn[0][0].x, 0.005f * (wx + 50 * fbm_noise(0.012f * wx, 0.006f * wy, 1.3f * T)), 1e-5f);
    EXPECT_NEAR(drawn[0][0].y, 0.005f * (wy + 50 * fbm_noise(0.012f * wx, 0.006f * wy, 1.2f * T + 10)), 1e-5f);
    // Colours: blue, paler at a first-level branch's start.
    bolt.root.children[0].strip(-40, 0, 1.0f, 1, n, positions, colours);
    EXPECT_EQ(n, 65);
    EXPECT_FLOAT_EQ(colours[0].x, (100 + 25) / 255.0f);
    EXPECT_FLOAT_EQ(colours[64].y, (200.0f / 3 + 50 * 2.0f / 3) / 255);
    EXPECT_EQ(colours[30].z, 1.0f);

    // Whole levels below the newest, deeper ones cut off.
    bolt.set_level(2.5f);
    const std::vector<std::vector<Vec2>> three = draw(bolt);
    EXPECT_EQ(three.size(), 2u + 4u + 8u);
    bolt.set_level(1.5f);
    EXPECT_EQ(draw(bolt).size(), 6u);
    EXPECT_EQ(n, 65);
}

TEST(FrostLightning, LevelsFollowTheLastDrawnFrame)
{
    float low = 10, high = -10;
    for (int frame = 0; frame < 600; ++frame)
        for (int k = 0; k < 2; ++k) {
            const float level = lightning_level(frame, k);
            low = std::min(low, level);
            high = std::max(high, level);
        }
    EXPECT_GE(low, -0.5f);
    EXPECT_LT(high, 3.8175f);
    EXPECT_GT(high - low, 1.0f);
    // Frame 10: bolt 0 reads the noise at x = 1.5, bolt 1 at 11.5; the
    // octaves at x, 2x and 4x are lattice blends along x.
    value_noise(0, 0, 0);
    const float* L = frost_lattice[0][0];
    const double sums[2] = {0.25 * (L[1] + L[2]) + 0.25 * L[3] + 0.125 * L[6],
                            0.25 * (L[11] + L[12]) + 0.25 * L[23] + 0.125 * L[46]};
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(lightning_level(10, k), std::pow(sums[k], 1.1) * 5 - 0.5, 1e-5) << k;

    FrostScene& s = *new FrostScene();
    s.build();
    lightning_frame = 123;
    s.update();
    s.update(); // the same frame: the same levels
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(s.bolts[k].level, lightning_level(123, k));
        EXPECT_EQ(s.bolts[k].grown_levels, (int)std::ceil(s.bolts[k].level));
    }
    delete &s;
}

TEST(FrostTower, FlyInFadeAndClock)
{
    const struct {
        float t, fade;
    } fades[] = {{0, 0}, {5.7f, 0}, {8.45f, 0.5f}, {11.2f, 1}, {11.631f, 1}};
    for (const auto& f : fades)
        EXPECT_NEAR(frost_tower_fade(f.t), f.fade, 1e-6f) << f.t;
    EXPECT_FLOAT_EQ(frost_tower_clock(11.5f), 0);
    EXPECT_NEAR(frost_tower_clock(11.631f), 0.131f, 1e-5f);

    ParamSequence tower;
    add_tower_description(tower);
    tower.generate();
    ASSERT_EQ(tower.steps.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        // At 5.7 s every object sits at the tower's origin.
        const Vec3 p = translation_of(tower_object_matrix(tower.steps[i], i, frost_tower_clock(5.7f), 0));
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
        // No object drops within the scene.
        EXPECT_EQ(tower_fall(i, frost_tower_clock(11.631f)).drop, 0.0f) << i;
    }
    EXPECT_EQ(tower_fall(27, frost_tower_clock(8)).spin, 0.96f);
}

TEST(FrostScene, LinePatternNobodyDraws)
{
    FrostScene& s = *new FrostScene();
    s.build_line_pattern();
    const Vec3* v = reinterpret_cast<const Vec3*>(s.spare_vertices);
    // Stroke 0, first of its eight copies: offset (0.02, 0).
    EXPECT_FLOAT_EQ(v[0].x, 0.14142136f + 0.02f);
    EXPECT_FLOAT_EQ(v[1].y, 1.5757358f);
    // Stroke 1 leans the other way; stroke 9 starts a column further.
    EXPECT_FLOAT_EQ(v[16].x, -0.14142136f + 0.02f);
    EXPECT_FLOAT_EQ(v[16 * 9].x, 1 + 0.14142136f + 0.02f);
    // Stroke 35: a = 1, c = 2 * 4 + 1.
    EXPECT_FLOAT_EQ(v[16 * 35 + 1].x, 9 + 1.5757358f + 0.02f);
    EXPECT_FLOAT_EQ(v[16 * 35 + 1].y, 1 + 1.5757358f);
    for (int k = 0; k < 576; ++k)
        EXPECT_EQ(v[k].z, 0.0f);
    EXPECT_EQ(v[576].x, 0.0f); // nothing beyond
    delete &s;
}
