/*
 * Shows a mesh set in a coloured volume, lit by flashes that follow a 32-step rhythm, with text
 * and a logo of flying cells drawn over it. Loading works in CPU memory: the mesh is centred,
 * baked into an RGBA volume by several threads and flattened into index runs per material.
 * Starting then uploads that data, so load has to come first. Each frame, render hands the scene
 * itself to the layer renderer as the source of samples, and draw_sample turns a sample time into
 * camera, event index, room, logo and text. The free functions near the top are pure functions of
 * time, so only the two random generators and the stored event index carry over between samples.
 */
#include "RoomScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <omp.h>
#include <vector>

// Stays null until the static initialiser at the end of the file has run.
Scene* room_scene = nullptr;

// 32 steps plus the terminator; 21 of the steps are beats.
const char room_beat_pattern[33] = ".X..X.XX.X.XXXXX.X..X.XX.XXXXXXX";

namespace {

constexpr double pi = 3.14159265358979323846;
// Seconds on the music's clock, 5.8175 s apart and in rising order, which room_event_index and
// room_camera rely on.
constexpr float event_music_times[room_num_events] = {202.0665f, 207.884f, 213.7015f, 219.519f, 225.3365f};
// Applied to the room mesh only; the matrix given to the volume shader leaves it out.
constexpr float room_scale = 0.333f;
constexpr int logo_segments = 8; // pieces each cell edge is cut into

// Seeded on first use and returned by reference, so that reset_room_file_state can assign a fresh
// generator to it.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

// Separate from scene_rng, so the draws that fill the noise textures do not shift the jitter
// sequence of the samples.
Rng& noise_texture_rng()
{
    static Rng rng = noise_texture_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// This form gives exactly b at t = 1, so the end of one edge piece and the start of the next edge
// coincide when they share a corner.
float lerp(float a, float b, float t) { return (1 - t) * a + t * b; }

// Slot colours by event index: warm white, then blue and orange, then deep blue.
const Vec3 warm = {2.9f, 2.9f, 2.32f};
const Vec3 blue = {1.45f, 1.74f, 2.9f};
const Vec3 orange = {2.9f, 2.32f, 1.45f};
const Vec3 deep_blue = {0.87f, 1.16f, 2.32f};
// Rows are event indices: five events divide the scene into six spans, and row 0 is the time
// before the first. Columns are the three flash slots.
const Vec3 flash_base[6][3] = {
    {warm, warm, warm}, {warm, warm, warm}, {blue, warm, orange},
    {orange, blue, warm}, {warm, warm, deep_blue}, {warm, warm, warm},
};

// Clamps, then truncates rather than rounds: 0.5 becomes 127.
uint8_t colour_byte(float c)
{
    if (c <= 0)
        return 0;
    if (c >= 1)
        return 255;
    return (uint8_t)(c * 255);
}

// Gives each thread a block of the rounded-up share, shifted by offset. With 62 slices, 8 threads
// and offset 1, the chunk is 8 and thread 7 gets 57 up to but not including 63. Threads left
// without work get an empty range.
SliceRange slices(int thread, int threads, int count, int offset)
{
    int chunk = count / threads + (count % threads ? 1 : 0);
    int first = thread * chunk;
    int end = std::min(count, (thread + 1) * chunk);
    if (first >= end)
        return {offset, offset};
    return {first + offset, end + offset};
}

} // namespace

// The rhythm and the events.

void room_beat_times(double out[room_num_beats])
{
    int filled = 0;
    // The pattern repeats while s keeps counting. The first beats fall on steps 1, 4, 6 and 7, and
    // out[21] is step 33, the first beat of the second pass.
    for (int s = 0; filled < room_num_beats; ++s)
        if (room_beat_pattern[s % 32] == 'X')
            out[filled++] = s * room_beat_step;
}

// Moves the events to the scene's own clock: with a start time of 200 s the first one comes at
// 2.0665 s.
RoomEvents room_events(float start_time)
{
    RoomEvents e;
    for (int k = 0; k < room_num_events; ++k)
        e.e[k] = event_music_times[k] - start_time;
    return e;
}

// The last event passed wins. The comparison is strict, so a time equal to an event still belongs
// to the span before it, in agreement with the <= tests in room_camera.
int room_event_index(float t, const RoomEvents& events)
{
    int index = 0;
    for (int k = 0; k < room_num_events; ++k)
        if (t > events.e[k])
            index = k + 1;
    return index;
}

// Dips to black at each event and is back to full half a second away from it. At 0.125 s from an
// event the result is sqrt(0.25) = 0.5. This covers the camera cuts, which happen at the same
// times.
float room_brightness(float t, const RoomEvents& events)
{
    float m = 100;
    for (float e : events.e)
        m = std::min(m, std::fabs(e - t));
    return std::sqrt(clamp01(2 * m));
}


// Falls from 1 at time 0 through 0.25 at half a second to 0 at one second, and stays there.
float room_white_fade(float time)
{
    const float left = 1 - clamp01(time);
    return left * left;
}

// Camera and projection.

Mat4 room_projection(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    // Height over width, so the horizontal field stays fixed and the vertical one follows the
    // window's shape.
    const float aspect = (float)window_height / (float)window_width;
    const float jx = r1 / (256.0f * (float)window_width);
    // Divided by the width as well: pixels are square on the near plane, 2 / (256 * width) on a
    // side, so a draw of 1 shifts the image by half a pixel on either axis.
    const float jy = r2 / (256.0f * (float)window_width);
    // Near distance and horizontal half width are the same number, which makes the horizontal
    // field of view 90 degrees.
    const float e = 1.0f / 256.0f;
    return Mat4::frustum(jx - e, jx + e, jy - aspect * e, jy + aspect * e, e, 1024.0f);
}

Mat4 room_sway(double t)
{
    // The shake terms divide by t; the switch frame has t = 0 exactly.
    const double shake1 = t > 0 ? 0.3 * std::cos(3 * t) / t * 0.03 : 0.0;
    // The amplitude falls as 1 / t: at most 0.018 radians at 1 s and 0.0018 at 10 s, after which
    // the small steady wobble in a2 and a3 is what remains.
    const double shake3 = t > 0 ? 0.3 * std::cos(7 * t) / t * 0.06 : 0.0;
    const double a1 = shake1;
    const double a2 = 0.01 * std::cos(15 * t) / 128;
    const double a3 = 0.01 * std::sin(17 * t) / 128 + shake3;
    // The translation acts first, so the room is put one unit ahead and the small angles then turn
    // it about the eye.
    return Mat4::rotation_z((float)a1) * Mat4::rotation_y((float)a2) * Mat4::rotation_x((float)a3) *
           Mat4::translation(0, 0, -1);
}

// Picks one of six moves by span. Each later move restarts its own clock at the event that opens
// it, so the view jumps there. The second value is the kal setting for the accumulation shader,
// nonzero in the third, fourth and fifth spans.
RoomCamera room_camera(double t, const RoomEvents& events, const Mat4& m0)
{
    const float* e = events.e;
    auto turning = [&](double u) { return m0 * Mat4::rotation_x((float)(0.25 * u)) * Mat4::rotation_y((float)(0.2 * u)); };
    // Starts 0.75 along z and backs off by 0.05 a second, so over a 5.8175 s span it comes down to
    // about 0.46 while rolling slowly.
    auto drifting = [&](double u) {
        return m0 * Mat4::translation(0, 0, (float)(0.75 - 0.05 * u)) * Mat4::rotation_z((float)(0.05 * u));
    };
    if (t <= e[0])
        return {turning(t), 0};
    if (t <= e[1])
        return {drifting(t - e[0]), 0};
    if (t <= e[2])
        return {drifting(t - e[1]), 1};
    if (t <= e[3])
        return {drifting(t - e[2]), 2};
    if (t <= e[4])
        return {turning(t - e[3]), 3};
    const double u = t - e[4];
    // Equals a quarter turn times 0.5 / (u + 0.5): 90 degrees at the event, 45 degrees half a
    // second later, then ever closer to 0. u is positive here, so the divisor cannot be zero.
    const double b = (1 - u / (u + 0.5)) * pi / 2;
    return {Mat4::rotation_z((float)(pi / 2)) * Mat4::rotation_x((float)b) * m0 * Mat4::translation(0, 0, 0.2f), 0};
}

// Meant for t from 30 s on. The slide takes 4 s, from (1, -0.5, 1.5) to (-0.6, 0.2, 0), and the
// turn from 1 radian to 0 takes about 3 s. At the start the z offset outweighs the one unit in m0,
// so the text comes in from behind the eye.
Mat4 room_invite_modelview(double t, const Mat4& m0)
{
    const float u = (float)(t - 30);
    const float s = smoothstep01(clamp01(0.25f * u));
    const float theta = 1 - smoothstep01(clamp01(0.33f * u));
    return Mat4::translation(1 - 1.6f * s, -0.5f + 0.7f * s, 1.5f * (1 - s)) * Mat4::rotation_y(theta) * m0 *
           Mat4::scale(0.05f, 0.05f, 0.05f) * Mat4::quarter_turn_x();
}

Mat4 room_name_modelview(const Mat4& m0)
{
    return Mat4::translation(0, -0.33f, 0) * m0 * Mat4::scale(0.06f, 0.06f, 0.06f) * Mat4::quarter_turn_x();
}

// Flashes.

void room_flash_factors(double tau, const double beat_times[room_num_beats], float factors[3])
{
    // Slots start at beats long past, so those no beat reached yet stay dark.
    double ring[3] = {-1e9, -1e9, -1e9};
    for (int i = 0; i < room_num_beats; ++i) {
        // Stored before the test, so the first beat still to come enters its slot too. That slot
        // has a negative age and is held fully lit until its beat, then fades while the next slot
        // lights up.
        ring[i % 3] = beat_times[i];
        if (beat_times[i] > tau)
            break;
    }
    for (int k = 0; k < 3; ++k) {
        // Three times the age in seconds, so a flash is gone a third of a second after its beat; a
        // sixth of a second after it the factor is smoothstep01(0.5).
        const double v = 3 * (tau - ring[k]);
        if (v <= 0)
            factors[k] = 1;
        else if (v < 1)
            factors[k] = smoothstep01((float)(1 - v));
        else
            factors[k] = 0;
    }
}

// Two dimmings multiplied: down to a tenth between 31.5 and 32.75 s, then from there to black
// between 33 and 37 s.
float room_fade(double tau)
{
    const float e = (float)(0.8 * (tau - 31.5));
    const float c1 = e <= 0 ? 1 : (e < 1 ? 1 - 0.9f * smoothstep01(e) : 0.1f);
    const float f = (float)(0.25 * (tau - 33));
    const float c2 = f <= 0 ? 1 : (f < 1 ? 1 - smoothstep01(f) : 0);
    return c1 * c2;
}

// The indices are not checked: the event index must be 0 to 5 and the slot 0 to 2.
Vec3 room_flash_base(int event_index, int slot) { return flash_base[event_index][slot]; }

// The colour volume.

float room_triangle_distance(Vec3 p, Vec3 v0, Vec3 v1, Vec3 v2)
{
    // The edges run v0 to v1, v1 to v2 and v2 to v0, so edges 0 and 2 meet at v0, 0 and 1 at v1,
    // and 1 and 2 at v2. The case selection below depends on this order.
    const Vec3 e0 = v1 - v0, e1 = v2 - v1, e2 = v0 - v2;
    const Vec3 n = cross(e0, e1);
    const float nl = length(n);
    // A triangle with almost no area has no usable normal, and q divides by this length.
    demo_assert(nl > 1e-4);
    // These lie in the triangle's plane and point outward from each edge, so s >= 0 means that p
    // projects onto or beyond that edge.
    const Vec3 m[3] = {cross(e0, n), cross(e1, n), cross(e2, n)};
    const float s0 = dot(m[0], p - v0), s1 = dot(m[1], p - v1), s2 = dot(m[2], p - v2);
    const float q = std::fabs(dot(n, p - v0)) / nl;
    // Joins the height above the plane with the distance beyond the edge. It measures to the
    // edge's whole line, not to its two ends.
    auto edge = [&](int k, float s) {
        const float l = length(m[k]);
        demo_assert(l > 1e-4);
        const float along = s / l;
        return std::sqrt(q * q + along * along);
    };
    const bool o0 = s0 >= 0, o1 = s1 >= 0, o2 = s2 >= 0;
    if (!o0 && !o1 && !o2)
        return q;
    if (o0 && !o1 && !o2)
        return edge(0, s0);
    if (!o0 && o1 && !o2)
        return edge(1, s1);
    if (!o0 && !o1 && o2)
        return edge(2, s2);
    if (o0 && !o1 && o2)
        return length(p - v0);
    if (o0 && o1 && !o2)
        return length(p - v1);
    if (!o0 && o1 && o2)
        return length(p - v2);
    // The three outward vectors sum to zero, so s0 + s1 + s2 is the same negative number for any p
    // and all three cannot be outside. The large value just keeps rounding trouble from counting
    // as near.
    return 10000;
}

// Six floats per triangle: the minimum x, y, z, then the maximum x, y, z. The starting values
// assume coordinates well within 10000 of the origin.
std::vector<float> room_triangle_boxes(const Model& model)
{
    std::vector<float> boxes(6 * model.triangles.size());
    for (size_t i = 0; i < model.triangles.size(); ++i) {
        float* box = &boxes[6 * i];
        for (int a = 0; a < 3; ++a) {
            box[a] = 10000;
            box[3 + a] = -10000;
        }
        for (uint32_t v : model.triangles[i].v) {
            const Vec3 p = model.vertices[v];
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                box[a] = std::min(box[a], c[a]);
                box[3 + a] = std::max(box[3 + a], c[a]);
            }
        }
    }
    return boxes;
}

