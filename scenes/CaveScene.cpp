/*
 * Builds a noise-displaced rock funnel and a flat water grid on the CPU, uploads them once and
 * draws them, with four tetrahedra between, as one layer of the shared frame chain. load()
 * prepares noise, meshes and shaders, start() makes the render targets, and render() hands the
 * scene to the chain as its source of samples. draw_sample() jitters the camera, lays down the
 * opaque cave first and then adds tetrahedra and water as light. One generator feeds both the
 * noise table and the jitter, so the order of draws shapes the picture.
 */
#include "CaveScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Texture.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

Scene* cave_scene = nullptr;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int noise_octaves = 10;

// Byte offsets of the cave's three vertex blocks.
constexpr size_t cave_vertex_count = size_t(cave_rows) * cave_columns;
constexpr size_t cave_uv_offset = cave_vertex_count * sizeof(Vec3);
constexpr size_t cave_normal_offset = cave_uv_offset + cave_vertex_count * sizeof(Vec2);
constexpr size_t cave_buffer_size = cave_normal_offset + cave_vertex_count * sizeof(Vec3);
// 1024 * 512 = 524,288 vertices at 12, 8 and 12 bytes. Padding in Vec3 or Vec2 would break the
// tightly packed layout that draw_cave() describes to GL, and stops the build here instead.
static_assert(cave_uv_offset == 6291456 && cave_normal_offset == 10485760 && cave_buffer_size == 16777216,
              "the cave's vertex blocks");

// Made on the first call; the reset function rewinds it by assigning through the returned
// reference. The noise table draws first and the jitter continues from there, so an extra draw
// shifts what follows.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

Rng& noise_texture_rng()
{
    static Rng rng = noise_texture_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// The water shader's tetrahedron planes: zero, never written.
const float tetrahedra_plane_matrices[cave_num_tetrahedra][16] = {};

// Strip r joins row r to row r + 1: entries 2c and 2c + 1 of each strip.
void fill_strip_indices(uint32_t* indices, int strips, int columns)
{
    // The array must hold 2 * columns * strips entries. With 512 columns, strip 1 starts at entry
    // 1024 with the pair 512, 1024: the first vertex of row 1 and its neighbour in row 2.
    for (int r = 0; r < strips; ++r)
        for (int c = 0; c < columns; ++c) {
            indices[size_t(2 * columns) * r + 2 * c] = uint32_t(columns * r + c);
            indices[size_t(2 * columns) * r + 2 * c + 1] = uint32_t(columns * r + columns + c);
        }
}

// Draws every strip of a grid from the bound buffers.
void draw_strips(int strips, int columns)
{
    // A call per strip needs no restart index between rows. With 512 columns, strip 1 uses
    // vertices 512 to 1535, and its indices start at byte 4096.
    const GLsizei length = 2 * columns;
    for (int k = 0; k < strips; ++k)
        glDrawRangeElements(GL_TRIANGLE_STRIP, columns * k, columns * k + length - 1, length, GL_UNSIGNED_INT,
                            (const void*)(size_t(length) * sizeof(uint32_t) * k));
}

// fmod(c, period), plus the period when negative, in [0, period). The
// library fmod is slow and the cave calls this 31 million times while it
// loads, so a coordinate at or above 0 (all the cave's) takes the quotient
// instead: for a float c below 2^24 and an integer period every step is exact
// and the result is fmod's.
double wrap_periodic(float c, int period)
{
    const double x = c, p = period;
    double r;
    if (x >= 0 && x < 16777216.0) {
        r = x - (double)(int64_t)(x / p) * p;
        if (r < 0)
            r += p;
        else if (r >= p)
            r -= p;
    } else {
        r = std::fmod(x, p);
        if (r < 0)
            r += p;
    }
    // A tiny negative remainder plus the period rounds to the period itself.
    return r >= p ? 0.0 : r;
}

Mat4 rotation_x_double(double a) { return Mat4::rotation_x_cos_sin((float)std::cos(a), (float)std::sin(a)); }
Mat4 rotation_y_double(double a) { return Mat4::rotation_y_cos_sin((float)std::cos(a), (float)std::sin(a)); }

} // namespace

// The camera.


