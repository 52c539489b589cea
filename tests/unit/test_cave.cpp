// The cave scene's CPU side: the periodic noise, the cave and water grids,
// the camera and its jitter, the tetrahedra. No GL.
#include "CaveScene.h"
#include "Noise.h"
#include "Rng.h"
#include "rotation_checks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

constexpr int noise_table_draws = 256 * 256;

std::unique_ptr<CaveScene> fresh_scene()
{
    reset_cave_file_state();
    auto scene = std::make_unique<CaveScene>();
    scene->window_width = 1280;
    scene->window_height = 720;
    return scene;
}

// A scene whose noise table holds 0, 1, 2, ... from its start.
std::unique_ptr<CaveScene> counting_table_scene()
{
    auto scene = fresh_scene();
    float* table = &scene->noise_table[0][0];
    for (int i = 0; i < noise_table_size * noise_table_size; ++i)
        table[i] = (float)i;
    return scene;
}

// The built cave, shared by the tests that read the whole mesh.
const CaveScene& built_cave()
{
    static std::unique_ptr<CaveScene> scene = [] {
        auto s = fresh_scene();
        s->fill_noise();
        s->fill_cave_arrays();
        s->fill_water_arrays();
        return s;
    }();
    return *scene;
}

float radius(Vec3 p) { return std::sqrt(p.x * p.x + p.z * p.z); }

} // namespace

