/*
 * Draws each frame as a set of time samples spread over a shutter interval and averages them.
 * render picks the sample times, draws each one as ink or as flight into framebuffers[6], adds it
 * with its weight into framebuffers[0], and passes the sum on to bloom and composite. load makes
 * shaders, meshes and the cloud volumes; start then builds the noise table, terrain and strands,
 * which the drawing code reads. update moves the strands one step per call, independently of
 * render. Placement and jitter draw from one file-wide generator, so the order of calls decides
 * what they get.
 */
#include "TriangleScene.h"
#include "CloudVolume.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include <algorithm>
#include <cmath>

Scene* triangle_scene = nullptr;

namespace {

// Made at the first call, not at program start. reset_triangle_file_state assigns over the same
// object, so every user sees the restarted sequence.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

// The noise table, the strand placement and the per-sample jitter share this sequence. One draw
// more or less shifts all that follow.
float random_unit() { return scene_rng().unit(); }

// build_mountains and draw_mountains also carry this size as literals: 128 and 128.0f, 255, 256
// and the 512-byte row offset. They have to change together, along with the array limits: 128 x
// 128 fills mountains_max_vertices exactly.
constexpr int mountain_grid = 128;
constexpr int mountain_octaves = 10;
// The trees get a generator of their own, so placing them takes no draws from the shared sequence.
constexpr uint64_t tree_seed = 556;
constexpr int tetrahedra_per_row = 50;
constexpr float shutter_time = 1.0f / 35.0f;
// Compared with the sample time, one second after flight_start. The volume already evolves in that
// second, since render steps it from flight_start on.
constexpr float clouds_from = 14.0f;

// The strip of the flight: make_grid(4, 4) turned into the plane z = 0,
// x from -0.75 to 0.75 and y from -200 to 100 (with the residues the stored
// matrix carries).
const Mat4 strip_transform = {{-0.5f, 0, 0, 0, 0, 6.1e-17f, -1, 0, 0, 100, 6.1e-15f, 0, -0.25f, 0, 0, 1}};

// Binds the mesh's buffers and points attribute 0 at its positions and 2 at
// its normals; both attributes enabled.
void bind_mesh_attributes(Mesh& mesh)
{
    // Positions and normals lie one after the other in a single buffer, so the normals start
    // vcount * sizeof(Vec3) bytes in.
    mesh.bind();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, (const void*)(size_t(mesh.vcount) * sizeof(Vec3)));
}

void draw_mesh_triangles(const Mesh& mesh)
{
    // The range end is inclusive, hence vcount - 1. The null pointer is an offset into the bound
    // element buffer, so the mesh must be bound first.
    glDrawRangeElements(GL_TRIANGLES, 0, mesh.vcount - 1, GLsizei(mesh.tcount * 3), GL_UNSIGNED_INT, (const void*)0);
}

// Disables both attributes and unbinds the mesh's buffers, so client-memory
// arrays drawn next are not read as offsets into them.
void release_mesh_attributes()
{
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    unbind_vertex_buffers();
}

// Premultiplied layers over the sample, no depth test, no culling.
void blend_over_flat()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// What a sample leaves: no program, no buffers, additive blending and depth
// writes on, as the accumulation pass expects.
void leave_for_accumulation()
{
    glUseProgram(0);
    unbind_vertex_buffers();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
}

} // namespace

// Pure parts.


InkView ink_view(float t)
{
    // Zoom runs from 1 at t = 10 to 19 at t = 14, and the extra vertical stretch from 0 at 12 to
    // 400 at 17. Ink samples have t below 13, so render leaves both ramps partway: near 13 the
    // zoom ramp's argument is 0.75 and the stretch ramp's 0.2.
    InkView v;
    if (t <= 10)
        v.zoom = 1;
    else if (t < 14)
        v.zoom = 1 + 18 * (double)smoothstep01(clamp01((t - 10) / 4));
    else
        v.zoom = 19;
    if (t <= 12)
        v.offset = 0;
    else if (t < 17)
        v.offset = 400 * smoothstep01(clamp01((t - 12) / 5));
    else
        v.offset = 400;
    // With t held in 7..13 the sweep stays at 0 before 7 and would stay at 0.065 after 13.
    float c = std::fmin(std::fmax(t, 7.0f), 13.0f);
    v.sweep = 0.065f * smoothstep01(clamp01((c - 7) / 6));
    return v;
}