SliceRange voxelise_slices(int thread, int threads) { return slices(thread, threads, room_volume_size, 0); }

// Leaves out the first and last slice, because dilation reads neighbours one step away on each
// axis.
SliceRange dilate_slices(int thread, int threads) { return slices(thread, threads, room_volume_size - 2, 1); }

// Runs once on every thread. A thread writes only the voxels of its own z slices and the rest is
// read-only, so no locking is needed.
void voxelise_body(const VoxeliseArgs& args, int thread, int threads)
{
    RoomScene& scene = *args.scene;
    const std::vector<ModelTriangle>& triangles = scene.room_mesh.triangles;
    const std::vector<Vec3>& vertices = scene.room_mesh.vertices;
    const Vec3 lo = scene.volume_box_min, hi = scene.volume_box_max;
    const float h = args.h;
    const float* boxes = args.boxes;
    // Voxel centres lie half a step in: voxel 0 is at 1/128 of the side. The 64 here and in the
    // index arithmetic must match room_volume_size.
    auto centre = [](int i, float a, float b) { return a + (float)((i + 0.5) * (1.0 / 64)) * (b - a); };

    // Triangles whose box holds the slice's and then the row's centre
    // coordinate, in model order: the voxel test then only checks x.
    std::vector<uint32_t> in_slice, in_row;
    const SliceRange range = voxelise_slices(thread, threads);
    for (int z = range.first; z < range.end; ++z) {
        const float pz = centre(z, lo.z, hi.z);
        in_slice.clear();
        for (uint32_t i = 0; i < triangles.size(); ++i)
            if (boxes[6 * i + 2] <= pz && pz <= boxes[6 * i + 5])
                in_slice.push_back(i);
        for (int y = 0; y < room_volume_size; ++y) {
            const float py = centre(y, lo.y, hi.y);
            in_row.clear();
            for (uint32_t i : in_slice)
                if (boxes[6 * i + 1] <= py && py <= boxes[6 * i + 4])
                    in_row.push_back(i);
            for (int x = 0; x < room_volume_size; ++x) {
                const Vec3 p = {centre(x, lo.x, hi.x), py, pz};
                float nearest = 10000;
                const ModelTriangle* nearest_triangle = nullptr;
                int count = 0;
                Vec3 sum = {0, 0, 0};
                for (uint32_t i : in_row) {
                    if (!(boxes[6 * i] <= p.x && p.x <= boxes[6 * i + 3]))
                        continue;
                    const ModelTriangle* it = &triangles[i];
                    const float dist =
                        room_triangle_distance(p, vertices[it->v[0]], vertices[it->v[1]], vertices[it->v[2]]);
                    demo_assert(dist>=0);
                    // All triangles closer than h share the colour equally, which blends materials
                    // where they meet.
                    if (h > dist) {
                        demo_assert(it->material);
                        sum = sum + it->material->diffuse;
                        ++count;
                    }
                    if (dist < nearest) {
                        nearest = dist;
                        nearest_triangle = it;
                    }
                }
                uint8_t* voxel = scene.volume_data + 4 * (((size_t)z * 64 + y) * 64 + x);
                // Unlike the averaging test, this one accepts a distance equal to h. Such a voxel
                // is opaque with a count of 0 and takes its colour from the nearest triangle
                // below.
                voxel[3] = h >= nearest ? 255 : 0;
                // With no triangle measured, the colour keeps the zeros the buffer was created
                // with.
                if (!nearest_triangle)
                    continue;
                if (count > 0) {
                    const Vec3 c = sum * (1.0f / (float)count);
                    voxel[0] = colour_byte(c.x);
                    voxel[1] = colour_byte(c.y);
                    voxel[2] = colour_byte(c.z);
                } else if (nearest_triangle->material) {
                    // Also reached by voxels too far away to be opaque: they keep alpha 0 but
                    // carry the nearest material's colour.
                    const Vec3 c = nearest_triangle->material->diffuse;
                    voxel[0] = colour_byte(c.x);
                    voxel[1] = colour_byte(c.y);
                    voxel[2] = colour_byte(c.z);
                } else {
                    voxel[0] = voxel[1] = voxel[2] = 128;
                }
            }
        }
    }
}

