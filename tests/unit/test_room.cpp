// The room scene's CPU side: the rhythm, the events and their camera, the
// projection, flashes and fade, the logo's cells, the material ranges and
// normals of the room, and the colour volume with its mip levels. No GL.
#include "RoomScene.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <omp.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float show_start = 196.287f;

std::unique_ptr<RoomScene> fresh_scene(uint32_t width = 1280, uint32_t height = 720)
{
    reset_room_file_state();
    auto scene = std::make_unique<RoomScene>();
    scene->window_width = width;
    scene->window_height = height;
    scene->start_time = show_start;
    return scene;
}

bool finite(const Mat4& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

std::string temp_dir()
{
    char pattern[] = "/tmp/test_room_XXXXXX";
    return mkdtemp(pattern);
}

} // namespace

// The rhythm and the five events.

TEST(RoomRhythm, BeatTimesFollowThePattern)
{
    double beats[room_num_beats];
    room_beat_times(beats);
    EXPECT_NEAR(beats[0], 0.18181818, 1e-8);
    EXPECT_NEAR(beats[1], 0.72727272, 1e-8);
    EXPECT_NEAR(beats[2], 1.09090909, 1e-8);
    EXPECT_NEAR(beats[3], 1.27272727, 1e-8);
    EXPECT_DOUBLE_EQ(beats[255], 391 * room_beat_step);
    EXPECT_NEAR(beats[255], 71.09, 0.01);
    // 21 hits every 32 steps, each on an 'X'.
    int hits = 0;
    for (char c : std::string(room_beat_pattern))
        hits += c == 'X';
    EXPECT_EQ(hits, 21);
    EXPECT_DOUBLE_EQ(beats[21], beats[0] + 32 * room_beat_step);
    for (double b : beats) {
        long step = std::lround(b / room_beat_step);
        EXPECT_EQ(room_beat_pattern[step % 32], 'X') << b;
    }
}

TEST(RoomRhythm, EventsIndexAndBrightness)
{
    const RoomEvents events = room_events(show_start);
    const float expected[room_num_events] = {5.7795f, 11.597f, 17.4145f, 23.232f, 29.0495f};
    for (int k = 0; k < room_num_events; ++k)
        EXPECT_NEAR(events.e[k], expected[k], 1e-4f) << k;

    const struct {
        float t;
        int index;
    } indices[] = {{0, 0}, {5.7f, 0}, {events.e[0], 0}, {6, 1}, {12, 2}, {20, 3}, {23.5f, 4}, {29.5f, 5}, {37, 5}};
    for (const auto& c : indices)
        EXPECT_EQ(room_event_index(c.t, events), c.index) << c.t;

    for (float e : events.e) {
        EXPECT_EQ(room_brightness(e, events), 0.0f);
        EXPECT_NEAR(room_brightness(e + 0.1f, events), 0.447f, 1e-3f);
        EXPECT_NEAR(room_brightness(e - 0.1f, events), 0.447f, 1e-3f);
        EXPECT_FLOAT_EQ(room_brightness(e + 0.6f, events), 1.0f);
    }
    EXPECT_FLOAT_EQ(room_brightness(0, events), 1.0f);
    EXPECT_FLOAT_EQ(room_brightness(37, events), 1.0f);
}