float cave_zoom(float t)
{
    // Holds 1 until t = 2.5, eases through 0.75 at t = 3 and stays at 0.5 from t = 3.5. It scales
    // the near-plane rectangle, so a smaller value magnifies.
    const float x = t - 2.5f;
    if (x <= 0)
        return 1.0f;
    if (x < 1)
        return 1.0f - 0.5f * smoothstep01(x);
    return 0.5f;
}

float cave_pitch(float t)
{
    const float c = smoothstep01(std::clamp(0.2f * t, 0.0f, 1.0f));
    return 0.3f * (1 - c) - 0.75f * c;
}

double cave_yaw(float t) { return 0.4 * t * 0.5; }

CaveFrustum cave_frustum(float t, float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    const float w = (float)window_width, h = (float)window_height;
    const float a = h / w;
    // On the unzoomed rectangle a pixel is 2 / 256 / w wide, so a unit draw shifts the view by up
    // to half a pixel; the vertical shift works the same way. z scales the jitter with the edges
    // and so keeps that fraction. As the near plane is also at 1/256, the horizontal view is 90
    // degrees at zoom 1 and about 53 at zoom 0.5.
    const float jx = r1 / w / 256;
    const float jy = (r2 / h) * a / 256;
    const float z = cave_zoom(t);
    return {z * (jx - 1.0f / 256), z * (jx + 1.0f / 256), z * (jy - a / 256), z * (jy + a / 256)};
}

Mat4 cave_projection(const CaveFrustum& f)
{
    return Mat4::frustum(f.left, f.right, f.bottom, f.top, cave_znear, cave_zfar);
}

Mat4 cave_modelview(float t)
{
    // Read from right to left: the yaw turns the cave about its own axis, the shift moves it off
    // the eye, the pitch tilts it about the eye. Yaw after the shift would swing the cave around
    // the camera.
    return Mat4::rotation_x(cave_pitch(t)) * Mat4::translation(0, -0.2f, -0.75f) * rotation_y_double(cave_yaw(t));
}

Mat4 cave_tetrahedron_object(int i, float t)
{
    // The sideways spread shrinks with time: tetrahedron 3 starts at x = 0.3, the four line up
    // vertically at t = 5, and then 1 to 3 drift out on the other side.
    const double x = 0.1 * i * (1 - 0.2 * t);
    const double y = 0.1 * i + 0.35 * t - 0.5;
    return Mat4::translation((float)x, (float)y, 0) * rotation_x_double(i + 0.03 * t) *
           rotation_y_double(0.04 * t) * Mat4::scale(0.025f, 0.025f, 0.025f);
}

void reset_cave_file_state()
{
    scene_rng() = scene_rng_state.make();
    noise_texture_rng() = noise_texture_rng_state.make();
}

// Construction and lifecycle.

CaveScene::CaveScene()
    : cave_shader{0, false}, cavewater_shader{0, false}, cavetet_shader{0, false}, num_samples(0), shutter(0),
      tetrahedron_mesh(32, 32), tetrahedron_flat_mesh(64, 64), tetrahedron_objects{}, cave_indices{},
      cave_positions{}, cave_uvs{}, cave_normals{}, cave_vbo(0), cave_ibo(0), water_indices{}, water_positions{},
      water_vbo(0), water_ibo(0), tet_texture(0), noise_table{}
{
}

CaveScene::~CaveScene() { release(); }

void CaveScene::unload() { release(); }

void CaveScene::release()
{
    // Names stay 0 until made, so a scene that never reached GL makes no GL call.
    if (tet_texture)
        glDeleteTextures(1, &tet_texture);
    const GLuint buffers[4] = {cave_vbo, cave_ibo, water_vbo, water_ibo};
    for (GLuint b : buffers)
        if (b)
            glDeleteBuffers(1, &b);
    tet_texture = cave_vbo = cave_ibo = water_vbo = water_ibo = 0;
    release_targets();
}

void CaveScene::load()
{
    tet_texture = load_texture("images/tet.png", true);
    // Must precede build_cave_mesh(), whose points read this table.
    fill_noise();
    build_cave_mesh();
    build_water_mesh();
    build_tetrahedra();
    init_shaders();
}