TEST(CaveNoise, TableIsReadAsRowsOfThePeriod)
{
    auto scene = counting_table_scene();
    const struct {
        float x, y;
        int px, py;
        float expected; // entry px * j + i of the table
    } cases[] = {
        {0, 0, 64, 8, 0},
        {3, 5, 64, 8, 64 * 5 + 3},
        {63, 7, 64, 8, 64 * 7 + 63},
        {67, 13, 64, 8, 64 * 5 + 3},        // wraps in both directions
        {3, 5, 256, 256, 256 * 5 + 3},      // the table's own rows
        {3, 5, 1024, 4096, 256 * 5 + 3},    // periods above 256 read as 256
        {-1, 5, 64, 8, 64 * 5 + 63},        // negative x wraps to the last column
        {-64, -8, 64, 8, 0},
        {10, 2, 100, 3, 100 * 2 + 10},      // any period, not only powers of two
        {250, 2, 100, 3, 100 * 2 + 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene->periodic_noise_lookup(c.x, c.y, c.px, c.py), c.expected)
            << c.x << ", " << c.y << " period " << c.px << " x " << c.py;

    // Between entries the blend is bilinear, and wraps to the first column.
    EXPECT_FLOAT_EQ(scene->periodic_noise_lookup(3.5f, 5, 64, 8), 64 * 5 + 3.5f);
    EXPECT_FLOAT_EQ(scene->periodic_noise_lookup(3, 5.25f, 64, 8), 64 * 5.25f + 3);
    EXPECT_FLOAT_EQ(scene->periodic_noise_lookup(63.5f, 0, 64, 8), 31.5f);
    EXPECT_FLOAT_EQ(scene->periodic_noise_lookup(-0.5f, 0, 64, 8), 31.5f);
    // A remainder that rounds up to the period counts as 0.
    EXPECT_EQ(scene->periodic_noise_lookup(-1e-30f, 0, 64, 8), 0.0f);
}

TEST(CaveNoise, PeriodsAboveTheTableMatchTheTable)
{
    const CaveScene& scene = built_cave();
    for (float x : {0.0f, 1.5f, 77.25f, 255.75f, 300.0f, 1023.5f, -17.125f})
        for (float y : {0.0f, 3.75f, 128.5f, 511.0f})
            EXPECT_EQ(scene.periodic_noise_lookup(x, y, 1024, 1024), scene.periodic_noise_lookup(x, y, 256, 256))
                << x << ", " << y;
}

TEST(CaveGeometry, NarrowEndAndSeam)
{
    const CaveScene& scene = built_cave();
    for (float u : {0.0f, 0.1f, 0.37f, 0.5f, 0.999f, 1.0f}) {
        Vec3 p = scene.cave_point(u, 0);
        EXPECT_FLOAT_EQ(radius(p), 0.1f) << u;
        EXPECT_EQ(p.y, 1.0f) << u;
    }
    // The last column of a ring meets the first.
    for (float v : {0.0f, 0.01f, 0.2f, 0.45f, 0.5f, 0.77f, 1.0f})
        expect_near(scene.cave_point(0, v), scene.cave_point(1, v), 1e-6f);
}

TEST(CaveGeometry, FunnelOpensDownwardsToTheWater)
{
    const CaveScene& scene = built_cave();
    for (int c = 0; c < cave_columns; c += 37) {
        // Rings run from the top (v = 0) down to about -1, where the radius is about 1.175.
        Vec3 top = scene.cave_positions[c];
        Vec3 bottom = scene.cave_positions[(cave_rows - 1) * cave_columns + c];
        EXPECT_EQ(top.y, 1.0f);
        EXPECT_NEAR(bottom.y, -1.0f, 0.1f);
        EXPECT_NEAR(radius(bottom), 1.175f, 0.18f);
        // The eye (0.75 from the axis, 0.2 above the water) is inside the funnel.
        int r = (int)std::lround(0.4 * (cave_rows - 1)); // height about 0.2
        EXPECT_GT(radius(scene.cave_positions[r * cave_columns + c]), 0.75f + 0.1f);
    }
}

TEST(CaveGeometry, EveryNormalIsUnitAndPointsOutOfTheTube)
{
    const CaveScene& scene = built_cave();
    int outward = 0;
    for (int r = 0; r < cave_rows; ++r)
        for (int c = 0; c < cave_columns; ++c) {
            const int i = r * cave_columns + c;
            const Vec3 n = scene.cave_normals[i], p = scene.cave_positions[i];
            ASSERT_NEAR(length(n), 1.0f, 1e-5f) << "row " << r << " column " << c;
            const bool out = dot(n, Vec3{p.x, 0, p.z}) > 0;
            // Where the funnel is still smooth every normal points out; further
            // down the noise folds the rock over here and there.
            if (r < 40) {
                ASSERT_TRUE(out) << "row " << r << " column " << c;
            }
            outward += out;
            ASSERT_EQ(scene.cave_uvs[i].x, (float)c / 511.0f);
            ASSERT_EQ(scene.cave_uvs[i].y, (float)r / 1023.0f);
        }
    EXPECT_GT(outward, cave_rows * cave_columns * 90 / 100);
}

TEST(CaveGeometry, StripsJoinNeighbouringRingsAndFaceTheAxis)
{
    const CaveScene& scene = built_cave();
    for (int r : {0, 1, 511, 1022}) {
        for (int c : {0, 1, 255, 511}) {
            EXPECT_EQ(scene.cave_indices[1024 * r + 2 * c], uint32_t(512 * r + c));
            EXPECT_EQ(scene.cave_indices[1024 * r + 2 * c + 1], uint32_t(512 * r + 512 + c));
        }
    }
    // The last strip ends on the last vertex: the last row starts none.
    EXPECT_EQ(scene.cave_indices[cave_strips * cave_strip_length - 1], uint32_t(cave_rows * cave_columns - 1));

    // The first triangle at each step of a strip is counter-clockwise seen
    // from the axis, so culling back faces keeps the inside.
    int facing = 0, count = 0;
    for (int r = 0; r < cave_strips; r += 3)
        for (int c = 0; c + 1 < cave_columns; c += 5) {
            const uint32_t* s = scene.cave_indices + 1024 * r + 2 * c;
            Vec3 a = scene.cave_positions[s[0]], b = scene.cave_positions[s[1]], d = scene.cave_positions[s[2]];
            const bool towards_axis = dot(cross(b - a, d - a), Vec3{a.x, 0, a.z}) < 0;
            if (r < 40) {
                ASSERT_TRUE(towards_axis) << r << ", " << c;
            }
            facing += towards_axis;
            ++count;
        }
    EXPECT_GT(facing, count * 90 / 100);
}

TEST(CaveWater, GridCornersAndStrips)
{
    const CaveScene& scene = built_cave();
    expect_near(scene.water_positions[0], {-2, 0, -2}, 0);
    expect_near(scene.water_positions[water_rows * water_columns - 1], {2, 0, 2}, 0);
    expect_near(scene.water_positions[511], {2, 0, -2}, 0);
    // Each vertex is water_point scaled by 2 in x and z.
    for (int r : {0, 100, 511})
        for (int c : {0, 255, 511}) {
            Vec3 w = CaveScene::water_point(c / 511.0f, r / 511.0f);
            expect_near(scene.water_positions[512 * r + c], {2 * w.x, 0, 2 * w.z}, 1e-6f);
        }
    for (int r : {0, 510})
        for (int c : {0, 511}) {
            EXPECT_EQ(scene.water_indices[1024 * r + 2 * c], uint32_t(512 * r + c));
            EXPECT_EQ(scene.water_indices[1024 * r + 2 * c + 1], uint32_t(512 * r + 512 + c));
        }
    EXPECT_EQ(scene.water_indices[water_strips * 1024 - 1], uint32_t(water_rows * water_columns - 1));
    // Seen from above the water faces up.
    Vec3 a = scene.water_positions[0], b = scene.water_positions[512], d = scene.water_positions[1];
    EXPECT_GT(cross(b - a, d - a).y, 0);
}

TEST(CaveCamera, PitchZoomAndYaw)
{
    EXPECT_EQ(cave_pitch(0), 0.3f);
    EXPECT_LT(cave_pitch(2.5f), 0);
    for (float t : {5.0f, 5.5f, 100.0f})
        EXPECT_EQ(cave_pitch(t), -0.75f) << t;

    for (float t : {0.0f, 1.0f, 2.5f})
        EXPECT_EQ(cave_zoom(t), 1.0f) << t;
    EXPECT_EQ(cave_zoom(3.0f), 0.75f);
    EXPECT_GT(cave_zoom(2.6f), cave_zoom(3.4f));
    for (float t : {3.5f, 4.0f, 4.99f, 50.0f})
        EXPECT_EQ(cave_zoom(t), 0.5f) << t;

    EXPECT_EQ(cave_yaw(0), 0.0);
    EXPECT_DOUBLE_EQ(cave_yaw(5.0f), 1.0);

    // The eye turns about the axis, 0.75 from it and 0.2 above the water.
    for (float t : {0.0f, 1.7f, 4.9f}) {
        Vec3 eye = inverse(cave_modelview(t)).transform_point({0, 0, 0});
        EXPECT_NEAR(eye.y, 0.2f, 1e-6f) << t;
        EXPECT_NEAR(radius(eye), 0.75f, 1e-6f) << t;
        EXPECT_NEAR(std::atan2(eye.x, eye.z), -0.2f * t, 1e-5f) << t;
    }
    // Slightly down at the start, steeply up at the end.
    Vec3 start = inverse(cave_modelview(0)).transform_point({0, 0, -1});
    Vec3 end = inverse(cave_modelview(5)).transform_point({0, 0, -1});
    EXPECT_NEAR(start.y - 0.2f, -std::sin(0.3f), 1e-6f);
    EXPECT_NEAR(end.y - 0.2f, std::sin(0.75f), 1e-6f);
}

TEST(CaveCamera, ProjectionAndJitter)
{
    const uint32_t w = 1280, h = 720;
    const float a = 720.0f / 1280.0f;
    // The zoom: 1 until 2.5 s, 1 - 0.5 s(0.25) = 0.921875 at 2.75 s, 0.75 at
    // 3 s, 0.5 from 3.5 s.
    const struct {
        float t, z;
    } zooms[] = {{0.0f, 1.0f}, {2.75f, 0.921875f}, {3.0f, 0.75f}, {4.0f, 0.5f}};
    for (const auto& zoom : zooms) {
        const float t = zoom.t, z = zoom.z;
        CaveFrustum f = cave_frustum(t, 0, 0, w, h);
        EXPECT_FLOAT_EQ(f.left, -z / 256);
        EXPECT_FLOAT_EQ(f.right, z / 256);
        EXPECT_FLOAT_EQ(f.bottom, -z * a / 256);
        EXPECT_FLOAT_EQ(f.top, z * a / 256);

        Mat4 p = cave_projection(f);
        EXPECT_FLOAT_EQ(p[0], 1 / z);
        EXPECT_FLOAT_EQ(p[5], 1 / (z * a));
        EXPECT_FLOAT_EQ(p[10], -1.0000076f);
        EXPECT_EQ(p[11], -1.0f);
        EXPECT_FLOAT_EQ(p[14], -0.0078125298f);
        for (int k : {1, 2, 3, 4, 6, 7, 12, 13, 15})
            EXPECT_EQ(p[k], 0.0f) << k;

        // The largest draws move the image by half a pixel; smaller ones by less.
        const float pixel_x = (f.right - f.left) / w, pixel_y = (f.top - f.bottom) / h;
        CaveFrustum most = cave_frustum(t, 1, 1, w, h);
        EXPECT_NEAR(most.left - f.left, 0.5f * pixel_x, 1e-3f * pixel_x);
        EXPECT_NEAR(most.bottom - f.bottom, 0.5f * pixel_y, 1e-3f * pixel_y);
        CaveFrustum some = cave_frustum(t, 0.999f, 0.5f, w, h);
        EXPECT_LT(some.left - f.left, 0.5f * pixel_x);
        EXPECT_LT(some.bottom - f.bottom, 0.5f * pixel_y);
        EXPECT_FLOAT_EQ(some.right - some.left, f.right - f.left);
    }
}

TEST(CaveCamera, SamplesDifferOnlyByTwoDrawsEach)
{
    auto scene = fresh_scene();
    scene->fill_noise();
    Rng reference = scene_rng_state.make();
    for (int i = 0; i < noise_table_draws; ++i)
        reference.next_u64();
    EXPECT_EQ(scene->noise_table[0][0], (scene_rng_state.make().unit() - 0.5f) * 2);

    // Two frames of four samples at one time: the same modelviews, and
    // projections jittered by the next two draws each. Before 2.5 s the zoom
    // is 1: x and y scale 1 and 1280 / 720, and the jitter puts r1 / 1280
    // and r2 / 720 in elements 8 and 9.
    const float t = 2.2f;
    Mat4 views[4];
    for (int frame = 0; frame < 2; ++frame)
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " sample " << j);
            const float ts = t + (1.0f / 35.0f) * j / 4;
            CaveSampleCamera camera = scene->sample_camera(ts);
            const float r1 = reference.unit(), r2 = reference.unit();
            const Mat4& p = camera.projection;
            EXPECT_FLOAT_EQ(p[0], 1.0f);
            EXPECT_FLOAT_EQ(p[5], 1.7777778f);
            EXPECT_NEAR(p[8], r1 / 1280, 2e-7f);
            EXPECT_NEAR(p[9], r2 / 720, 2e-7f);
            EXPECT_FLOAT_EQ(p[10], -1.0000076f);
            EXPECT_FLOAT_EQ(p[14], -0.0078125298f);
            // The yaw, 0.2 rad a second of the sample time, is the first row's turn.
            EXPECT_NEAR(camera.modelview[0], std::cos(0.2f * ts), 1e-6f);
            EXPECT_NEAR(camera.modelview[8], std::sin(0.2f * ts), 1e-6f);
            if (frame == 0) {
                views[j] = camera.modelview;
            } else {
                for (int k = 0; k < 16; ++k)
                    ASSERT_EQ(camera.modelview[k], views[j][k]) << k;
            }
        }
}