// Reads neighbours from the snapshot and writes to the live volume, so one pass grows the filled
// region by exactly one voxel and the result does not depend on the number of threads.
void dilate_body(const DilateArgs& args, int thread, int threads)
{
    uint8_t* volume = args.scene->volume_data;
    const uint8_t* before = args.snapshot;
    auto at = [](int x, int y, int z) { return 4 * (((size_t)z * 64 + y) * 64 + x); };
    const SliceRange range = dilate_slices(thread, threads);
    for (int z = range.first; z < range.end; ++z)
        for (int y = 1; y < room_volume_size - 1; ++y)
            for (int x = 1; x < room_volume_size - 1; ++x) {
                uint8_t* voxel = volume + at(x, y, z);
                if (voxel[3] != 0)
                    continue;
                int sum[3] = {0, 0, 0}, count = 0;
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            if (!dx && !dy && !dz)
                                continue;
                            const uint8_t* n = before + at(x + dx, y + dy, z + dz);
                            // Empty neighbours are skipped, so their colour does not dilute the
                            // average.
                            if (n[3] == 0)
                                continue;
                            sum[0] += n[0];
                            sum[1] += n[1];
                            sum[2] += n[2];
                            ++count;
                        }
                if (count > 0) {
                    voxel[0] = (uint8_t)(sum[0] / count);
                    voxel[1] = (uint8_t)(sum[1] / count);
                    voxel[2] = (uint8_t)(sum[2] / count);
                    // Half alpha tells the added shell from the surface at 255. Being nonzero, it
                    // counts as filled for the next pass.
                    voxel[3] = 128;
                }
            }
}