// The sweep is applied first and then scaled, so it grows on screen with the zoom: at zoom 10 a
// sweep of 0.065 moves the picture by 0.65. The offset stretches y alone.
Mat4 ink_view_matrix(const InkView& view)
{
    const float zoom = (float)view.zoom;
    return Mat4::scale(zoom, zoom + view.offset, 1) * Mat4::translation(view.sweep, 0, 0);
}

// n - 3k is the distance of the point from the trail's end, since fill_ink_strip takes every third
// point. Only the last 30 points are thickened: with n = 100, k = 33 gives 1 + 0.75 * sqrt(29 /
// 30), about 1.74, while k = 20 gives -10 / 30, which fmax turns into 0 and the weight into 1.
float ink_weight(int n, int k)
{
    return 1 + 0.75f * std::sqrt(std::fmax((30.0f - (float)n + 3.0f * (float)k) / 30.0f, 0.0f));
}

// Both window sizes must be non-zero. For 1920 x 1080, a is 0.5625 and both offsets come to 3 /
// 1920 times their draw; on a view 2 wide and 2a high that is up to 1.5 pixels for draws up to 1.
SampleJitter sample_jitter(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    SampleJitter j;
    j.a = (float)window_height / (float)window_width;
    j.jx = 3 * r1 / (float)window_width;
    j.jy = 3 * r2 * j.a / (float)window_height;
    return j;
}

// An off-centre frustum 2 wide and 2a high, shifted by the jitter. 1.4530849 is twice
// flight_znear, and p[10] and p[14] also contain the near distance, so a new near plane means
// changing these numbers and flight_znear together; the cloud shader is given the latter.
Mat4 flight_projection(const SampleJitter& j)
{
    const float left = j.jx - 1, right = j.jx + 1, bottom = j.jy - j.a, top = j.jy + j.a;
    Mat4 p = {{0}};
    p[0] = 1.4530849f / (right - left);
    p[5] = 1.4530849f / (top - bottom);
    p[8] = (right + left) / (right - left);
    p[9] = (top + bottom) / (top - bottom);
    p[10] = -1.0003549f;
    p[11] = -1;
    p[14] = -1.4533428f;
    return p;
}

// The pieces join in both distance and speed. At s = 4 both sides give 12 at speed 6, at 8 both
// give 36 at speed 6, and at 15 they give 36 + 42 + 73.5 = 151.5 at speed 27. A change to one
// piece needs new constants in the later ones, or the camera jumps.
float flight_distance(float s)
{
    if (s <= 4)
        return 0.75f * s * s;
    if (s <= 8)
        return 12 + 6 * (s - 4);
    if (s <= 15)
        return 36 + 6 * (s - 8) + 1.5f * (s - 8) * (s - 8);
    return 151.5f + 27 * (s - 15);
}

// Level at 0.95 until s = 15, then a climb of 0.75 per second: 3.95 at s = 19.
float flight_height(float s) { return 0.95f + 0.75f * std::fmax(s - 15, 0.0f); }

FlightAngles flight_angles(const NoiseTable& noise_table, float t)
{
    // pitch1 turns the view from straight down to nearly level along +y in the first 4 seconds;
    // pitch2 lifts it above the horizon from 12 to 17. Each roll is a rising ramp minus a later
    // one, so it returns to zero: roll1 acts from s = 5 to about 10.8, roll2 from 16 to 22.5.
    const float s = t - flight_start;
    FlightAngles a;
    a.pitch1 = -1.5f * smoothstep01(clamp01(s / 4));
    a.pitch2 = -0.4f * smoothstep01(clamp01((s - 12) * 0.2f));
    const float rock = smoothstep01(clamp01((s - 5) * 0.4f)) - smoothstep01(clamp01((s - 10) * 1.2f));
    a.roll1 = rock * ((noise_lookup(noise_table, 0, 10 * t) - 0.5f) * 0.02f + 0.03f * std::cos(4 * t));
    a.roll2 = -0.1f * (smoothstep01(clamp01((s - 16) * 0.4f)) - smoothstep01(clamp01((s - 20) * 0.4f)));
    return a;
}