void CaveScene::init_shaders()
{
    cavetet_shader.load("shaders/cavetet_v.glsl", nullptr, "shaders/cavetet_f.glsl");
    cavetet_shader.set_int("tex0", 0);
    cavetet_shader.set_int("tex1", 1);

    cavewater_shader.load("shaders/cavewater_v.glsl", nullptr, "shaders/cavewater_f.glsl");
    cavewater_shader.set_int("tex0", 0);

    cave_shader.load("shaders/cave_v.glsl", nullptr, "shaders/cave_f.glsl");
    cave_shader.set_int("tex0", 0);
    cave_shader.set_int("tex1", 1);

    chain_shaders.load(*this, false);
    chain_shaders.load_bgfg();
    CHECK_GL_ERROR();
}

void CaveScene::start()
{
    if (started)
        return;
    started = true;
    create_textures();
    create_framebuffers_basic(*this, *this);
}

void CaveScene::update() {}

void CaveScene::create_textures()
{
    // The image continues the volume's draws.
    create_textures_noise3d_basic(*this, *this, cave_noise3d_size, noise_texture_rng());
    // Never given storage: the composite gets it on unit 3 and must not read it.
    dof_tex1 = render_textures[13];
}

// Geometry.

void CaveScene::fill_noise() { fill_noise_table(noise_table, scene_rng()); }

float CaveScene::periodic_noise_lookup(float x, float y, int px, int py) const
{
    demo_assert(px > 0 && py > 0);
    // A period longer than the table is cut to its side, so high octaves repeat sooner instead of
    // reading past the end.
    px = std::min(px, noise_table_size);
    py = std::min(py, noise_table_size);
    const double fx = wrap_periodic(x, px), fy = wrap_periodic(y, py);
    const int ix = (int)fx, iy = (int)fy;
    const double dx = fx - ix, dy = fy - iy;
    const int ix1 = ix + 1 == px ? 0 : ix + 1, iy1 = iy + 1 == py ? 0 : iy + 1;
    // py rows of px values from the table's start.
    const float* table = &noise_table[0][0];
    // The stride is the period, not the table's width: a period of 64 by 8 uses the table's first
    // 512 values, with cell (3, 2) at entry 131.
    auto at = [&](int i, int j) { return (double)table[px * j + i]; };
    return (float)((1 - dy) * ((1 - dx) * at(ix, iy) + dx * at(ix1, iy)) +
                   dy * ((1 - dx) * at(ix, iy1) + dx * at(ix1, iy1)));
}

Vec3 CaveScene::cave_point(float u, float v) const
{
    // d runs from 0 at the narrow top over 1 at the water's height to 2 at the bottom. A negative
    // v would make powf() return NaN.
    const float d = 2 * v;
    const float e = powf(d, 0.15f);
    const float q = (float)((1 - e) + 0.2 * e);
    const double s = d / 0.6;
    const double c = std::clamp(s, 0.0, 1.0);
    // A smoothstep over d = 0 to 0.6, raised to a power that falls as d grows, so the funnel opens
    // faster than the plain curve: at d = 0.3 the smoothstep is 0.5, the exponent about 0.33 and k
    // about 0.79. At d = 0, k is 0 and the radius 0.1.
    const double k = std::pow(c * c * (3 - 2 * c), (double)q);

    float n = 0;
    // Weights run 1/2, 1/4 down to 1/1024 and add up to just under 1. The horizontal period passed
    // in equals the range of 64 * u * f, so u = 0 and u = 1 read the same noise and the ring
    // closes.
    for (int o = 0; o < noise_octaves; ++o) {
        const float f = (float)(1 << o);
        n += periodic_noise_lookup(64 * u * f, 8 * d * f, 64 << o, 8 << o) / (2 * f);
    }

    // Fades the noise in as the funnel widens. At the top the radius is just 0.1, and 0.18 times a
    // large n would push it below zero and turn the ring inside out.
    double w = 0;
    if (s >= 1)
        w = 1;
    else if (s > 0)
        w = s * s * (3 - 2 * s);
    const float radius = (float)((float)(k + 0.1) - 0.18 * n * w);

    // The lip where the funnel meets the water.
    const double l = (d - 0.9) / 0.1;
    double lip = 0;
    if (l >= 1)
        lip = 0.075;
    else if (l > 0)
        lip = 0.075 * l * l * (3 - 2 * l);

    const float r = (float)(lip + radius);
    const float a = (float)(2 * pi * u);
    return {r * std::cos(a), (float)((1 - d) - 0.1 * n * w), r * std::sin(a)};
}

