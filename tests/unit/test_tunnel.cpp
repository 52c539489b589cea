// The tunnel scene without GL: the tetrahedra's paths and the camera target,
// the frame's schedule, the sample camera, the random draws of a frame, the
// meshes, and the built-in growth-order images.
#include "TunnelScene.h"
#include "growth_order.h"
#include "rotation_checks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

TunnelScene& scene()
{
    static TunnelScene* s = [] {
        TunnelScene* t = static_cast<TunnelScene*>(tunnel_scene);
        t->window_width = 1280;
        t->window_height = 720;
        t->build_scene_data();
        return t;
    }();
    // Zero until a sample sets them.
    s->travel_speed = 17;
    s->burn_duration = 4;
    return *s;
}

// The scene at scene time t, scheduled as render does.
TunnelScene& at(float t)
{
    TunnelScene& s = scene();
    s.time = t;
    s.schedule();
    return s;
}

} // namespace

TEST(TunnelPaths, HelixAndRestingPlaces)
{
    TunnelScene& s = scene();
    expect_near(s.tet_helix_position(2, 0), {std::cos(2.0f), std::sin(2.0f), 0}, 1e-6f);
    // Tetrahedron 3 leads by 1.5 units, 0 trails by 3.
    EXPECT_FLOAT_EQ(s.tet_helix_position(3, 0).z, -1.5f);
    EXPECT_FLOAT_EQ(s.tet_helix_position(0, 0).z, 3.0f);

    // The first tetrahedron comes to rest at the wall at its switch time.
    const double angle = 0.8 * 11.631;
    const Vec3 rest = {(float)(4 * std::cos(angle)), (float)(4 * std::sin(angle)),
                       (float)(-17 * 7.631 + 3 - 17 * 8.0 / 3)};
    expect_near(rest, {-3.97f, 0.48f, -172.06f}, 0.01f);
    for (float t : {11.631f, 12.5f, 20.0f, 46.5f})
        expect_near(s.tet_position(0, t), rest, 2e-4f);

    // The slow-down starts where the helix leaves off.
    for (int a = 0; a < 3; ++a) {
        const float ts = s.tet_switch_times[a] - 4;
        expect_near(s.tet_position(a, ts), s.tet_helix_position(a, ts), 1e-4f);
        expect_near(s.tet_burn_position(a, ts, ts), s.tet_helix_position(a, ts), 1e-4f);
        // It still moves forwards at the end, a third as fast.
        const float dz = s.tet_position(a, ts + 3.99f).z - s.tet_position(a, ts + 3.98f).z;
        EXPECT_NEAR(dz / 0.01f, -17.0f / 3, 0.1f);
    }
    // Tetrahedron 3 never leaves the helix.
    for (float t = 5.0f; t <= 46.6f; t += 0.37f) {
        const Vec3 p = s.tet_position(3, t), h = s.tet_helix_position(3, t);
        EXPECT_EQ(p.x, h.x);
        EXPECT_EQ(p.y, h.y);
        EXPECT_EQ(p.z, h.z);
    }
}

TEST(TunnelPaths, SmoothedTarget)
{
    TunnelScene& s = scene();
    float sum = 0;
    for (int k = 0; k < 16; ++k)
        sum += tunnel_smoothing_weight(k);
    EXPECT_NEAR(sum, 7.5f, 1e-5f);
    EXPECT_NEAR(tunnel_smoothing_weight(0), 0.0f, 1e-7f);
    EXPECT_NEAR(tunnel_smoothing_weight(15), 0.0f, 1e-7f);
    for (int k = 0; k < 16; ++k)
        if (k != 7 && k != 8) {
            EXPECT_LT(tunnel_smoothing_weight(k), tunnel_smoothing_weight(7));
        }
    EXPECT_FLOAT_EQ(tunnel_smoothing_weight(7), tunnel_smoothing_weight(8));

    // At rest: more than 1.1 s after the switch time the window sees one point.
    for (float t : {12.8f, 20.0f, 40.0f})
        expect_near(s.smoothed_tet_position(0, t), s.tet_position(0, t), 2e-4f);
    expect_near(s.smoothed_tet_position(2, 36.1f), s.tet_position(2, 36.1f), 2e-4f);
    // On the helix the average keeps the forward motion, centred 0.05 s behind t.
    EXPECT_NEAR(s.smoothed_tet_position(3, 20).z, s.tet_helix_position(3, 19.95f).z, 1e-3f);
    // ... and pulls the turning circle in towards the axis.
    const Vec3 p = s.smoothed_tet_position(3, 20);
    EXPECT_LT(std::sqrt(p.x * p.x + p.y * p.y), 0.97f);
}