void room_volume_next_level(uint8_t* volume, int d)
{
    // d is the side of the level to be made and s that of the level now packed at the start of the
    // buffer. Calls must therefore go down one halving at a time: 32, 16, 8 and so on.
    const int s = 2 * d;
    for (int z = 0; z < d; ++z)
        for (int y = 0; y < d; ++y)
            for (int x = 0; x < d; ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < 2; ++k)
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            const uint8_t* t =
                                volume + 4 * (((size_t)(2 * z + k) * s + (2 * y + j)) * s + (2 * x + i));
                            for (int c = 0; c < 4; ++c)
                                sum[c] += t[c];
                        }
                // Every texel still to be read lies at or after this one.
                uint8_t* out = volume + 4 * (((size_t)z * d + y) * d + x);
                // Average of eight texels, rounded down: a single 255 among zeros gives 31. Alpha
                // is averaged in the same way as colour.
                for (int c = 0; c < 4; ++c)
                    out[c] = (uint8_t)(sum[c] >> 3);
            }
}

// Restarts both sequences, so a later run repeats the same jitter and noise.
void reset_room_file_state()
{
    scene_rng() = scene_rng_state.make();
    noise_texture_rng() = noise_texture_rng_state.make();
}

// Construction and lifecycle.

RoomScene::RoomScene()
    : room_shader{0, false}, room_object_shader{0, false}, room_logo_shader{0, false}, text_shader{0, false},
      view(Mat4::identity()), num_samples(2), shutter(1.0f / 35.0f), event_index(0), sample_time(0),
      proxy_mesh(32, 32), volume_box_min{0, 0, 0}, volume_box_max{0, 0, 0},
      volume_data(nullptr), num_materials(0), num_submesh_indices(0), num_submesh_vertices(0), material_starts{},
      volume_tex(0)
{
    for (int i = 0; i < room_num_beats; ++i)
        beat_times[i] = 0;
    for (int i = 0; i < max_materials; ++i)
        material_colours[i] = {0, 0, 0};
}