Vec3 CaveScene::water_point(float u, float v) { return {2 * u - 1, 0, 2 * v - 1}; }

Vec3 CaveScene::tetrahedron_offset(int i, float t)
{
    return {(float)(0.1 * i * (1 - 0.2 * t)), (float)(0.35 * t - 0.5 + 0.1 * i), 0};
}

void CaveScene::fill_cave_arrays()
{
    for (int r = 0; r < cave_rows; ++r) {
        // Dividing by the count less one puts the last row at v = 1. The last column likewise gets
        // u = 1, so texture coordinates don't run backwards across the seam.
        const float v = (float)r / (float)(cave_rows - 1);
        for (int c = 0; c < cave_columns; ++c) {
            const float u = (float)c / (float)(cave_columns - 1);
            const Vec3 p = cave_point(u, v);
            // Tangents are forward differences, which keeps v from going negative in the first
            // row; u past 1 is caught by the periodic noise and the circle. On a plain vertical
            // wall this order of operands points the normal away from the funnel's axis.
            const Vec3 pu = cave_point((float)(u + 0.001), v);
            const Vec3 pv = cave_point(u, (float)(v + 0.001));
            const Vec3 n = cross(pu - p, pv - p);
            const float nrml = length(n);
            demo_assert(nrml>0.0f);
            const size_t i = size_t(cave_columns) * r + c;
            cave_normals[i] = n * (1.0f / nrml);
            cave_positions[i] = p;
            cave_uvs[i] = {u, v};
        }
    }
    fill_strip_indices(cave_indices, cave_strips, cave_columns);
}

void CaveScene::upload_cave_mesh()
{
    // The vertex buffer is only allocated here; its three blocks (not
    // interleaved) go in one by one.
    create_static_buffers(cave_vbo, cave_ibo, nullptr, cave_buffer_size, cave_indices, sizeof(cave_indices));
    glBindBuffer(GL_ARRAY_BUFFER, cave_vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(cave_positions), cave_positions);
    CHECK_GL_ERROR();
    glBufferSubData(GL_ARRAY_BUFFER, cave_uv_offset, sizeof(cave_uvs), cave_uvs);
    CHECK_GL_ERROR();
    glBufferSubData(GL_ARRAY_BUFFER, cave_normal_offset, sizeof(cave_normals), cave_normals);
    CHECK_GL_ERROR();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CaveScene::build_cave_mesh()
{
    fill_cave_arrays();
    upload_cave_mesh();
}

void CaveScene::fill_water_arrays()
{
    for (int r = 0; r < water_rows; ++r)
        for (int c = 0; c < water_columns; ++c)
            water_positions[size_t(water_columns) * r + c] = {2 * (2.0f * c / (float)(water_columns - 1) - 1), 0,
                                                              2 * (2.0f * r / (float)(water_rows - 1) - 1)};
    fill_strip_indices(water_indices, water_strips, water_columns);
}

void CaveScene::build_water_mesh()
{
    fill_water_arrays();
    create_static_buffers(water_vbo, water_ibo, water_positions, sizeof(water_positions), water_indices,
                          sizeof(water_indices));
}

void CaveScene::build_tetrahedra()
{
    tetrahedron_mesh.make_regular_tetrahedron();
    tetrahedron_mesh.compute_normals();
    tetrahedron_flat_mesh.make_regular_tetrahedron();
    // Must come before compute_normals(), or corners shared between faces would get blended
    // normals and the facets would look rounded.
    tetrahedron_flat_mesh.unshare_vertices();
    tetrahedron_flat_mesh.compute_normals();
}

// The frame.

void CaveScene::render()
{
    num_samples = 4;
    shutter = 0.028571429f;
    ChainSettings settings;
    settings.foreground_samples = num_samples;
    settings.shutter = shutter;
    settings.wide_blur = 0.5f;
    settings.narrow_blur = 0.1f;
    render_one_layer(*this, *this, chain_shaders, *this, settings);
}

CaveSampleCamera CaveScene::sample_camera(float t)
{
    // Two statements fix the order of the draws; as arguments of one call they could be evaluated
    // either way round.
    const float r1 = random_unit();
    const float r2 = random_unit();
    return {cave_projection(cave_frustum(t, r1, r2, window_width, window_height)), cave_modelview(t)};
}

void CaveScene::place_tetrahedra(float t)
{
    for (int i = 0; i < cave_num_tetrahedra; ++i) {
        const Mat4 m = cave_tetrahedron_object(i, t);
        std::copy(m.m, m.m + 16, tetrahedron_objects[i]);
    }
}

void CaveScene::draw_sample(float t)
{
    const CaveSampleCamera camera = sample_camera(t);

    glDisable(GL_BLEND);
    begin_sample_pass(1, window_width, window_height);

    const float* projection = camera.projection.data();
    const float* modelview = camera.modelview.data();
    cave_shader.set_mat4("projection", 1, false, projection);
    cave_shader.set_mat4("modelview", 1, false, modelview);
    cavewater_shader.set_mat4("projection", 1, false, projection);
    cavewater_shader.set_mat4("modelview", 1, false, modelview);
    cavetet_shader.set_mat4("projection", 1, false, projection);
    CHECK_GL_ERROR();

    draw_cave(t);
    draw_tetrahedra(camera.modelview, t);
    draw_water(t);

    glUseProgram(0);
    unbind_vertex_buffers();
    // Leaves additive blending on and restores the depth writes that draw_water() left off; with
    // the mask off, a later depth clear would do nothing.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
}

void CaveScene::draw_cave(float t)
{
    cave_shader.set_float("time", t);
    cave_shader.use();
    // The volume stays on unit 1 for draw_tetrahedra(), so the cave has to come first.
    bind_texture(1, GL_TEXTURE_3D, noise3d_tex);
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    glBindBuffer(GL_ARRAY_BUFFER, cave_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cave_ibo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, (const void*)cave_uv_offset);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, (const void*)cave_normal_offset);
    draw_strips(cave_strips, cave_columns);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    unbind_vertex_buffers();
}