TEST(CaveTetrahedra, RiseOnTheAxis)
{
    for (float t : {0.0f, 1.3f, 2.5f, 4.9f}) {
        EXPECT_EQ(CaveScene::tetrahedron_offset(0, t).x, 0.0f) << t;
        EXPECT_EQ(cave_tetrahedron_object(0, t)[12], 0.0f) << t;
    }
    for (int i = 0; i < cave_num_tetrahedra; ++i) {
        Vec3 start = CaveScene::tetrahedron_offset(i, 0);
        EXPECT_FLOAT_EQ(start.x, 0.1f * i);
        EXPECT_FLOAT_EQ(start.y, 0.1f * i - 0.5f);
        Vec3 end = CaveScene::tetrahedron_offset(i, 5);
        EXPECT_EQ(end.x, 0.0f) << i;
        EXPECT_FLOAT_EQ(end.y, 1.25f + 0.1f * i);
        EXPECT_EQ(end.z, 0.0f);
        // The drawn matrix carries the same offset, a scale of 0.025 and a spin.
        for (float t : {0.0f, 2.0f, 5.0f}) {
            Mat4 m = cave_tetrahedron_object(i, t);
            Vec3 offset = CaveScene::tetrahedron_offset(i, t);
            expect_near({m[12], m[13], m[14]}, offset, 1e-6f);
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(length(Vec3{m[4 * col], m[4 * col + 1], m[4 * col + 2]}), 0.025f, 1e-6f);
        }
        Mat4 a = cave_tetrahedron_object(i, 0), b = cave_tetrahedron_object(i, 5);
        EXPECT_GT(std::fabs(a[0] - b[0]) + std::fabs(a[5] - b[5]), 0.01f * 0.025f);
    }
    // Tetrahedron i starts with its x rotation advanced by i radians.
    Mat4 m = cave_tetrahedron_object(2, 0);
    EXPECT_NEAR(m[5] / 0.025f, std::cos(2.0f), 1e-6f);
    EXPECT_NEAR(m[6] / 0.025f, std::sin(2.0f), 1e-6f);

    auto scene = fresh_scene();
    scene->place_tetrahedra(3.0f);
    for (int i = 0; i < cave_num_tetrahedra; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(scene->tetrahedron_objects[i][k], cave_tetrahedron_object(i, 3.0f)[k]);

    // The flat mesh: four triangles on twelve unshared vertices.
    scene->build_tetrahedra();
    EXPECT_EQ(scene->tetrahedron_flat_mesh.vcount, 12u);
    EXPECT_EQ(scene->tetrahedron_flat_mesh.tcount, 4u);
    for (uint32_t t = 0; t < 4; ++t) {
        Vec3 n = scene->tetrahedron_flat_mesh.normal(3 * t);
        for (int k = 1; k < 3; ++k)
            expect_near(scene->tetrahedron_flat_mesh.normal(3 * t + k), n, 1e-6f);
    }
    EXPECT_EQ(scene->tetrahedron_mesh.vcount, 4u);
}