// In a destructor the virtual call resolves to this class's own unload.
RoomScene::~RoomScene() { unload(); }

void RoomScene::load()
{
    build_voronoi_cells();
    load_logo_texture();
    room_beat_times(beat_times);
    load_text_mesh("meshes/kestromel_text.obj");
    load_room("meshes/cube.obj");
    init_shaders();
}

void RoomScene::start()
{
    // create_textures overwrites the voxels with smaller levels as it uploads, so a second run
    // would send damaged data as level 0.
    if (started)
        return;
    started = true;
    upload_text_mesh();
    create_textures();
    create_framebuffers_basic(*this, *this);
    proxy_mesh.make_icosahedron();
    proxy_mesh.compute_normals();
}

// Motion is computed from the time when a frame is drawn, so there is nothing to step here.
void RoomScene::update() {}

void RoomScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    release_logo_texture();
    delete[] volume_data;
    volume_data = nullptr;
    release_targets();
    // Only a copy of the name held in render_textures[14], so it is cleared here and not deleted
    // on its own.
    volume_tex = 0;
    release_text_mesh();
}

void RoomScene::init_shaders()
{
    text_shader.load("shaders/text_v.glsl", nullptr, "shaders/text_f.glsl");

    room_logo_shader.load("shaders/room_logo_v.glsl", nullptr, "shaders/room_logo_f.glsl");
    room_logo_shader.set_int("tex0", 0);

    room_shader.load("shaders/room_v.glsl", "shaders/room_g.glsl", "shaders/room_f.glsl");
    // These units must match the bind_texture calls in draw_room: the volume shader has its noise
    // on unit 1, the object shader on unit 0.
    room_shader.set_int("volume_tex", 0);
    room_shader.set_int("noise_tex", 1);

    room_object_shader.load("shaders/room_object_v.glsl", "shaders/room_object_g.glsl",
                            "shaders/room_object_f.glsl");
    room_object_shader.set_int("noise_tex", 0);

    // This accumulation shader receives the ltime, brightness and kal values that the scene sets
    // for each sample.
    chain_shaders.load(*this, false, "shaders/mb_accum3_f.glsl");
    CHECK_GL_ERROR();
}

void RoomScene::load_room(const char* path)
{
    int err = room_mesh.load(path);
    demo_assert(err==0);
    // Centred before anything is measured, since both the volume and the vertex arrays are taken
    // from these positions.
    room_mesh.centre();
    // The volume needs a box of some size on every axis.
    Vec3 min, max;
    room_mesh.bounds(min, max);
    const Vec3 size = max - min;
    if (room_mesh.vertices.empty())
        report_error("Could not use model '%s': it has no vertices.\n", path);
    else if (!(size.x > 0 && size.y > 0 && size.z > 0))
        report_error("Could not use model '%s': its box is %g x %g x %g, flat.\n", path, size.x, size.y, size.z);
    build_volume();
    build_submesh();
}