Mat4 flight_modelview(const NoiseTable& noise_table, float t)
{
    // Distance and height take s, but flight_angles takes t and subtracts flight_start itself;
    // passing s there would subtract it twice.
    const float s = t - flight_start;
    const FlightAngles a = flight_angles(noise_table, t);
    return Mat4::precise_rotation_z(a.roll2) * Mat4::precise_rotation_z(a.roll1) *
           Mat4::precise_rotation_x(a.pitch2) * Mat4::precise_rotation_x(a.pitch1) *
           Mat4::translation(0, -flight_distance(s), -flight_height(s));
}

// Chosen by the frame's time, not the sample's, so all samples of a frame agree on the count and
// their weights add up to 1.
int triangle_num_samples(float time) { return time > flight_start ? 2 : 8; }

TriangleSample triangle_sample(float time, int i)
{
    // The kind is decided per sample, so a frame can mix both. At time 12.99 the eight samples lie
    // 1/280 second apart: samples 0 to 2 are ink, while sample 3 at about 13.0007 and those after
    // it are flight. A sample at exactly 13 is flight.
    const int n = triangle_num_samples(time);
    TriangleSample s;
    s.c = time + (float)i * shutter_time / (float)n;
    s.subtime = (float)i / (float)n;
    s.scale = 1.0f / (float)n;
    s.flight = !(s.c < flight_start);
    return s;
}

// Squaring makes the lift start gently: 0.25 at 33.5, full at 34.
float triangle_addcolour2(float time)
{
    float k = clamp01(time - 33);
    return k * k;
}

// Only the generator goes back. To replay the strands as well, build_simulation has to run again,
// because the noise table takes its draws before them.
void reset_triangle_file_state() { scene_rng() = scene_rng_state.make(); }

// With the full capacity reserved here, add_point does not reallocate, and clear in place_strands
// keeps the storage.
Strand::Strand() : x(0), y(0), speed(0) { points.reserve(strand_max_points); }

// Past the limit the trail freezes but the head keeps moving, so the last piece of the strip
// stretches from the trail's end to the head.
void Strand::add_point()
{
    if (points.size() < (size_t)strand_max_points)
        points.push_back({x, y});
}

// Construction and lifecycle.

TriangleScene::TriangleScene()
    : mountain_num_vertices(0), mountain_num_indices(0), mountain_vbo(0), mountain_ibo(0), ink_vertex_count(0),
      ink_index_count(0), forrest3_shader{0, false}, lines_ink_shader{0, false}, cloud2_gen_shader{0, false},
      cloud2_render_shader{0, false}, lines_lightning_shader{0, false}, num_samples(0), shutter(0), zoom(1),
      icosahedron_mesh(32, 32), tetrahedron_mesh(8, 8), octahedron_mesh(8, 8), grid_mesh(32, 32),
      cloud_volume_tex(0), cloud_volume_back(0), cloud_framebuffer(0), nearest_sampler(0)
{
    // This runs during static initialisation, by way of triangle_scene_made, when no GL context
    // can be assumed. It therefore only sets memory and leaves the GL names at 0 for load and
    // start.
    for (Vec3& v : mountain_vertices)
        v = {0, 0, 0};
    for (uint16_t& i : mountain_indices)
        i = 0;
    for (Vec3& p : tree_positions)
        p = {0, 0, 0};
    for (auto& row : noise_table)
        for (float& v : row)
            v = 0;
    for (Vec3& v : ink_vertices)
        v = {0, 0, 0};
    for (Vec2& w : ink_weights)
        w = {0, 0};
    for (uint16_t& i : ink_indices)
        i = 0;
}