TEST(RoomCamera, KalAndPositionByEvent)
{
    const RoomEvents events = room_events(show_start);
    const Mat4 view = Mat4::translation(0, 0, -0.25f);
    const struct {
        double t;
        int kal;
        bool on_z; // looking into the open side from +z
    } cases[] = {{0, 0, false}, {3, 0, false}, {8, 0, true},   {14, 1, true},
                 {20, 2, true}, {25, 3, false}, {30, 0, false}, {37.8, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const RoomCamera camera = room_camera(c.t, events, room_sway(c.t));
        EXPECT_EQ(camera.kal, c.kal);
        // The camera in the room's model units (the room is drawn at scale 0.333).
        const Mat4 object = camera.modelview * view * Mat4::scale(0.333f, 0.333f, 0.333f);
        ASSERT_TRUE(finite(object));
        const Vec3 eye = inverse(object).transform_point({0, 0, 0});
        const float distance = length(eye);
        EXPECT_GE(distance, 1.5f);
        EXPECT_LE(distance, 3.8f);
        if (c.on_z) {
            EXPECT_GE(eye.z, 1.5f);
            EXPECT_LE(eye.z, 2.4f);
            EXPECT_LT(std::fabs(eye.x) + std::fabs(eye.y), 0.05f);
        }
        // It looks at the room: the centre lies ahead of it.
        EXPECT_LT(object.transform_point({0, 0, 0}).z, 0.0f);
    }
}

TEST(RoomCamera, SwayIsFiniteAtTheSwitchFrame)
{
    const Mat4 m0 = room_sway(0.0);
    ASSERT_TRUE(finite(m0));
    // Only the fine tremor is left: R_y(0.01 / 128) T(0, 0, -1).
    const Mat4 expected = Mat4::rotation_y(0.01f / 128) * Mat4::translation(0, 0, -1);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(m0[k], expected[k], 1e-7f) << k;
    const RoomEvents events = room_events(show_start);
    const Mat4 m = room_camera(0.0, events, m0).modelview * Mat4::translation(0, 0, -0.25f);
    EXPECT_TRUE(finite(inverse(m)));
    // The shake dies away as 1/t.
    const Mat4 early = room_sway(0.01), late = room_sway(10.0);
    EXPECT_GT(std::fabs(early[1]), 10 * std::fabs(late[1]));
}

TEST(RoomCamera, JitteredProjection)
{
    const float r1 = 0.25f, r2 = 0.75f;
    const Mat4 p = room_projection(r1, r2, 1280, 720);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[5], 1280.0f / 720.0f);
    EXPECT_NEAR(p[10], -1.0000076f, 1e-7f);
    EXPECT_EQ(p[15], 0.0f);
    EXPECT_NEAR(p[14], -0.0078125298f, 1e-9f);
    EXPECT_EQ(p[11], -1.0f);
    // The shift of up to half a pixel, to the float rounding of the frustum's sums.
    EXPECT_NEAR(p[8], r1 / 1280.0f, 1e-3f * r1 / 1280.0f);
    EXPECT_NEAR(p[9], r2 / 720.0f, 1e-3f * r2 / 720.0f);
    for (int k : {1, 2, 3, 4, 6, 7, 12, 13})
        EXPECT_EQ(p[k], 0.0f) << k;
}

TEST(RoomCamera, TextPlacementsRideOnTheSway)
{
    const Mat4 m0 = room_sway(33.0);
    // "brannok invites" ends at (-0.6, 0.2, -1) in front of the camera.
    const Vec3 invite = room_invite_modelview(40.0, m0).transform_point({0, 0, 0});
    const Vec3 sway_origin = m0.transform_point({0, 0, 0});
    EXPECT_NEAR(invite.x, sway_origin.x - 0.6f, 1e-5f);
    EXPECT_NEAR(invite.y, sway_origin.y + 0.2f, 1e-5f);
    EXPECT_NEAR(invite.z, sway_origin.z, 1e-5f);
    // Its letters rise towards -z in the model and face the camera once placed.
    const Mat4 name = room_name_modelview(m0);
    const Vec3 up = name.transform_point({0, 0, -1}) - name.transform_point({0, 0, 0});
    EXPECT_NEAR(up.y, 0.06f, 1e-3f);
    const Vec3 front = name.transform_point({0, 1, 0}) - name.transform_point({0, 0, 0});
    EXPECT_NEAR(front.z, 0.06f, 1e-3f);
}

// Flashes and fade.

TEST(RoomFlash, SlotsLightAheadOfTheirBeatAndFadeAfter)
{
    double beats[room_num_beats];
    room_beat_times(beats);
    float f[3];
    // Before the first beat only its slot holds a beat: the others stay dark.
    room_flash_factors(0.0, beats, f);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 0.0f);
    // 0.1 s after beat 0: its slot fades (v = 0.3), beat 1 ahead lights slot 1.
    room_flash_factors(beats[0] + 0.1, beats, f);
    EXPECT_NEAR(f[0], smoothstep01(0.7f), 1e-5f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 0.0f);
    // Exactly on a beat its slot is still full.
    room_flash_factors(beats[10], beats, f);
    EXPECT_EQ(f[10 % 3], 1.0f);
    // Past every beat the ring holds the last three, long gone.
    room_flash_factors(100.0, beats, f);
    EXPECT_EQ(f[0] + f[1] + f[2], 0.0f);
}