void RoomScene::build_volume()
{
    delete[] volume_data;
    // The trailing parentheses zero the array, which makes untouched voxels black and transparent.
    volume_data = new uint8_t[room_volume_bytes]();

    room_mesh.bounds(volume_box_min, volume_box_max);
    const Vec3 volume_box_size = volume_box_max - volume_box_min;
    demo_assert(volume_box_size.x>0);
    demo_assert(volume_box_size.y>0);
    demo_assert(volume_box_size.z>0);
    // Half a voxel of the longest side, taken before the box grows: a side of 2 gives h =
    // 0.015625. It is the distance within which a voxel counts as surface.
    const float h = std::max({volume_box_size.x, volume_box_size.y, volume_box_size.z}) * (1.0f / 64) * 0.5f;
    // The longest side goes from 128h to 148h, so the margin is a little over four voxels there
    // and more on shorter sides. That leaves room for two dilation passes inside the border layer,
    // which they do not write.
    const Vec3 grow = {10 * h, 10 * h, 10 * h};
    volume_box_min = volume_box_min - grow;
    volume_box_max = volume_box_max + grow;

    const std::vector<float> boxes = room_triangle_boxes(room_mesh);
    const VoxeliseArgs voxelise = {this, h, boxes.data()};
#pragma omp parallel
    // The parallel region ends in a barrier, so the voxels are complete before the first snapshot
    // is taken.
    voxelise_body(voxelise, omp_get_thread_num(), omp_get_num_threads());

    std::vector<uint8_t> snapshot(room_volume_bytes);
    const DilateArgs dilate = {this, snapshot.data()};
    for (int pass = 0; pass < 2; ++pass) {
        // Refreshed for each pass, so the second one builds on the shell added by the first.
        std::memcpy(snapshot.data(), volume_data, room_volume_bytes);
#pragma omp parallel
        dilate_body(dilate, omp_get_thread_num(), omp_get_num_threads());
    }
}

// Opens a run whenever the material changes, so a material that returns later gets another entry.
// Triangles with materials A, A, B, A give three runs, with starts 0, 6, 9 and the closing 12.
void RoomScene::build_submesh()
{
    num_materials = 0;
    num_submesh_indices = 0;
    const Material* previous = nullptr;
    for (const ModelTriangle& triangle : room_mesh.triangles) {
        const ModelTriangle* it = &triangle;
        if (it->material != previous) {
            demo_assert(it->material);
            demo_assert(num_materials<max_materials);
            material_starts[num_materials] = (uint16_t)num_submesh_indices;
            material_colours[num_materials] = it->material->diffuse;
            ++num_materials;
            previous = it->material;
        }
        for (uint32_t v : it->v) {
            demo_assert(num_submesh_indices<max_submesh_indices);
            // Narrowed to 16 bits because the runs are drawn as GL_UNSIGNED_SHORT.
            submesh_indices[num_submesh_indices++] = (uint16_t)v;
        }
    }
    demo_assert(num_materials<max_materials);
    // The closing entry lets draw_room take each run's length as the next start minus its own. It
    // uses a slot too, hence the second check against max_materials.
    material_starts[num_materials] = (uint16_t)num_submesh_indices;

    num_submesh_vertices = 0;
    for (const Vec3& p : room_mesh.vertices) {
        demo_assert(num_submesh_vertices<max_submesh_vertices);
        submesh_vertices[num_submesh_vertices] = p;
        submesh_normals[num_submesh_vertices] = {0, 0, 0};
        ++num_submesh_vertices;
    }

    // Every face counts the same, whatever its area.
    for (const ModelTriangle& triangle : room_mesh.triangles) {
        const Vec3 p0 = submesh_vertices[triangle.v[0]], p1 = submesh_vertices[triangle.v[1]],
                   p2 = submesh_vertices[triangle.v[2]];
        const Vec3 n = cross(p1 - p0, p2 - p0);
        const float l = length(n);
        demo_assert(l>1e-4);
        for (uint32_t v : triangle.v)
            submesh_normals[v] = submesh_normals[v] + n * (1 / l);
    }
    for (int i = 0; i < num_submesh_vertices; ++i) {
        const float lsq = dot(submesh_normals[i], submesh_normals[i]);
        // Fails for a vertex that no triangle uses, or whose face normals cancel out, as neither
        // has a direction to normalise.
        demo_assert(lsq>1e-7);
        submesh_normals[i] = submesh_normals[i] * (1 / std::sqrt(lsq));
    }
}

void RoomScene::create_textures()
{
    create_textures_noise3d_basic(*this, *this, 16, noise_texture_rng());
    // Slot 14 has to hold a texture name by now, so the call above comes first.
    volume_tex = render_textures[14];

    glBindTexture(GL_TEXTURE_3D, volume_tex);
    set_texture_sampling(GL_TEXTURE_3D, GL_CLAMP_TO_BORDER, GL_LINEAR);
    // Sampling between levels needs the full set down to a single texel; the loop below supplies
    // sides 32, 16, 8, 4, 2 and 1 as levels 1 to 6.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    demo_assert(volume_data);
    GLint alignment = 4;
    // Unpack alignment is shared by the whole context, so the old value is kept and put back after
    // the uploads.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, room_volume_size, room_volume_size, room_volume_size, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, volume_data);
    // The levels overwrite the start of volume_data; nothing reads level 0 again.
    for (int level = 1, d = room_volume_size / 2; d >= 1; ++level, d /= 2) {
        room_volume_next_level(volume_data, d);
        glTexImage3D(GL_TEXTURE_3D, level, GL_RGBA8, d, d, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, volume_data);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_3D, 0);
}