TriangleScene::~TriangleScene()
{
    // unload handles the shared targets; the buffers, the sampler and the renderbuffers below are
    // deleted here alone, so they outlive a plain unload.
    unload();
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    if (mountain_vbo)
        glDeleteBuffers(1, &mountain_vbo);
    if (mountain_ibo)
        glDeleteBuffers(1, &mountain_ibo);
    if (nearest_sampler)
        glDeleteSamplers(1, &nearest_sampler);
    // The first name stands for the whole array, which goes in one call; GL ignores zero names in
    // it.
    if (renderbuffers[0])
        glDeleteRenderbuffers(16, renderbuffers);
    mountain_vbo = mountain_ibo = nearest_sampler = 0;
}

void TriangleScene::unload()
{
    // The three cloud names are copies of entries in render_textures and framebuffers, so they are
    // cleared here, not deleted a second time.
    release_targets();
    cloud_volume_tex = cloud_volume_back = cloud_framebuffer = 0;
}

void TriangleScene::load()
{
    // The order matters: the shaders and the names must exist before the volumes are made, and the
    // first cloud generation also needs the noise textures and the sampler.
    build_meshes();
    init_shaders();

    generate_texture_names(*this);
    generate_framebuffer_names(*this);
    cloud_volume_tex = render_textures[3];
    cloud_volume_back = render_textures[10];
    cloud_framebuffer = framebuffers[1];

    create_noise_textures(*this, 16);
    create_cloud_volumes();
    nearest_sampler = create_nearest_sampler();
    generate_clouds();
}

void TriangleScene::start()
{
    // The guard makes a repeated start harmless to the running simulation. upload_mountains comes
    // last because it copies the arrays build_simulation fills.
    if (started)
        return;
    started = true;
    create_textures();
    create_framebuffers();
    build_simulation();
    upload_mountains();
}

void TriangleScene::init_shaders()
{
    // Sampler uniforms are tied to texture units once, right after each load. The draw code relies
    // on these numbers when it binds, such as unit 0 for the forrest3 noise.
    lines_lightning_shader.load("shaders/lines_lightning_v.glsl", "shaders/lines_lightning_g.glsl",
                                "shaders/lines_lightning_f.glsl");

    forrest3_shader.load("shaders/forrest3_v.glsl", nullptr, "shaders/forrest3_f.glsl");
    forrest3_shader.set_int("noise_tex", 0);

    // gaussblur, mb_accum2 ("tex0" 0, "noise_tex" 1) and the composite.
    chain_shaders.load(*this, false, "shaders/mb_accum2_f.glsl");

    lines_ink_shader.load("shaders/lines_ink_v.glsl", "shaders/lines_ink_g.glsl", "shaders/lines_ink_f.glsl");

    chain_shaders.load_bgfg();

    cloud2_gen_shader.load("shaders/cloud2_gen_v.glsl", nullptr, "shaders/cloud2_gen_f.glsl");
    cloud2_gen_shader.set_int("tex0", 0);
    cloud2_gen_shader.set_int("noise_tex", 1);

    cloud2_render_shader.load("shaders/cloud2_render_v.glsl", nullptr, "shaders/cloud2_render_f.glsl");
    cloud2_render_shader.set_int("tex0", 0);
    cloud2_render_shader.set_int("noise_tex", 1);
    cloud2_render_shader.set_int("noise_tex_2d", 2);
    CHECK_GL_ERROR();
}

void TriangleScene::create_textures() { create_standard_textures(*this, *this); }

void TriangleScene::create_framebuffers() { assemble_framebuffers_basic(*this, *this); }