void CaveScene::draw_tetrahedra(const Mat4& modelview, float t)
{
    cavetet_shader.use();
    cavetet_shader.set_mat4("modelview", 1, false, modelview.data());
    bind_texture(0, GL_TEXTURE_2D, tet_texture); // unit 1 keeps the noise volume

    place_tetrahedra(t);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Back faces add their light too. Without depth writes and with commutative addition, the
    // tetrahedra need no sorting.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    for (int i = 0; i < cave_num_tetrahedra; ++i) {
        cavetet_shader.set_mat4("object", 1, false, tetrahedron_objects[i]);
        tetrahedron_flat_mesh.draw(true);
    }
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    CHECK_GL_ERROR();
}

void CaveScene::draw_water(float t)
{
    static const char* const plane_names[cave_num_tetrahedra] = {
        "tetrahedra_planes[0]", "tetrahedra_planes[1]", "tetrahedra_planes[2]", "tetrahedra_planes[3]"};
    static const char* const origin_names[cave_num_tetrahedra] = {
        "tetrahedra_origins[0]", "tetrahedra_origins[1]", "tetrahedra_origins[2]", "tetrahedra_origins[3]"};

    cavewater_shader.use();
    for (int i = 0; i < cave_num_tetrahedra; ++i)
        cavewater_shader.set_mat4(plane_names[i], 1, true, tetrahedra_plane_matrices[i]);
    CHECK_GL_ERROR();
    for (int i = 0; i < cave_num_tetrahedra; ++i)
        cavewater_shader.set_float3(origin_names[i], 0, 0, 0);
    CHECK_GL_ERROR();

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    cavewater_shader.set_float("time", t);
    glDepthMask(GL_FALSE);
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    glBindBuffer(GL_ARRAY_BUFFER, water_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, water_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    draw_strips(water_strips, water_columns);
    glDisableVertexAttribArray(0);
    unbind_vertex_buffers();
    glDisable(GL_BLEND);
}

static bool init_cave_scene()
{
    cave_scene = new CaveScene();
    return true;
}

// Runs during static initialisation, so the constructor must not need a GL context. The object
// holds over 20 MB of arrays and shouldn't be made on a stack.
static const bool cave_scene_made = init_cave_scene();