// The frame.

void RoomScene::render()
{
    // Must be set before the layer is rendered, since draw_room reads it for each sample.
    view = Mat4::translation(0, 0, -0.25f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ChainSettings settings;
    settings.foreground_samples = num_samples;
    settings.shutter = shutter;
    // The scene before ends in white: fade in from it over the first second.
    const float white = room_white_fade(time);
    settings.set_addcolour = true;
    settings.addcolour[0] = settings.addcolour[1] = settings.addcolour[2] = white;
    render_one_layer(*this, *this, chain_shaders, *this, settings);
}

// Relies on draw_sample having stored sample_time for the sample just drawn.
void RoomScene::sample_drawn(int, int) { chain_shaders.mb_accum_shader.set_float("ltime", sample_time); }

void RoomScene::draw_sample(float t)
{
    sample_time = t;
    const RoomEvents events = room_events(start_time);
    // Drawn in separate statements because C++ leaves the order of evaluating function arguments
    // open, and the order decides which value jitters which axis.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = room_projection(r1, r2, window_width, window_height);
    const Mat4 sway = room_sway(t);

    const Shader& accum = chain_shaders.mb_accum_shader;
    // Stored in the member because draw_room picks the flash colours by it.
    event_index = room_event_index(t, events);
    accum.set_float("brightness", room_brightness(t, events));
    // Cleared first, so a value from an earlier sample does not linger in the shader.
    accum.set_int("kal", 0);
    const RoomCamera camera = room_camera(t, events, sway);
    if (camera.kal)
        accum.set_int("kal", camera.kal);

    begin_sample_pass(1, window_width, window_height);

    room_shader.set_mat4("projection", 1, false, projection.data());
    room_object_shader.set_mat4("projection", 1, false, projection.data());
    text_shader.set_mat4("projection", 1, false, projection.data());
    CHECK_GL_ERROR();

    draw_room(camera.modelview);
    // The logo starts at the moment room_fade begins to dim the room.
    if (t > 31.5f)
        draw_voronoi(t - 31.5f);

    // The text objects: opaque and depth-tested until the logo comes, then
    // in the logo's blending over everything.
    glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, text_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    if (t > 30) {
        text_shader.use();
        const Mat4 modelview = room_invite_modelview(t, sway);
        text_shader.set_mat4("modelview", 1, false, modelview.data());
        draw_text_object("brannok_invites", 1);
    }
    if (t > 35.5f) {
        text_shader.use();
        const Mat4 modelview = room_name_modelview(sway);
        text_shader.set_mat4("modelview", 1, false, modelview.data());
        // Fades in over one second and then stays at full brightness.
        draw_text_object("selvenhof.", smoothstep01(clamp01(t - 35.5f)));
    }
    glDisableVertexAttribArray(0);
    unbind_vertex_buffers();
    glUseProgram(0);
    // Sets the state the sample ends with, additive blending and depth writes on, whatever the
    // logo and text left behind.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
    unbind_vertex_buffers();
}

void RoomScene::draw_room(const Mat4& modelview)
{
    float factors[3];
    // Flashes follow the frame's time and not the sample's, so the samples of one frame share the
    // same light while the camera moves between them.
    room_flash_factors(time, beat_times, factors);
    const float fade = room_fade(time);
    Vec3 flash[3];
    for (int k = 0; k < 3; ++k)
        flash[k] = room_flash_base(event_index, k) * (fade * factors[k]);

    // The volume, marched on the far faces of the proxy.
    room_shader.use();
    bind_texture(1, GL_TEXTURE_3D, noise3d_tex);
    bind_texture(0, GL_TEXTURE_3D, volume_tex);
    room_shader.set_mat4("modelview", 1, false, modelview.data());
    room_shader.set_float3("box_min", volume_box_min.x, volume_box_min.y, volume_box_min.z);
    room_shader.set_float3("box_max", volume_box_max.x, volume_box_max.y, volume_box_max.z);
    // Takes eye space back to the space of the volume's box, so the shader can follow view rays
    // through it.
    const Mat4 inv_object = inverse(modelview * view);
    room_shader.set_mat4("inv_object", 1, false, inv_object.data());
    room_shader.set_float3("material_colours[0]", flash[0].x, flash[0].y, flash[0].z);
    room_shader.set_float3("material_colours[1]", flash[1].x, flash[1].y, flash[1].z);
    room_shader.set_float3("material_colours[2]", flash[2].x, flash[2].y, flash[2].z);
    // Reversed winding swaps which faces count as front. It has to be restored before the room
    // mesh, which uses the normal order.
    glFrontFace(GL_CW);
    proxy_mesh.draw(true);
    glFrontFace(GL_CCW);
    CHECK_GL_ERROR();

    // The room mesh from client memory.
    room_object_shader.use();
    CHECK_GL_ERROR();
    bind_texture(0, GL_TEXTURE_3D, noise3d_tex);
    // With no buffer bound, the pointers below are read as addresses in client memory; with one
    // bound they would be taken as offsets into it. The index pointer in the draw call depends on
    // the same thing.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, submesh_vertices);
    CHECK_GL_ERROR();
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, 0, submesh_normals);
    CHECK_GL_ERROR();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(3);
    const Mat4 object = modelview * view * Mat4::scale(room_scale, room_scale, room_scale);
    room_object_shader.set_mat4("modelview", 1, false, object.data());
    CHECK_GL_ERROR();
    for (int j = 0; j < num_materials; ++j) {
        const Vec3 kd = material_colours[j];
        // The diffuse channels act as weights for the three flash slots and not as a colour: a
        // material of (1, 0, 0) shows flash[0] alone.
        const Vec3 colour = flash[0] * kd.x + flash[1] * kd.y + flash[2] * kd.z;
        room_object_shader.set_float3("material_colour", colour.x, colour.y, colour.z);
        glDrawRangeElements(GL_TRIANGLES, 0, num_submesh_vertices - 1, material_starts[j + 1] - material_starts[j],
                            GL_UNSIGNED_SHORT, submesh_indices + material_starts[j]);
    }
    CHECK_GL_ERROR();
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(3);
    unbind_vertex_buffers();
}