void TriangleScene::build_meshes()
{
    // The strip's normals are written after the transform, pointing along +z, which is up during
    // the flight.
    grid_mesh.make_grid(4, 4);
    grid_mesh.transform(strip_transform);
    for (uint32_t i = 0; i < grid_mesh.vcount; ++i)
        grid_mesh.normals[i] = {0, 0, 1};
    icosahedron_mesh.make_icosahedron();
    tetrahedron_mesh.make_tetrahedron();
    tetrahedron_mesh.compute_normals();
    octahedron_mesh.make_octahedron();
}

void TriangleScene::build_simulation()
{
    // The noise table comes first because the terrain heights read it. With a table of zeros every
    // height would be -0.01 and the tree loop in build_mountains would not end.
    fill_noise_table(noise_table, scene_rng());
    build_mountains();
    place_strands();
}

// Ink strands.

void TriangleScene::place_strands()
{
    // The first eight strands take three draws and the others two. The eight fall at 0.01 to 0.02
    // and start within 1.5 of the middle; the rest are slow, thin and spread over twice that
    // width. All start just above y = 1, the top edge at zoom 1.
    for (int i = 0; i < triangle_num_strands; ++i) {
        Strand& s = strands[i];
        s.points.clear();
        float r1 = random_unit();
        float r2 = random_unit();
        s.y = 1 + 0.02f * r1;
        if (i < 8) {
            float r3 = random_unit();
            s.x = 1.5f * (2 * r2 - 1);
            s.speed = 0.02f * (r3 + 0.5f * (1 - r3));
        } else {
            s.x = 3 * (2 * r2 - 1);
            s.speed = 0.005f;
        }
    }
}

void TriangleScene::advance_strand(int i)
{
    // The old head joins the trail before it moves, so the trail stays oldest first and the head
    // is not in it yet.
    Strand& s = strands[i];
    s.add_point();
    const float extra = i == 0 ? 0.002f : 0.0f;
    // For speed 0.005 the step is 0.0015 down minus 0.002 times the noise, so noise above 0.75
    // lifts the strand a little. The x step below reads the y just changed; swapping the two lines
    // gives other paths.
    s.y = s.y - ((s.speed + 0.01f) * 0.1f - 0.002f * noise_lookup(noise_table, 16 * s.x, 16 * s.y) + extra);
    s.x = s.x + 0.2f * (s.speed + 0.01f) * noise_lookup(noise_table, 20 * s.x, 20 * s.y);
}

void TriangleScene::update()
{
    // The step is fixed per call and not scaled by elapsed time, so the speed of the fall follows
    // the rate of update calls.
    for (int i = 0; i < triangle_num_strands; ++i)
        advance_strand(i);
}

void TriangleScene::fill_ink_strip(const Strand& strand)
{
    // One strand at a time occupies the shared arrays, so each strip must be drawn before the next
    // fill. A full trail of 1024 gives 342 points plus the head, well under the limits; an empty
    // one gives just the head, and a strip of one vertex draws nothing.
    ink_vertex_count = ink_index_count = 0;
    auto append = [this](float x, float y, float weight) {
        demo_assert(ink_vertex_count < ink_max_vertices);
        demo_assert(ink_index_count < ink_max_indices);
        ink_vertices[ink_vertex_count] = {x, y, 0};
        ink_weights[ink_vertex_count] = {weight, 1};
        ink_indices[ink_index_count++] = ink_vertex_count;
        ++ink_vertex_count;
    };
    const int n = (int)strand.points.size();
    for (int p = 0, k = 0; p < n; p += 3, ++k)
        append(strand.points[p].x, strand.points[p].y, ink_weight(n, k));
    append(strand.x, strand.y, 1);
}

void TriangleScene::draw_strands()
{
    // Needs the ink shader in use, attributes 0 and 1 pointing at the ink arrays, and no element
    // buffer bound, since ink_indices is passed as a memory address. The radius grows with the
    // zoom that draw_sample_ink stored: speed 0.015 at zoom 10 gives 0.15.
    for (const Strand& s : strands) {
        fill_ink_strip(s);
        const float radius = (float)(s.speed * zoom);
        lines_ink_shader.set_float2("radii", radius, radius);
        glDrawRangeElements(GL_LINE_STRIP, 0, ink_vertex_count - 1, ink_index_count, GL_UNSIGNED_SHORT,
                            ink_indices);
    }
    CHECK_GL_ERROR();
}