TEST(RoomFlash, FadeAtTheEnd)
{
    const struct {
        double tau;
        float fade;
    } cases[] = {{0, 1}, {20, 1}, {31.5, 1}, {32.75, 0.1f}, {33, 0.1f}, {37, 0}, {37.8, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(room_fade(c.tau), c.fade, 1e-6f) << c.tau;
    EXPECT_GT(room_fade(32.0), 0.1f);
    EXPECT_LT(room_fade(32.0), 1.0f);
    EXPECT_GT(room_fade(35.0), 0.0f);
    EXPECT_LT(room_fade(35.0), 0.1f);
    // The scene fades in from the white the one before ends in.
    EXPECT_EQ(room_white_fade(0), 1.0f);
    EXPECT_FLOAT_EQ(room_white_fade(0.5f), 0.25f);
    EXPECT_EQ(room_white_fade(1), 0.0f);
    EXPECT_EQ(room_white_fade(20), 0.0f);
    EXPECT_FLOAT_EQ(room_flash_base(2, 0).z, 2.9f);  // blue
    EXPECT_FLOAT_EQ(room_flash_base(4, 2).x, 0.87f); // deep blue
    EXPECT_FLOAT_EQ(room_flash_base(5, 1).z, 2.32f); // warm white
}

// The logo.

TEST(RoomLogo, CellsFlyInAndSettleOnTheirPlaces)
{
    auto scene = fresh_scene();
    scene->build_voronoi_cells();
    ASSERT_EQ(scene->num_voronoi_cells, 32);
    const float x_right = 1.6566665f * 720.0f / 1280.0f;
    for (float x : {0.01f, 0.5f, 1.25f, 3.0f, 5.0f, 6.3f}) {
        SCOPED_TRACE(x);
        scene->build_voronoi_logo(x);
        EXPECT_EQ(scene->num_voronoi_vertices, 32 + 172 * 16);
        EXPECT_EQ(scene->num_voronoi_indices, 172 * 8 * 3);
        for (int i = 0; i < scene->num_voronoi_vertices; ++i) {
            const Vec2 p = scene->voronoi_positions[i];
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
        }
        for (int i = 0; i < scene->num_voronoi_indices; ++i)
            ASSERT_LT(scene->voronoi_indices[i], scene->num_voronoi_vertices);
        if (x < 5)
            continue;
        // From 36.5 s every vertex sits where its texture coordinate says.
        for (int i = 0; i < scene->num_voronoi_vertices; ++i) {
            const Vec2 c = scene->voronoi_coords[i], p = scene->voronoi_positions[i];
            EXPECT_NEAR(p.x, -x_right + 2 * x_right * c.x, 2e-6f) << i;
            EXPECT_NEAR(p.y, -0.35f + 0.7f * c.y, 2e-6f) << i;
        }
    }
    // At first the cells are far out along their sites' directions.
    scene->build_voronoi_logo(0.01f);
    const Vec2 centre = scene->voronoi_positions[0];
    EXPECT_GT(std::fabs(centre.x) + std::fabs(centre.y), 2.0f);
}

// Material ranges and normals of a room model.

namespace {

// An OBJ with one triangle per material (unshared corners), plus `loose`
// material-less triangles first; its library lists the materials in order.
std::string write_materials_model(int materials, int loose = 0)
{
    const std::string dir = temp_dir();
    std::ofstream mtl(dir + "/room.mtl");
    for (int m = 0; m < materials; ++m)
        mtl << "newmtl m" << m << "\nKd " << (m % 3 == 0) << " " << (m % 3 == 1) << " 0.5\n";
    std::ofstream obj(dir + "/room.obj");
    obj << "mtllib " << dir << "/room.mtl\n";
    int v = 1;
    auto triangle = [&](int k) {
        obj << "v " << k << " 0 0\nv " << k + 1 << " 0 0\nv " << k << " 1 0\n";
        obj << "f " << v << " " << v + 1 << " " << v + 2 << "\n";
        v += 3;
    };
    for (int i = 0; i < loose; ++i)
        triangle(100 + i);
    for (int m = 0; m < materials; ++m) {
        obj << "usemtl m" << m << "\n";
        triangle(2 * m);
    }
    return dir + "/room.obj";
}

std::string write_obj(const std::string& body)
{
    const std::string dir = temp_dir();
    std::ofstream(dir + "/a.mtl") << "newmtl a\nKd 1 0 0\n";
    std::ofstream(dir + "/room.obj") << "mtllib " << dir << "/a.mtl\nusemtl a\n" << body;
    return dir + "/room.obj";
}

void load_submesh(RoomScene& scene, const std::string& path)
{
    ASSERT_EQ(scene.room_mesh.load(path.c_str()), 0);
    scene.build_submesh();
}

} // namespace

TEST(RoomSubmesh, FifteenMaterialRanges)
{
    auto scene = fresh_scene();
    load_submesh(*scene, write_materials_model(15, 2));
    EXPECT_EQ(scene->num_materials, 15);
    EXPECT_EQ(scene->num_submesh_indices, 3 * 17);
    EXPECT_EQ(scene->num_submesh_vertices, 3 * 17);
    // The loose triangles come first and belong to no range.
    for (int j = 0; j <= 15; ++j)
        EXPECT_EQ(scene->material_starts[j], 6 + 3 * j) << j;
    for (int j = 0; j < 15; ++j) {
        EXPECT_EQ(scene->material_colours[j].x, j % 3 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(scene->material_colours[j].z, 0.5f);
    }
}

TEST(RoomSubmesh, SmoothNormalsCountEveryFaceTheSame)
{
    auto scene = fresh_scene();
    // A large face in z = 0 and a small one in x = 0 sharing the corner at the origin.
    load_submesh(*scene, write_obj("v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n"));
    const float r = std::sqrt(0.5f);
    const Vec3 shared = scene->submesh_normals[0];
    EXPECT_NEAR(shared.x, r, 1e-6f);
    EXPECT_NEAR(shared.y, 0, 1e-6f);
    EXPECT_NEAR(shared.z, r, 1e-6f);
    EXPECT_NEAR(scene->submesh_normals[1].z, 1, 1e-6f);
    EXPECT_NEAR(scene->submesh_normals[3].x, 1, 1e-6f);
    const Vec3 both = scene->submesh_normals[2];
    EXPECT_NEAR(both.x, r, 1e-6f);
    EXPECT_NEAR(both.z, r, 1e-6f);
}

TEST(RoomSubmeshDeathTest, RangeAndNormalAssertions)
{
    {
        auto scene = fresh_scene();
        const std::string sixteen = write_materials_model(16);
        EXPECT_DEATH(load_submesh(*scene, sixteen), "num_materials<max_materials");
    }
    {
        auto scene = fresh_scene();
        const std::string flat = write_obj("v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n");
        EXPECT_DEATH(load_submesh(*scene, flat), "l>1e-4");
    }
    {
        auto scene = fresh_scene();
        const std::string unused = write_obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nf 1 2 3\n");
        EXPECT_DEATH(load_submesh(*scene, unused), "lsq>1e-7");
    }
    {
        // A triangle without a material after one with a material starts a range without one.
        auto scene = fresh_scene();
        Material m;
        scene->room_mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        scene->room_mesh.triangles = {{{0, 1, 2}, {}, &m}, {{0, 2, 1}, {}, nullptr}};
        EXPECT_DEATH(scene->build_submesh(), "it->material");
    }
}

// The voxeliser's distance.

TEST(RoomVolume, TriangleDistanceByRegion)
{
    // The right triangle (0,0,0), (4,0,0), (0,4,0); points 3 above the plane.
    const Vec3 v0 = {0, 0, 0}, v1 = {4, 0, 0}, v2 = {0, 4, 0};
    const struct {
        Vec3 p;
        float d;
        const char* region;
    } cases[] = {
        {{1, 1, 3}, 3, "inside: the plane"},
        {{1, -4, 3}, 5, "below edge 0: its line"},
        {{3, 3, -3}, std::sqrt(9 + 2 * 2 * 0.5f), "beyond the hypotenuse: its line"},
        {{-4, 1, 3}, 5, "left of edge 2: its line"},
        {{-3, -4, 0}, 5, "corner 0"},
        {{8, -3, 0}, 5, "corner 1"},
        {{-3, 8, 0}, 5, "corner 2"},
        {{0.5f, 0.5f, 0}, 0, "in the triangle"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(room_triangle_distance(c.p, v0, v1, v2), c.d, 1e-5f) << c.region;
    // The winding does not matter.
    EXPECT_NEAR(room_triangle_distance({1, -4, 3}, v0, v2, v1), 5, 1e-5f);
}

TEST(RoomVolume, SlicesCoverTheGridOnceForAnyThreadCount)
{
    for (int n = 1; n <= 20; ++n) {
        std::vector<int> seen(64, 0), dilated(64, 0);
        for (int k = 0; k < n; ++k) {
            SliceRange v = voxelise_slices(k, n), d = dilate_slices(k, n);
            for (int z = v.first; z < v.end; ++z)
                ++seen[z];
            for (int z = d.first; z < d.end; ++z)
                ++dilated[z];
        }
        for (int z = 0; z < 64; ++z) {
            EXPECT_EQ(seen[z], 1) << n << " threads, slice " << z;
            EXPECT_EQ(dilated[z], z >= 1 && z <= 62 ? 1 : 0) << n << " threads, slice " << z;
        }
    }
    EXPECT_EQ(voxelise_slices(0, 1).end, 64);
    EXPECT_EQ(voxelise_slices(4, 5).first, 52);
    EXPECT_EQ(voxelise_slices(13, 15).first, voxelise_slices(13, 15).end); // 13 x 5 >= 64
    EXPECT_EQ(dilate_slices(0, 2).first, 1);
    EXPECT_EQ(dilate_slices(0, 2).end, 32);
}

// A room model built in code. Its bounds run from 0 to 640 on every axis, so
// h is 5, the box runs from -50 to 690 and voxel centres are exact floats.
namespace {

struct VolumeFixture {
    std::unique_ptr<RoomScene> scene = fresh_scene();
    std::vector<std::unique_ptr<Material>> materials;

    VolumeFixture()
    {
        // Anchors for the bounds, in planes through no voxel centre.
        Material* grey = material({0.5f, 0.5f, 0.5f});
        triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, grey);
        triangle({640, 640, 640}, {630, 640, 640}, {640, 630, 640}, grey);
    }
    Material* material(Vec3 kd)
    {
        materials.push_back(std::make_unique<Material>());
        materials.back()->diffuse = kd;
        return materials.back().get();
    }
    void triangle(Vec3 a, Vec3 b, Vec3 c, Material* m)
    {
        Model& model = scene->room_mesh;
        const uint32_t n = (uint32_t)model.vertices.size();
        model.vertices.insert(model.vertices.end(), {a, b, c});
        ModelTriangle t = {};
        t.v[0] = n;
        t.v[1] = n + 1;
        t.v[2] = n + 2;
        t.material = m;
        model.triangles.push_back(t);
    }
    static float centre(int i) { return -50 + (float)((i + 0.5) * (1.0 / 64)) * 740; }
    static Vec3 centre(int x, int y, int z) { return {centre(x), centre(y), centre(z)}; }
    const uint8_t* voxel(int x, int y, int z) const
    {
        return scene->volume_data + 4 * (((size_t)z * 64 + y) * 64 + x);
    }
    // The voxeliser alone, on the box build_volume would give.
    void voxelise()
    {
        scene->volume_data = new uint8_t[room_volume_bytes]();
        scene->volume_box_min = {-50, -50, -50};
        scene->volume_box_max = {690, 690, 690};
        const std::vector<float> boxes = room_triangle_boxes(scene->room_mesh);
        voxelise_body({scene.get(), 5.0f, boxes.data()}, 0, 1);
    }
};

void expect_voxel(const uint8_t* v, int r, int g, int b, int a)
{
    EXPECT_EQ(v[0], r);
    EXPECT_EQ(v[1], g);
    EXPECT_EQ(v[2], b);
    EXPECT_EQ(v[3], a);
}

} // namespace

TEST(RoomVolume, VoxelCentresAreExactInTheFixture)
{
    VolumeFixture f;
    f.scene->build_volume();
    EXPECT_EQ(f.scene->volume_box_min.x, -50.0f);
    EXPECT_EQ(f.scene->volume_box_max.z, 690.0f);
    EXPECT_EQ(VolumeFixture::centre(32), 325.78125f);
    // Anchors reach no voxel centre.
    for (size_t i = 3; i < room_volume_bytes; i += 4)
        ASSERT_EQ(f.scene->volume_data[i], 0) << i / 4;
}

TEST(RoomVolume, VoxelColoursByDistance)
{
    VolumeFixture f;
    const Vec3 a = VolumeFixture::centre(16, 16, 16), b = VolumeFixture::centre(32, 16, 16),
               c = VolumeFixture::centre(48, 16, 16), axis = VolumeFixture::centre(16, 40, 40);
    // A: two triangles through the centre; it takes their mean colour.
    f.triangle(a + Vec3{-20, -20, 0}, a + Vec3{20, -20, 0}, a + Vec3{0, 20, 0}, f.material({1, 0, 0}));
    f.triangle(a + Vec3{0, -20, -20}, a + Vec3{0, 20, -20}, a + Vec3{0, 0, 20}, f.material({0, 1, 0}));
    // B: the nearest triangle's corner exactly h away, another at 6: alpha,
    // and the nearest one's colour alone.
    const Vec3 corner = b + Vec3{-3, -4, 0};
    f.triangle(corner, corner + Vec3{-20, 10, 0}, corner + Vec3{10, -20, 0}, f.material({0, 0, 1}));
    const Vec3 farther = b + Vec3{6, 0, 0};
    f.triangle(farther, farther + Vec3{-10, 20, 0}, farther + Vec3{20, -10, 0}, f.material({1, 0, 0}));
    // C: only a candidate farther than h: no alpha, its colour.
    const Vec3 far_corner = c + Vec3{6, 0, 0};
    f.triangle(far_corner, far_corner + Vec3{-10, 20, 0}, far_corner + Vec3{20, -10, 0}, f.material({0, 1, 0}));
    // An axis-aligned triangle 2 from the slice's centres: its flat box meets none.
    f.triangle(axis + Vec3{-40, -40, 2}, axis + Vec3{40, -40, 2}, axis + Vec3{0, 40, 2}, f.material({1, 1, 1}));
    f.voxelise();

    expect_voxel(f.voxel(16, 16, 16), 127, 127, 0, 255);
    expect_voxel(f.voxel(32, 16, 16), 0, 0, 255, 255);
    expect_voxel(f.voxel(48, 16, 16), 0, 255, 0, 0);
    // A voxel inside no triangle's box stays empty, and so does the slice by the flat triangle.
    expect_voxel(f.voxel(16, 30, 30), 0, 0, 0, 0);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
                ASSERT_EQ(f.voxel(16 + dx, 40 + dy, 40 + dz)[3], 0);
}

TEST(RoomVolume, DilationGrowsTwoVoxelsAtHalfOpacity)
{
    VolumeFixture f;
    const Vec3 a = VolumeFixture::centre(20, 20, 20);
    // A small triangle in the slice z = 20: it reaches only that slice's centres.
    f.triangle(a + Vec3{-3, -3, 0}, a + Vec3{3, -3, 0}, a + Vec3{0, 3, 0}, f.material({0, 1, 0}));
    f.scene->build_volume();
    expect_voxel(f.voxel(20, 20, 20), 0, 255, 0, 255);
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int reach = std::max({std::abs(x - 20), std::abs(y - 20), std::abs(z - 20)});
                const uint8_t* v = f.voxel(x, y, z);
                if (reach == 0)
                    continue;
                ASSERT_EQ(v[3], reach <= 2 ? 128 : 0) << x << " " << y << " " << z;
                ASSERT_EQ(v[1], reach <= 2 ? 255 : 0);
            }
}

TEST(RoomVolumeDeathTest, VolumeAssertions)
{
    {
        VolumeFixture f;
        const Vec3 a = VolumeFixture::centre(16, 16, 16);
        f.triangle(a + Vec3{-20, -20, 0}, a + Vec3{20, -20, 0}, a + Vec3{0, 20, 0}, nullptr);
        EXPECT_DEATH(f.scene->build_volume(), "it->material");
    }
    {
        VolumeFixture f;
        const Vec3 a = VolumeFixture::centre(16, 16, 16);
        f.triangle(a + Vec3{-20, -20, -20}, a, a + Vec3{20, 20, 20}, f.material({1, 0, 0}));
        EXPECT_DEATH(f.scene->build_volume(), "nl > 1e-4");
    }
    {
        auto scene = fresh_scene();
        Material m;
        scene->room_mesh.vertices = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
        ModelTriangle t = {{0, 1, 2}, {}, &m};
        scene->room_mesh.triangles.push_back(t);
        EXPECT_DEATH(scene->build_volume(), "volume_box_size.x>0");
    }
}

// Room files with faults: what the reader makes of them, and a line naming
// the file before an assertion stops the show.

namespace {

// A tetrahedron of side 2 in the given material library.
std::string write_tetrahedron(const std::string& dir, const std::string& mtl)
{
    std::ofstream(dir + "/room.mtl") << mtl;
    std::ofstream(dir + "/room.obj") << "mtllib " << dir << "/room.mtl\nusemtl wall\n"
                                     << "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 0 0 2\n"
                                     << "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    return dir + "/room.obj";
}

} // namespace

// Colour components that are not finite read as 0, so the volume's bytes
// come from numbers (the sanitizer build stopped at the conversion of NaN).
TEST(RoomFiles, NonFiniteMaterialColoursReadAs0)
{
    auto scene = fresh_scene();
    scene->load_room(write_tetrahedron(temp_dir(), "newmtl wall\nKd nan inf 0.5\n").c_str());
    ASSERT_EQ(scene->num_materials, 1);
    EXPECT_EQ(scene->material_colours[0].x, 0.0f);
    EXPECT_EQ(scene->material_colours[0].y, 0.0f);
    EXPECT_EQ(scene->material_colours[0].z, 0.5f);
    // Voxels on the faces take the colour: (0, 0, 0.5 x 255 truncated).
    int coloured = 0;
    for (size_t i = 0; i < room_volume_bytes; i += 4) {
        if (scene->volume_data[i + 3] != 255)
            continue;
        ++coloured;
        ASSERT_EQ(scene->volume_data[i], 0) << i / 4;
        ASSERT_EQ(scene->volume_data[i + 1], 0) << i / 4;
        ASSERT_EQ(scene->volume_data[i + 2], 127) << i / 4;
    }
    EXPECT_GT(coloured, 0);
}

TEST(RoomFilesDeathTest, ARoomWithoutABoxIsNamedBeforeTheAssertion)
{
    const std::string dir = temp_dir();
    const std::string mtl = "newmtl wall\nKd 1 1 1\n";
    std::ofstream(dir + "/wall.mtl") << mtl;
    std::ofstream(dir + "/empty.obj") << "";
    std::ofstream(dir + "/flat.obj") << "mtllib " << dir << "/wall.mtl\nusemtl wall\n"
                                     << "v 0 0 0\nv 2 0 0\nv 0 3 0\nf 1 2 3\n";
    struct Case {
        std::string file, message;
    } cases[] = {
        {dir + "/empty.obj", "it has no vertices"},
        {dir + "/flat.obj", "its box is 2 x 3 x 0, flat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto scene = fresh_scene();
        EXPECT_DEATH(scene->load_room(c.file.c_str()),
                     "^Could not use model '" + c.file + "': " + c.message +
                         "\\.\nAssertion failed: volume_box_size\\.[xz]>0");
    }
}

// The generated room.

namespace {

// The room as the scene loads it, from the data directory.
std::unique_ptr<RoomScene> generated_room()
{
    auto scene = fresh_scene();
    EXPECT_EQ(chdir(DATA_DIR), 0);
    scene->load_room("meshes/cube.obj");
    return scene;
}

} // namespace

TEST(RoomContent, GeneratedRoomFitsTheScene)
{
    std::ifstream obj(std::string(DATA_DIR) + "/meshes/cube.obj");
    ASSERT_TRUE(obj.good());
    std::string line;
    bool library = false, in_material = false;
    std::vector<std::string> used;
    while (std::getline(obj, line)) {
        if (line == "mtllib meshes/cube.mtl")
            library = true;
        if (line.rfind("usemtl ", 0) == 0) {
            in_material = true;
            const std::string name = line.substr(7);
            for (const std::string& u : used)
                EXPECT_NE(u, name) << "faces of one material lie together";
            used.push_back(name);
        }
        if (line.rfind("f ", 0) == 0) {
            ASSERT_TRUE(in_material) << "every face after a usemtl";
        }
    }
    EXPECT_TRUE(library);
    EXPECT_LE(used.size(), 15u);

    auto scene = generated_room();
    const Model& room = scene->room_mesh;
    EXPECT_LE(room.triangles.size(), 1365u);
    EXPECT_LE(room.vertices.size(), 4000u);
    EXPECT_EQ(scene->num_materials, (int)used.size());
    EXPECT_GE(scene->num_materials, 6);

    // Faces well formed for the normals and the voxeliser, none in an axis-aligned plane.
    for (const ModelTriangle& t : room.triangles) {
        const Vec3 p[3] = {room.vertices[t.v[0]], room.vertices[t.v[1]], room.vertices[t.v[2]]};
        const float n = length(cross(p[1] - p[0], p[2] - p[0]));
        ASSERT_GT(n, 1e-4f);
        for (int k = 0; k < 3; ++k)
            ASSERT_GT(n * length(p[(k + 1) % 3] - p[k]), 1e-4f);
        for (int a = 0; a < 3; ++a) {
            auto c = [a](Vec3 v) { return a == 0 ? v.x : a == 1 ? v.y : v.z; };
            const float extent = std::max({c(p[0]), c(p[1]), c(p[2])}) - std::min({c(p[0]), c(p[1]), c(p[2])});
            ASSERT_GT(extent, 1e-3f) << "axis " << a;
        }
    }

    // About two units across, inside the proxy's faces (2.27 from (0, 0, 0.75)),
    // open towards +z where the camera comes in.
    Vec3 lo, hi;
    room.bounds(lo, hi);
    for (float extent : {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) {
        EXPECT_GT(extent, 1.5f);
        EXPECT_LT(extent, 2.3f);
    }
    for (const Vec3& v : room.vertices)
        ASSERT_LT(length(v - Vec3{0, 0, 0.75f}), 2.27f);
    EXPECT_LT(hi.z, 1.45f);

    // Diffuse colours in [0, 1], each channel leading in some material.
    bool leads[3] = {false, false, false};
    for (int j = 0; j < scene->num_materials; ++j) {
        const Vec3 kd = scene->material_colours[j];
        for (float c : {kd.x, kd.y, kd.z}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
        const float top = std::max({kd.x, kd.y, kd.z});
        leads[0] |= kd.x == top && kd.x > kd.y + 0.3f && kd.x > kd.z + 0.3f;
        leads[1] |= kd.y == top && kd.y > kd.x + 0.3f && kd.y > kd.z + 0.3f;
        leads[2] |= kd.z == top && kd.z > kd.x + 0.3f && kd.z > kd.y + 0.3f;
    }
    EXPECT_TRUE(leads[0] && leads[1] && leads[2]);

    // The volume: many voxels lit, some by dilation.
    int solid = 0, dilated = 0;
    for (size_t i = 3; i < room_volume_bytes; i += 4) {
        solid += scene->volume_data[i] == 255;
        dilated += scene->volume_data[i] == 128;
    }
    EXPECT_GT(solid, 15000);
    EXPECT_GT(dilated, 15000);
}

TEST(RoomVolume, OneThreadGivesTheBytesOfMany)
{
    auto scene = generated_room();
    const std::vector<uint8_t> many(scene->volume_data, scene->volume_data + room_volume_bytes);
    const int threads = omp_get_max_threads();
    for (int n : {1, 3, 7}) {
        omp_set_num_threads(n);
        scene->build_volume();
        EXPECT_EQ(std::memcmp(scene->volume_data, many.data(), room_volume_bytes), 0) << n << " threads";
    }
    omp_set_num_threads(threads);
}

TEST(RoomVolume, MipLevelsAreFlooredMeansOfEight)
{
    std::vector<uint8_t> volume(room_volume_bytes);
    uint32_t state = 12345;
    for (uint8_t& b : volume) {
        state = state * 1664525u + 1013904223u;
        b = (uint8_t)(state >> 24);
    }
    std::vector<uint8_t> level = volume;
    for (int d = 32; d >= 1; d /= 2) {
        const int s = 2 * d;
        std::vector<uint8_t> expected((size_t)d * d * d * 4);
        for (int z = 0; z < d; ++z)
            for (int y = 0; y < d; ++y)
                for (int x = 0; x < d; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0;
                        for (int k = 0; k < 8; ++k)
                            sum += level[4 * (((size_t)(2 * z + k / 4) * s + 2 * y + k / 2 % 2) * s + 2 * x + k % 2) + c];
                        expected[4 * (((size_t)z * d + y) * d + x) + c] = (uint8_t)(sum / 8);
                    }
        room_volume_next_level(volume.data(), d);
        ASSERT_EQ(std::memcmp(volume.data(), expected.data(), expected.size()), 0) << "level of size " << d;
        level = expected;
    }
}