void RoomScene::build_voronoi_logo(float x)
{
    // Scaled by height over width, so the logo keeps its proportions in any window shape.
    const float x_left = -logo_half_width * (float)window_height / (float)window_width;
    const float x_right = logo_half_width * (float)window_height / (float)window_width;

    // The logo runs on a clock four times as fast as seconds; cell start times are compared on
    // that clock.
    const float u = 4 * x;
    clear_logo();
    // Cells start at nine tenths of their size, leaving gaps, and close up when u reaches 2, half
    // a second in.
    const float grow = u / 2 < 1 ? 0.9f + 0.1f * (u / 2) : 1.0f;
    // The tenth root rises steeply at first. e1 reaches 1 at u = 2.5 and e2 at u = 5.
    const float e1 = powf(std::min(0.4f * u, 1.0f), 0.1f);
    const float e2 = powf(std::min(0.2f * u, 1.0f), 0.1f);

    for (int i = 0; i < num_voronoi_cells; ++i) {
        const VoronoiCell& cell = voronoi_cells[i];
        const float sx = cell.site_x, sy = cell.site_y;
        const float theta = std::atan2(sy, sx);
        const float d = u - cell.start_time;
        const float g = d > 0 ? d / (d + 0.15f) : 0;
        const float w = std::min(0.05f * u, 1.0f);
        // g only approaches 1, so w takes over and brings k to exactly 1 at u = 20. With u = 2 and
        // d = 0.15, w is 0.1 and g is 0.5, so k = 0.55. Before its start time a cell moves by w
        // alone.
        const float k = w + g * (1 - w);
        // The cell flies in from four units out along the direction of its site.
        const Vec2 c = {k * sx + (1 - k) * 4 * std::cos(theta), k * sy + (1 - k) * 4 * std::sin(theta)};
        const int centre_index = add_logo_vertex(logo_point(c.x, c.y, x_left, x_right), {sx, sy});

        for (const VoronoiEdge& edge : cell.edges)
            for (int j = 0; j < logo_segments; ++j) {
                // Names the next two vertices before they exist, so the inner loop must add
                // exactly those two straight after.
                add_logo_triangle(num_voronoi_vertices, num_voronoi_vertices + 1, centre_index);
                for (int end = 0; end < 2; ++end) {
                    const float a = (float)(j + end) / logo_segments;
                    const Vec2 p = {lerp(edge.x0, edge.x1, a), lerp(edge.y0, edge.y1, a)};
                    const Vec2 local = {(p.x - sx) * grow + c.x, (p.y - sy) * grow + c.y};
                    const Vec2 q = logo_point(local.x, local.y, x_left, x_right);
                    const float r = std::sqrt(q.x * q.x + q.y * q.y);
                    const float phi = std::atan2(q.y, q.x);
                    // Bends the outline by radius: 3 * r * r at the start, settling to plain r
                    // once e1 and e2 are 1. The bend is not linear, which is why each edge is cut
                    // into short pieces.
                    const float reach = powf(r, 2 - e1) * (3 - 2 * e2);
                    // The second argument is the point's resting position, so the picture travels
                    // with its cell instead of sliding across it.
                    add_logo_vertex({std::cos(phi) * reach, std::sin(phi) * reach}, p);
                }
            }
    }
}

void RoomScene::draw_voronoi(float x)
{
    build_voronoi_logo(x);
    // The factor must match the one used for u in build_voronoi_logo, so shader and geometry share
    // one clock.
    draw_logo(room_logo_shader, 4 * x);
}

// Full brightness is a grey of 0.75, not white.
void RoomScene::draw_text_object(const char* key, float brightness)
{
    const float c = 0.75f * brightness;
    text_shader.set_float3("colour", c, c, c);
    draw_text_triangles(key);
}

static bool init_room_scene()
{
    room_scene = new RoomScene();
    return true;
}

// Initialising this constant makes the scene before main runs, so the constructor must not need a
// GL context.
static const bool room_scene_made = init_room_scene();