void TriangleScene::draw_sample_ink(float t)
{
    const float r1 = random_unit();
    const float r2 = random_unit();
    const SampleJitter jitter = sample_jitter(r1, r2, window_width, window_height);
    // There is no perspective in this part, so the jitter is a plain shift.
    const Mat4 projection = Mat4::translation(jitter.jx, jitter.jy, 0);
    const InkView view = ink_view(t);
    zoom = view.zoom;
    const Mat4 v = ink_view_matrix(view);

    begin_sample_pass(1, window_width, window_height);

    forrest3_shader.set_float3("colour", 1, 1, 1);
    forrest3_shader.set_float("fog", 0);
    forrest3_shader.set_float("flash", 1);
    forrest3_shader.set_float2("jitter", jitter.jx, jitter.jy);
    forrest3_shader.set_float("time", t);
    forrest3_shader.set_mat4("projection", 1, false, projection.data());
    const Mat4 ink_projection = Mat4::scale(0.5f, 1, 1) * projection;
    lines_ink_shader.set_mat4("projection", 1, false, ink_projection.data());

    // The tetrahedron face-on: a white triangle.
    forrest3_shader.use();
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    // Scaling x by height over width cancels the window's stretch, so the triangle keeps its
    // proportions.
    const Mat4 triangle = v * Mat4::scale(jitter.a, 1.6f, 1);
    forrest3_shader.set_mat4("modelview", 1, false, triangle.data());
    tetrahedron_mesh.draw(true);
    CHECK_GL_ERROR();

    blend_over_flat();
    lines_ink_shader.use();
    lines_ink_shader.set_float4("colour", 0, 0, 0, 1);
    const Mat4 strands_view = v * Mat4::scale(0.2f, 1, 1);
    lines_ink_shader.set_mat4("modelview", 1, false, strands_view.data());
    glDepthMask(GL_FALSE);
    // With a buffer still bound, GL would read the two array addresses as offsets into it. The
    // pointers are set once for all strands because each fill reuses the same arrays.
    unbind_vertex_buffers();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, ink_vertices);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, ink_weights);
    draw_strands();
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);

    glDisable(GL_BLEND);
    leave_for_accumulation();
}

// Terrain and flight.

float TriangleScene::mountain_height(float u, float v) const
{
    // Each octave doubles the frequency, from 16 up to 8192, and halves the weight, from 1/2 down
    // to 1/1024, so the weights sum to just under 1.
    float h = 0;
    for (int k = 0; k < mountain_octaves; ++k) {
        const float frequency = 16.0f * (float)(1 << k);
        h += noise_lookup(noise_table, frequency * u, frequency * v) / (float)(2 << k);
    }
    // m1 is 1 at u = 0.5 and falls to 0 at 0.2 to either side; m2 is 1 up to v = 0.5 and then
    // fades. Where both are 1 the height is exactly -0.01, a flat valley under the flight path
    // that stays below the strip at z = 0.
    const float m1 = 1 - smoothstep01(clamp01(std::fabs(u - 0.5f) * 5));
    const float m2 = 1 - smoothstep01(clamp01((v - 0.5f) * 1.5f));
    return h * (1 - m1 * m2) * 10 - 0.01f;
}