TEST(TunnelSchedule, CameraTargetAndBurnUps)
{
    const struct {
        float time;
        int camera_tet;
        float previous_burn_end;
        bool burning;
    } cases[] = {
        {5.0f, 0, 0.0f, false},      {11.6f, 0, 0.0f, false},     {11.631f, 0, 0.0f, true},
        {14.6f, 0, 0.0f, true},      {14.631f, 1, 14.631f, false}, {23.287f, 1, 14.631f, true},
        {26.287f, 2, 26.287f, false}, {34.918f, 2, 26.287f, true}, {37.918f, 3, 37.918f, false},
        {46.508f, 3, 37.918f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        TunnelScene& s = at(c.time);
        EXPECT_EQ(s.camera_tet, c.camera_tet);
        EXPECT_FLOAT_EQ(s.previous_burn_end, c.previous_burn_end);
        EXPECT_EQ(s.is_burning, c.burning);
        if (c.burning) {
            EXPECT_FLOAT_EQ(s.burn_start_time, s.tet_switch_times[c.camera_tet]);
        }
        // One sample a pass while burning, else 2 and 7.
        EXPECT_EQ(s.samples_in_pass(true), c.burning ? 1 : 2);
        EXPECT_EQ(s.samples_in_pass(false), c.burning ? 1 : 7);
    }
}

TEST(TunnelSchedule, GlassHeatsUp)
{
    for (float t : {5.0f, 20.0f, 30.99f})
        EXPECT_EQ(tunnel_burn_up(t), 0.0f) << t;
    for (float t : {34.0f, 37.0f, 40.0f})
        EXPECT_FLOAT_EQ(tunnel_burn_up(t), 1.0f) << t;
    for (float t : {45.0f, 46.508f})
        EXPECT_FLOAT_EQ(tunnel_burn_up(t), 2.0f) << t;
    EXPECT_NEAR(tunnel_burn_up(32.5f), 0.5f, 1e-6f);
}

TEST(TunnelCamera, FieldOfViewAndProjection)
{
    // n = 0.4 / tan(F / 2); [10] = -(1024 + n) / (1024 - n), [14] = -2048 n / (1024 - n).
    const struct {
        float time;
        float znear, p10, p14;
    } cases[] = {{5.0f, 0.7850f, -1.0015345f, -1.5712930f},  {20.0f, 0.7850f, -1.0015345f, -1.5712930f},
                 {39.9f, 0.7850f, -1.0015345f, -1.5712930f}, {46.5f, 0.2038f, -1.0003982f, -0.4077015f},
                 {46.508f, 0.2038f, -1.0003982f, -0.4077015f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        TunnelScene& s = at(c.time);
        s.background_pass = false;
        const TunnelSample sample = s.sample_setup(c.time);
        EXPECT_NEAR(sample.znear, c.znear, 5e-5f);
        const float a = 720.0f / 1280.0f;
        EXPECT_FLOAT_EQ(sample.frustum[0], sample.jx - 1);
        EXPECT_FLOAT_EQ(sample.frustum[3], sample.jy + a);
        EXPECT_LE(sample.jx, 3.0f / 1280);
        EXPECT_LE(sample.jy, 3.0f * a / 720);
        const Mat4& p = sample.projection;
        EXPECT_FLOAT_EQ(p[0], sample.znear);
        EXPECT_FLOAT_EQ(p[5], sample.znear / a);
        EXPECT_NEAR(p[8], sample.jx, 1e-7f);
        EXPECT_NEAR(p[9], sample.jy / a, 1e-7f);
        EXPECT_NEAR(p[10], c.p10, 2e-7f);
        EXPECT_EQ(p[11], -1.0f);
        EXPECT_NEAR(p[14], c.p14, 1e-4f);
    }
    // A burn-up wobbles the view: at e = 0 it is 0.05 rad wider.
    TunnelScene& s = at(11.631f);
    const TunnelSample wobble = s.sample_setup(11.631f);
    EXPECT_NEAR(wobble.fov, 0.3 * M_PI + 0.05, 1e-5);
    EXPECT_FLOAT_EQ(wobble.fade, 0.0f);
}

TEST(TunnelCamera, FollowsItsTargetAndCutsBackToTheFlight)
{
    // First frame: on the target, looking along (P.x, P.y, -d) from 2.5 behind it.
    TunnelScene& s = at(5.0f);
    TunnelSample c = s.sample_setup(5.0f);
    expect_near(c.eye, c.target, 1e-6f);
    const float d = 1.5f + 0.25f * std::cos(5.0f);
    const Vec3 look = Vec3{c.target.x, c.target.y, -d} * (1 / length(Vec3{c.target.x, c.target.y, d}));
    const Vec3 forward = {std::cos(c.pitch) * std::sin(c.yaw), -std::sin(c.pitch),
                          -std::cos(c.pitch) * std::cos(c.yaw)};
    expect_near(forward, look, 1e-5f);
    // V maps the eye's world point 2.5 ahead of the camera.
    const Vec3 eye_view = (c.view * Mat4::translation(-c.eye.x, -c.eye.y, -c.eye.z)).transform_point(c.eye);
    expect_near(eye_view, {0, 0, -2.5f}, 1e-5f);
    EXPECT_EQ(c.fade, 1.0f);

    // After a burn-up the view cuts to the axis and turns 0.7 rad aside.
    at(14.631f);
    c = s.sample_setup(14.631f);
    expect_near(c.eye, {0, 0, -17 * 14.631f}, 1e-3f);
    EXPECT_NEAR(c.yaw, 0.7f, 1e-5f);
    EXPECT_NEAR(c.pitch, 0.0f, 1e-5f);
    // Three seconds later it is back on its target.
    at(17.7f);
    c = s.sample_setup(17.7f);
    expect_near(c.eye, c.target, 1e-4f);
}

TEST(TunnelFrame, RandomDrawsPerFrame)
{
    const struct {
        float time;
        uint64_t background, foreground;
    } cases[] = {{20.0f, 6, 28}, {12.5f, 3, 5}, {44.0f, 6, 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        TunnelScene& s = at(c.time);
        for (bool background : {true, false}) {
            s.set_background_pass(background);
            const uint64_t before = tunnel_random_draws();
            for (int j = 0; j < s.num_samples; ++j)
                s.sample_setup(c.time + s.shutter * j / s.num_samples);
            EXPECT_EQ(tunnel_random_draws() - before, background ? c.background : c.foreground);
        }
    }
}

TEST(TunnelMeshes, TubeSeenFromInside)
{
    TunnelScene& s = scene();
    const Mesh& tube = s.tunnel_mesh;
    ASSERT_EQ(tube.vcount, 64u * 257u);
    ASSERT_EQ(tube.tcount, 32768u);
    float zmin = 1e9f, zmax = -1e9f;
    for (uint32_t i = 0; i < tube.vcount; ++i) {
        const Vec3 p = tube.vertices[i];
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 4.0f, 1e-5f);
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
        const Vec3 n = tube.normals[i];
        ASSERT_TRUE(n.x == 0 && n.y == 0 && n.z == 0) << "normal " << i;
    }
    EXPECT_FLOAT_EQ(zmin, -64.0f);
    EXPECT_FLOAT_EQ(zmax, 64.0f);
    // Counter-clockwise faces point at the axis, so the inside is drawn.
    for (uint32_t t = 0; t < tube.tcount; t += 997) {
        const uint32_t* idx = tube.indices + 3 * t;
        const Vec3 a = tube.vertices[idx[0]], b = tube.vertices[idx[1]], c = tube.vertices[idx[2]];
        const Vec3 n = cross(b - a, c - a);
        const Vec3 centre = (a + b + c) * (1.0f / 3);
        EXPECT_LT(n.x * centre.x + n.y * centre.y, 0.0f) << "triangle " << t;
    }
    EXPECT_EQ(s.tetrahedron_mesh.vcount, 4u);
    EXPECT_NEAR(s.tetrahedron_mesh.vertices[3].y, 0.666667f * 0.999f, 1e-5f);
}

TEST(TunnelGrowthImages, BuiltInImagesHaveEveryProperty)
{
    TunnelScene& s = scene();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(growth_order::check_image(s.arc_images[k], growth_order::occupied_counts[k]), "");
    }
    EXPECT_EQ(growth_order::occupied_counts[0], 17990);
    EXPECT_EQ(growth_order::occupied_counts[1], 17990);
    EXPECT_EQ(growth_order::occupied_counts[2], 17991);
    // The three are different trees.
    EXPECT_NE(std::memcmp(s.arc_images[0], s.arc_images[1], sizeof s.arc_images[0]), 0);
    EXPECT_NE(std::memcmp(s.arc_images[1], s.arc_images[2], sizeof s.arc_images[0]), 0);
}

TEST(TunnelGrowthImages, CheckFindsEachFault)
{
    const uint16_t* good = scene().arc_images[0];
    const int count = growth_order::occupied_counts[0];
    int last = 256 * 512 + 256; // to become the pixel of the highest order: a leaf
    for (int i = 0; i < tunnel_arc_pixels; ++i)
        if (good[i] != growth_order::empty && good[i] > good[last])
            last = i;
    ASSERT_EQ(good[last], count);

    const struct {
        int index;
        uint16_t value;
        int expected_count;
        const char* fault;
    } faults[] = {
        {256 * 512 + 256, 2, count, "the seed does not hold 1"},
        {256 * 512 + 257, 0, count, "an order outside 1 .. 17999"},
        {100 * 512 + 100, 17999, count + 1, "no neighbour with a smaller order"},
        {256 * 512 + 10, 17999, count + 1, "an occupied pixel near the edge"},
        {60 * 512 + 60, 17999, count + 1, "an occupied pixel too far from the seed"},
        {last, growth_order::empty, count, "occupied pixels, not"},
        {last, 1, count, "an order held twice"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.fault);
        std::vector<uint16_t> image(good, good + tunnel_arc_pixels);
        image[f.index] = f.value;
        EXPECT_NE(growth_order::check_image(image.data(), f.expected_count).find(f.fault), std::string::npos);
    }
}