void TriangleScene::build_mountains()
{
    mountain_num_vertices = 0;
    mountain_num_indices = 0;
    for (int i = 0; i < mountain_grid; ++i) {
        for (int j = 0; j < mountain_grid; ++j) {
            demo_assert(mountain_num_vertices < mountains_max_vertices);
            const float u = (float)j / 128.0f, v = (float)i / 128.0f;
            mountain_vertices[mountain_num_vertices++] = {(u - 0.5f) * -600.0f, (v - 0.5f) * 600.0f + 120.0f,
                                                          mountain_height(u, v)};
        }
    }
    // One triangle strip per pair of neighbouring rows, alternating between them: 0, 128, 1, 129
    // and so on. 127 strips of 256 indices make 32512, and the largest vertex index, 16383, fits
    // in 16 bits.
    for (int r = 1; r < mountain_grid; ++r) {
        for (int c = 0; c < mountain_grid; ++c) {
            demo_assert(mountain_num_indices < mountains_max_indices);
            mountain_indices[mountain_num_indices++] = (uint16_t)(128 * (r - 1) + c);
            demo_assert(mountain_num_indices < mountains_max_indices);
            mountain_indices[mountain_num_indices++] = (uint16_t)(128 * r + c);
        }
    }

    // Rejection sampling: a spot is kept when its height exceeds 0.1 times a fresh draw. The
    // valley floor is below zero and gets no trees, a height of 0.05 passes about half the time,
    // and heights above 0.1 pass.
    Rng tree_rng(tree_seed);
    for (Vec3& tree : tree_positions) {
        float u, v, h, r;
        do {
            u = tree_rng.unit();
            v = tree_rng.unit();
            h = mountain_height(u, v);
            r = tree_rng.unit();
        } while (!(h > 0.1f * r));
        tree = {(u - 0.5f) * -600.0f, (v - 0.5f) * 600.0f + 120.0f, h};
    }
}

void TriangleScene::upload_mountains()
{
    create_static_buffers(mountain_vbo, mountain_ibo, mountain_vertices, mountain_num_vertices * sizeof(Vec3),
                          mountain_indices, mountain_num_indices * sizeof(uint16_t));
}

void TriangleScene::draw_mountains()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBindBuffer(GL_ARRAY_BUFFER, mountain_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mountain_ibo);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    glEnableVertexAttribArray(0);
    // Strip r touches vertices 128r to 128r + 255 and starts at byte 512r, which is 256 two-byte
    // indices per strip.
    for (int r = 0; r < mountain_grid - 1; ++r)
        glDrawRangeElements(GL_TRIANGLE_STRIP, 128 * r, 128 * r + 255, 256, GL_UNSIGNED_SHORT,
                            (const void*)(size_t(512) * r));
    glDisableVertexAttribArray(0);
    unbind_vertex_buffers();
    CHECK_GL_ERROR();
}

void TriangleScene::draw_sample_flight(float t)
{
    const float s = t - flight_start;
    const float r1 = random_unit();
    const float r2 = random_unit();
    const SampleJitter jitter = sample_jitter(r1, r2, window_width, window_height);
    const Mat4 projection = flight_projection(jitter);
    const Mat4 m = flight_modelview(noise_table, t);

    begin_sample_pass(1, window_width, window_height);

    forrest3_shader.set_float2("jitter", jitter.jx, jitter.jy);
    forrest3_shader.set_float("time", t);
    forrest3_shader.set_mat4("projection", 1, false, projection.data());
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    forrest3_shader.use();
    forrest3_shader.set_mat4("modelview", 1, false, m.data());
    forrest3_shader.set_float3("colour", 0, 0, 0);
    forrest3_shader.set_float("fog", 1);
    draw_mountains();

    // The bright strip along the valley floor.
    forrest3_shader.set_float3("colour", 1, 1, 1);
    forrest3_shader.set_float("fog", 1);
    // The flash fades out over the first 5 seconds of the flight.
    forrest3_shader.set_float("flash", 1 - smoothstep01(clamp01(0.2f * s)));
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    forrest3_shader.set_mat4("modelview", 1, false, m.data());
    grid_mesh.draw(true);

    // Two rows of glowing tetrahedra, 6 apart, every 5 units along the valley.
    bind_mesh_attributes(tetrahedron_mesh);
    forrest3_shader.set_float3("colour", 4, 4, 4);
    // The mesh stays bound for the whole loop and only the matrix changes. The rows run from y = 3
    // to y = 248.
    for (int k = 0; k < tetrahedra_per_row; ++k)
        for (float x : {-3.0f, 3.0f}) {
            const Mat4 object = m * Mat4::translation(x, 3 + 5 * (float)k, 0) * Mat4::scale(0.5f, 0.5f, 0.5f);
            forrest3_shader.set_mat4("modelview", 1, false, object.data());
            draw_mesh_triangles(tetrahedron_mesh);
        }
    release_mesh_attributes();
    CHECK_GL_ERROR();

    // Blending is switched off again two lines down, so what remains of this call for the clouds
    // is no depth test and no culling.
    blend_over_flat();
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);

    const Mat4 m_inv = inverse(m);
    cloud2_render_shader.set_mat4("modelview", 1, false, m.data());
    cloud2_render_shader.set_mat4("modelview_inv", 1, false, m_inv.data());
    // The same jittered edges as in flight_projection, so the clouds line up with the geometry of
    // this sample.
    cloud2_render_shader.set_float4("frustum", jitter.jx - 1, jitter.jx + 1, jitter.jy - jitter.a,
                                    jitter.jy + jitter.a);
    cloud2_render_shader.set_float("znear", flight_znear);
    cloud2_render_shader.set_float("time", s);
    if (t > clouds_from)
        draw_clouds();

    leave_for_accumulation();
}

// Cloud volume.

void TriangleScene::create_cloud_volumes()
{
    ::create_cloud_volumes(cloud_volume_tex, cloud_volume_back, cloud_volume_size, GL_REPEAT, GL_CLAMP_TO_BORDER);
}

void TriangleScene::generate_clouds(bool reversed_layers)
{
    // Reads the current volume and writes the back one, after which the two names trade places;
    // use the members, not fixed render_textures entries, to find the newest.
    generate_cloud_layers(cloud_framebuffer, cloud_volume_size, cloud2_gen_shader, noise3d_tex, nearest_sampler,
                          cloud_volume_tex, cloud_volume_back, reversed_layers);
}

void TriangleScene::draw_clouds()
{
    draw_cloud_pass(cloud2_render_shader, noise2d_tex, noise3d_tex, cloud_volume_tex);
}

// The frame.

void TriangleScene::render()
{
    // The clouds advance once per frame, ahead of the samples, so all samples of a frame see the
    // same volume.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (time > flight_start)
        generate_clouds();

    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    glClear(GL_COLOR_BUFFER_BIT);

    num_samples = triangle_num_samples(time);
    shutter = shutter_time;
    const Shader& accum = chain_shaders.mb_accum_shader;
    for (int i = 0; i < num_samples; ++i) {
        const TriangleSample sample = triangle_sample(time, i);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        // The accumulation step of the previous sample leaves blending on; the new sample must
        // overwrite, not add.
        glDisable(GL_BLEND);
        if (sample.flight)
            draw_sample_flight(sample.c);
        else
            draw_sample_ink(sample.c);

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
        accum.use();
        // Adding with GL_ONE, GL_ONE and a scale of 1/n turns the sum into an average, which is
        // why framebuffers[0] is cleared once before the loop and not inside it.
        accum.set_float("subtime", sample.subtime);
        accum.set_float("time", sample.c);
        accum.set_float("scale", sample.scale);
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        bind_texture(1, GL_TEXTURE_2D, noise2d_tex);
        bind_texture(0, GL_TEXTURE_2D, render_textures[6]);
        draw_quad();
    }
    CHECK_GL_ERROR();

    ChainSettings settings;
    const float k = triangle_addcolour2(time);
    settings.set_addcolour = true;
    settings.addcolour_name = "addcolour2";
    settings.addcolour[0] = settings.addcolour[1] = settings.addcolour[2] = k;
    bloom_and_composite(*this, *this, chain_shaders, settings);
}

static bool init_triangle_scene()
{
    triangle_scene = new TriangleScene();
    return true;
}

// Exists for its initialiser, which creates the scene before main. Static initialisers in other
// source files may run earlier and still find triangle_scene null.
static const bool triangle_scene_made = init_triangle_scene();
