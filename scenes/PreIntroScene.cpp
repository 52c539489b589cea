/*
 * Runs and draws a scene of tetrahedra with strands wrapped round them, over noise terrain with
 * tilted boxes. load makes the texture and shaders, start builds the geometry once, and from then
 * on update advances the simulation by one step while render draws it. After 50 s update lifts the
 * tetrahedra one after another, throws sparks from each and relaxes its strands against the new
 * pose. Drawing blends the current state with stored past frames, which render shifts once the
 * frame is done. The step counter and random generator belong to the file rather than the scene
 * object, so the order of random draws affects what is built and drawn later.
 */
#include "PreIntroScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Texture.h"
#include <cmath>

Scene* pre_intro_scene = nullptr;

namespace {

constexpr float two_pi = 6.28318530718f;

// Number of 10 ms updates run so far; never reset during the show.
double update_count = 0;

// The generator is made on the first call and then shared by the noise table, chains, sparks and
// per-sample jitter. Adding, removing or reordering a draw shifts the values that all later users
// get. Only the boxes have a generator of their own.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// Below this distance from the local y axis the radial terms have no direction.
constexpr float min_axis_distance = 1e-6f;

// Starting values for the nearest-face search. They must lie below any plane value a point can
// have, or a point inside would come back with face -1 and be left where it is.
constexpr float wrap_floor = -100000.0f;
constexpr float relax_floor = -10000.0f;
// An outside point moves 0.005 per sweep, so 600 sweeps cover 3 units, enough for strands that
// start 2 units from the axis.
constexpr int wrap_sweeps = 600;
constexpr int build_relax_passes = 50;
constexpr int num_boxes = 32;
// The index arithmetic, the u and v steps and the terrain draw call use the literals 64, 127, 128
// and 256 that follow from this size, so they have to change together with it.
constexpr int mountain_grid = 64;
constexpr int mountain_octaves = 10;

// The table is stored by component, four x values, then four y and four z, so face k takes entries
// k, 4 + k and 8 + k. Face 0 gives {0, -1, 0}.
Vec3 face_normal(int k)
{
    return {tetrahedron_face_planes[k], tetrahedron_face_planes[4 + k], tetrahedron_face_planes[8 + k]};
}

float cube(float x) { return x * x * x; }

} // namespace

// The normals have length 1 and point outwards, so dot(n, p) + offset is a signed distance,
// positive outside. At the local origin the distances are just the offsets, which makes faces 2
// and 3 the nearest at 0.111.
const float tetrahedron_face_planes[16] = {
    0.0f,       0.0f,      0.816496f,  -0.816496f, // normal x
    -1.0f,      0.333334f, 0.333333f,  0.333333f,  // normal y
    0.0f,       0.942809f, -0.471405f, -0.471405f, // normal z
    -0.666f,    -0.444f,   -0.111f,    -0.111f,    // offset
};

// Inside, the largest of the four non-positive distances belongs to the nearest face; on a tie the
// lower index wins, so the origin gives face 2 with value -0.111. A point exactly on a plane
// counts as inside with value 0. Outside any one plane, face is -1 and value is whatever the other
// planes left there, so callers must test inside first.
FaceScan nearest_tetrahedron_face(Vec3 p, float floor)
{
    FaceScan scan = {true, -1, floor};
    for (int k = 0; k < 4; ++k) {
        float v = dot(face_normal(k), p) + tetrahedron_face_planes[12 + k];
        if (v > 0) {
            scan.inside = false;
        } else if (v > scan.value) {
            scan.value = v;
            scan.face = k;
        }
    }
    if (!scan.inside)
        scan.face = -1;
    return scan;
}

// One shrinking step in local coordinates. An inside point keeps a tenth of its depth, so a value
// of -0.01 becomes about -0.001 and repeated sweeps approach the surface from within. A point
// above or below the solid reaches the axis and then hovers within 0.005 of it, because the step
// has a fixed length.
Vec3 wrap_chain_point(Vec3 p)
{
    FaceScan scan = nearest_tetrahedron_face(p, wrap_floor);
    if (!scan.inside) {
        // Contract towards the local y axis.
        float r = std::sqrt(p.x * p.x + p.z * p.z);
        // Dividing by a radius near zero would give a huge or undefined direction, so points on
        // the axis stay put.
        if (r > min_axis_distance) {
            p.x -= 0.005f * p.x / r;
            p.z -= 0.005f * p.z / r;
        }
    } else if (scan.face >= 0) {
        // Nine tenths of the way out through the nearest face.
        p = p + (-0.9f * scan.value) * face_normal(scan.face);
    }
    return p;
}

// Used on points already found inside, with value zero or negative, so s is an outward distance.
// Besides nine tenths of the depth, the point gets a fixed 0.005 away from the y axis whatever its
// depth, which can carry a shallow point through the face. Height changes only through the face
// normal.
Vec3 push_out_chain_point(Vec3 p, int face, float value)
{
    Vec3 n = face_normal(face);
    float s = -0.9f * value;
    float r = std::sqrt(p.x * p.x + p.z * p.z);
    float rx = 0, rz = 0;
    if (r > min_axis_distance) {
        rx = 0.005f * p.x / r;
        rz = 0.005f * p.z / r;
    }
    return {p.x + rx + s * n.x, p.y + s * n.y, p.z + rz + s * n.z};
}


// Each parameter is held at its end values outside its own time range, so the pieces join without
// a jump. The pan tx goes from 17.6 at 10 s to 1.6 at about 57.6 s, where 0.021 * (t - 10) reaches
// 1.
PreIntroCamera pre_intro_camera(float t)
{
    PreIntroCamera c;
    float pan = 0.021f * (t - 10);
    if (t <= 10)
        c.tx = 17.6f;
    else if (pan < 1)
        c.tx = 16 - 16 * smoothstep01(pan) + 1.6f;
    else
        c.tx = 1.6f;

    c.a = 0.2f;
    // The test keeps the base of pow positive; a negative base with the exponent 2.2 would give
    // NaN. At t = 100 the term is 0.225 to the power 2.2, about 0.038, so a has gone from 0.2 to
    // about 0.162.
    if (t > 50)
        c.a = std::fmax(0.2f - std::pow(0.0045f * (t - 50), 2.2f), -0.7f);

    c.b = 0.008f * t - 0.1f;

    // This tilt runs from 70 to 80 s, and the turn e below from 71 to 76 s, so the two overlap.
    float tilt = 0.1f * (t - 70);
    if (t <= 70)
        c.d = 0;
    else if (tilt < 1)
        c.d = -0.3f * smoothstep01(tilt);
    else
        c.d = -0.3f;

    c.e = -0.1f * smoothstep01(clamp01(0.2f * (t - 71)));
    return c;
}

// The factors apply from right to left: b and a turn the world about its origin, the translation
// moves it in front of the camera, and d and e then turn the view about the eye. Swapping factors
// across the translation would swing the scene sideways.
Mat4 pre_intro_view_matrix(float t)
{
    PreIntroCamera c = pre_intro_camera(t);
    return Mat4::rotation_y(c.e) * Mat4::rotation_x(c.d) * Mat4::translation(c.tx, -1.5f, -3.5f) *
           Mat4::rotation_x(c.a) * Mat4::rotation_y(c.b);
}

// Rises from 0 at 10 s to 1 at 21 s and is held outside that range.
float pre_intro_background_fade(float t)
{
    return smoothstep01(clamp01((t - 10) / 11));
}

// m stays within 0 to 1, so k only wavers between 0.4 and 0.6 and the colour never reaches either
// end. With the fade at 1 and k = 0.5 the mix is {0, 0.0075, 0.011}, and times 2.04 it is about
// {0, 0.0153, 0.0224}.
Vec3 pre_intro_background_colour(float t)
{
    float fade = pre_intro_background_fade(t);
    float m = 0.5f + 0.5f * std::sin(0.14f * t) * std::cos(t);
    float k = 0.6f * m + 0.4f * (1 - m);
    Vec3 dim = {0, 0.005f, 0.002f};
    Vec3 bright = {0, 0.01f, 0.02f};
    return fade * 1.2f * 1.7f * ((1 - k) * dim + k * bright);
}

// Opposite edges move by the same amount, so the jitter shifts the image without scaling it. The
// rectangle is 2 units wide, a pixel is 2 / window_width, and a draw of 1 therefore shifts by one
// and a half pixels; the same holds vertically. Both window sizes must be non-zero.
PreIntroFrustum pre_intro_frustum(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    float aspect = (float)window_height / (float)window_width;
    float jx = 3 * r1 / (float)window_width;
    float jy = 3 * r2 * aspect / (float)window_height;
    return {jx - 1, jx + 1, jy - aspect, jy + aspect};
}

Mat4 pre_intro_projection(const PreIntroFrustum& f)
{
    return Mat4::frustum(f.left, f.right, f.bottom, f.top, pre_intro_znear, pre_intro_zfar);
}

// Resets the file's state only. A scene that is already built keeps its chains, sparks and
// matrices.
void reset_pre_intro_file_state()
{
    scene_rng() = scene_rng_state.make();
    update_count = 0;
}

double pre_intro_update_count() { return update_count; }

// Construction and lifecycle.

PreIntroScene::PreIntroScene()
    : num_particles(0), mountain_num_vertices(0), mountain_num_indices(0), mountain_vbo(0), mountain_ibo(0),
      line_vertex_count(0), line_index_count(0), glass2_shader{0, false}, lines_chain_shader{0, false},
      preintro_bg_shader{0, false}, mountains_shader{0, false}, creature_shader{0, false},
      tetrahedron_mesh(8, 8), cube_mesh(256, 256), cubes_mesh(8192, 8192), background_pass(false),
      num_samples(0), shutter(1.0f / 35.0f), sample_time(0), sample_fraction(0), background_fade(0),
      background_colour{0, 0, 0}, tet_texture(0), creature_ibo(0)
{
    for (Spark& s : sparks)
        s = Spark{};
    for (Creature& c : creatures)
        c = Creature{};
    for (Vec3& c : creature_corners)
        c = {0, 0, 0};
    for (auto& row : noise_table)
        for (float& v : row)
            v = 0;
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        tetrahedra_pos[i] = {0, 0, 0};
        tetrahedra_mats[i] = Mat4::identity();
        tetrahedra_mats_inv[i] = Mat4::identity();
        tetrahedra_falling[i] = false;
    }
}

PreIntroScene::~PreIntroScene() { unload(); }

void PreIntroScene::load()
{
    tet_texture = load_texture("images/tet.png", true);
    init_shaders();
}

// build_scene sets started, so further calls leave the running simulation alone.
void PreIntroScene::start()
{
    if (!started)
        build_scene();
}

void PreIntroScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    if (mountain_ibo)
        glDeleteBuffers(1, &mountain_ibo);
    if (mountain_vbo)
        glDeleteBuffers(1, &mountain_vbo);
    if (creature_ibo)
        glDeleteBuffers(1, &creature_ibo);
    if (tet_texture)
        glDeleteTextures(1, &tet_texture);
    // With the names back at 0, a second call, such as the one from the destructor, deletes
    // nothing twice.
    mountain_ibo = mountain_vbo = creature_ibo = tet_texture = 0;
    release_targets();
}

// The sampler units set here have to match the bind_texture calls in the draw methods: for the
// glass, the 3D noise on unit 0 and tet_texture on unit 1.
void PreIntroScene::init_shaders()
{
    creature_shader.load("shaders/creature_v.glsl", nullptr, "shaders/creature_f.glsl");

    glass2_shader.load("shaders/glass2_v.glsl", nullptr, "shaders/glass2_f.glsl");
    glass2_shader.set_int("tex0", 0);
    glass2_shader.set_int("tex1", 1);

    chain_shaders.load(*this, true);

    lines_chain_shader.load("shaders/lines_chain_v.glsl", "shaders/lines_chain_g.glsl",
                            "shaders/lines_chain_f.glsl");

    preintro_bg_shader.load("shaders/generic_v.glsl", nullptr, "shaders/preintro_bg_f.glsl");
    preintro_bg_shader.set_int("tex0", 0);

    mountains_shader.load("shaders/mountains_v.glsl", nullptr, "shaders/mountains_f.glsl");
    mountains_shader.set_int("tex0", 0);
    CHECK_GL_ERROR();
}

// The uploads come last because they copy the vertex and index arrays that build_simulation fills.
void PreIntroScene::build_scene()
{
    started = true;
    create_textures_noise3d_depth(*this, *this, 16);
    create_framebuffers_dof_depth(*this, *this);
    build_simulation();
    upload_mountains();
    upload_creatures();
}

// The order matters. The cube must exist before the boxes copy it, and the noise table must be
// filled before build_chains and build_mountains look values up in it.
void PreIntroScene::build_simulation()
{
    cube_mesh.make_face_centred_cube();
    tetrahedron_mesh.make_regular_tetrahedron();
    tetrahedron_mesh.transform(Mat4::diagonal(0.999f, 0.999f, 0.999f, 1));
    tetrahedron_mesh.compute_normals();
    build_boxes();
    fill_noise_table(noise_table, scene_rng());
    build_chains();
    // Every history slot starts as a copy of the finished chains. draw_chains indexes the oldest
    // slot with the current point numbers, so an empty slot would be read out of range on the
    // first frame.
    for (int k = 0; k < pre_intro_history_length; ++k)
        for (int c = 0; c < pre_intro_num_chains; ++c)
            chain_history[k][c] = chains[c];
    build_mountains();
    init_creatures();
}

// Tetrahedra, chains and sparks.

Vec3 PreIntroScene::to_local(int t, Vec3 p) const { return tetrahedra_mats_inv[t].transform_point(p); }

Vec3 PreIntroScene::to_world(int t, Vec3 p) const { return tetrahedra_mats[t].transform_point(p); }

void PreIntroScene::build_chains()
{
    // The call still advances the generator, so dropping it would change every tetrahedron
    // position and chain angle after it.
    random_unit(); // discarded

    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        // x falls within 3.5 and y within 1.5 of zero, while z steps back by 1.2 each time: -1.3,
        // -2.5, -3.7, -4.9.
        float x = (random_unit() - 0.5f) * 7;
        float y = (random_unit() - 0.5f) * 3;
        float z = -1.3f - 1.2f * i;
        tetrahedra_pos[i] = {x, y, z};
        tetrahedra_mats[i] = Mat4::translation(x, y, z);
        tetrahedra_mats_inv[i] = inverse(tetrahedra_mats[i]);
        tetrahedra_falling[i] = false;
    }

    for (int c = 0; c < pre_intro_num_chains; ++c) {
        Chain& chain = chains[c];
        // Chains are dealt out in consecutive blocks, so the chain count must not exceed the
        // tetrahedra times the chains on each.
        int t = c / pre_intro_chains_per_tetrahedron;
        chain.tetrahedron = t;
        // Points start 10/64 = 0.15625 apart, so this rest length is 0.3 of the first spacing and
        // relaxing draws the strands together.
        chain.segment_length = 0.046875f;
        float a = two_pi * random_unit();
        float x0 = tetrahedra_pos[t].x + 2 * std::cos(a);
        float z0 = tetrahedra_pos[t].z + 2 * std::sin(a);
        chain.points.clear();
        for (int k = 0; k < pre_intro_chain_points; ++k) {
            // The strand is a vertical line that starts at y = -4 and climbs 0.15625 per point.
            float f = k / 64.0f;
            chain.points.push_back({x0, f * 6 + (1 - f) * -4, z0});
        }
    }

    // Shrink the strands onto the tetrahedra.
    for (int sweep = 0; sweep < wrap_sweeps; ++sweep)
        for (Chain& chain : chains)
            for (Vec3& p : chain.points)
                p = to_world(chain.tetrahedron, wrap_chain_point(to_local(chain.tetrahedron, p)));

    for (int pass = 0; pass < build_relax_passes; ++pass)
        relax_chains(-1);
}

// A negative a relaxes every chain; otherwise only those of tetrahedron a. Lengths are corrected
// first and the push out of the solid comes last, so that sway, sag and length correction cannot
// leave a point deep inside. Points change in place, and each segment sees its neighbour's
// correction from the same pass.
void PreIntroScene::relax_chains(int a)
{
    for (int c = 0; c < pre_intro_num_chains; ++c) {
        Chain& chain = chains[c];
        if (a >= 0 && chain.tetrahedron != a)
            continue;
        std::vector<Vec3>& p = chain.points;
        const float rest = chain.segment_length;

        // Each end of a segment moves 5 % of its length error.
        if (p.size() >= 2) {
            for (size_t j = 1; j < p.size(); ++j) {
                Vec3 d = p[j] - p[j - 1];
                float len = length(d);
                // The first test avoids dividing by a length near zero; the second leaves segments
                // alone that are within 0.001 of their rest length.
                if (std::fabs(len) > 0.001f && std::fabs(rest - len) > 0.001f) {
                    // A segment of 0.15625 is 0.109375 too long, so u is about 0.0055 long and
                    // points from p[j] to p[j - 1]. Both ends move inwards by that much, leaving
                    // about 0.1453.
                    Vec3 u = {d.x * (rest - len) / len * 0.5f * 0.1f, d.y * (rest - len) / len * 0.5f * 0.1f,
                              d.z * (rest - len) / len * 0.5f * 0.1f};
                    p[j - 1] = p[j - 1] - u;
                    p[j] = p[j] + u;
                }
            }
        }

        // Sway, sag, and out of the tetrahedron.
        const int t = chain.tetrahedron;
        // The lookup depends on the chain number alone, so all points of a strand sink equally and
        // by the same amount on every call. A noise value of 0 gives 0.004.
        const float sag = 0.002f * (noise_lookup(noise_table, 0, (float)c) + 2);
        for (size_t j = 0; j < p.size(); ++j) {
            // Neighbouring points are only 0.1 apart in the noise, so a strand bends smoothly,
            // while the 0.5 per chain keeps strands from swaying in step. The z lookup moves
            // through the noise twice as fast as the x lookup.
            float l = 0.1f * j + 0.5f * c;
            p[j].x -= 0.001f * noise_lookup(noise_table, (float)(0.01 * update_count), l);
            p[j].z -= 0.001f * noise_lookup(noise_table, (float)(0.02 * update_count), l);
            p[j].y -= sag;
            Vec3 local = to_local(t, p[j]);
            FaceScan scan = nearest_tetrahedron_face(local, relax_floor);
            if (scan.inside && scan.face >= 0)
                p[j] = to_world(t, push_out_chain_point(local, scan.face, scan.value));
        }
    }
}

// Copies from the oldest slot downwards, since going upwards would overwrite slots before they are
// copied. It runs once per rendered frame, not per update, so during the next frame the last slot
// is pre_intro_history_length frames old and prev_pos is one frame old.
void PreIntroScene::shift_chain_history()
{
    for (int k = pre_intro_history_length - 2; k >= 0; --k)
        for (int c = 0; c < pre_intro_num_chains; ++c)
            chain_history[k + 1][c] = chain_history[k][c];
    for (int c = 0; c < pre_intro_num_chains; ++c)
        chain_history[0][c] = chains[c];
    for (int i = 0; i < num_particles; ++i)
        for (int k = 0; k < 3; ++k)
            sparks[i].prev_pos[k] = sparks[i].pos[k];
}

void PreIntroScene::rise(int i, float d)
{
    float drop = std::pow(0.0015f * d, 2.5f);
    float alpha = (i - 2) * cube(0.00075f * d);
    float beta = i * cube(0.00074f * d);
    const Vec3& p = tetrahedra_pos[i];
    tetrahedra_mats[i] = Mat4::translation(p.x, p.y + drop, p.z) * Mat4::rotation_x(beta) * Mat4::rotation_z(alpha);
    tetrahedra_mats_inv[i] = inverse(tetrahedra_mats[i]);
}

// Appends sparks and never removes any, so it must run just once per tetrahedron; update sees to
// that with tetrahedra_falling.
void PreIntroScene::throw_sparks(int i)
{
    for (int j = 0; j < pre_intro_num_chains; ++j) {
        if (chains[j].tetrahedron != i)
            continue;
        for (int k = 0; k < pre_intro_sparks_per_chain; ++k) {
            demo_assert(num_particles < max_particles);
            Spark& s = sparks[num_particles];
            ++num_particles;
            s.tetrahedron = i;
            s.pos[0] = tetrahedra_pos[i].x;
            // The power crowds the heights towards the top of the range -4 to 4: a draw of 0.5
            // gives about 0.81 and so y of about 2.5. This is a world height and does not include
            // the tetrahedron's own y.
            s.pos[1] = (std::pow((double)random_unit(), 0.3) - 0.5) * 8;
            s.pos[2] = tetrahedra_pos[i].z;
            // Without this the first frame would blend from a stale position and streak across the
            // scene.
            for (int n = 0; n < 3; ++n)
                s.prev_pos[n] = s.pos[n];
            float a = two_pi * random_unit();
            s.vel[0] = 0.001 * std::cos(a);
            s.vel[1] = 0;
            s.vel[2] = 0.001 * std::sin(a);
            double r = random_unit();
            // Lies between 0.4 and 1.
            s.drag = r + 0.4 * (1 - r);
        }
    }
}

void PreIntroScene::move_sparks()
{
    for (int i = 0; i < num_particles; ++i) {
        Spark& s = sparks[i];
        for (int n = 0; n < 3; ++n)
            s.pos[n] += s.vel[n];
        // A larger drag value means less slowing: 1 keeps 0.999 of the sideways speed per update,
        // 0.4 only about 0.879.
        double k = (s.drag + 0.8 * (1 - s.drag)) * 0.999;
        s.vel[0] *= k;
        s.vel[2] *= k;
        s.vel[1] += 0.00001 * s.drag; // the climb is not damped

        // Onto the surface of the tetrahedron when inside it.
        Vec3 local = to_local(s.tetrahedron, {(float)s.pos[0], (float)s.pos[1], (float)s.pos[2]});
        FaceScan scan = nearest_tetrahedron_face(local, relax_floor);
        // scan.value is negative inside, so subtracting it moves the spark outwards by its full
        // depth; the velocity is left unchanged.
        if (scan.inside && scan.face >= 0)
            local = local - scan.value * face_normal(scan.face);
        Vec3 world = to_world(s.tetrahedron, local);
        s.pos[0] = world.x;
        s.pos[1] = world.y;
        s.pos[2] = world.z;
    }
}

// Release comes after 5000, 5500, 6000 and 6500 updates of 10 ms, that is at 50, 55, 60 and 65 s.
// The first step after the threshold has d = 1. A tetrahedron is posed before its strands relax
// and before the sparks move, so both collide with the new position. Strands of an unreleased
// tetrahedron stay at rest.
void PreIntroScene::update()
{
    const double c = update_count;
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        const float threshold = (50 + 5 * i) * 100.0f;
        if ((float)c <= threshold)
            continue;
        rise(i, (float)(c - threshold));
        if (!tetrahedra_falling[i]) {
            tetrahedra_falling[i] = true;
            throw_sparks(i);
        }
        relax_chains(i);
    }
    move_sparks();
    update_count = c + 1;
}

// Terrain, boxes and creatures.

void PreIntroScene::build_boxes()
{
    // A separate generator with fixed starting values gives the same boxes on every run and leaves
    // the scene's own random sequence untouched.
    Rng cube_rng(0x31891bce0da828a1ULL, 0xd7fdef7c63d2587aULL, 0x82557dd96914a1bbULL);
    for (int i = 0; i < num_boxes; ++i) {
        float r1 = cube_rng.unit();
        float r2 = cube_rng.unit();
        float r3 = cube_rng.unit();
        float r4 = cube_rng.unit();
        // Width factors lie between 0.1 and 0.2, tilts within 0.2 radians, heights between -20 and
        // -120, and x within 32 of the middle.
        float s = 0.2f - 0.1f * r1;
        float a = -0.2f * (1 - r2) + 0.2f * r2;
        float y = -20 - 100 * r3;
        float x = 64 * r4 - 32;
        cubes_mesh.append(cube_mesh, Mat4::translation(x, y, 0) * Mat4::rotation_z(a) * Mat4::scale(s, 100, 0.2f));
    }
    // Splitting comes before the normals so that faces meeting at a corner can each have their own
    // normal.
    cubes_mesh.unshare_vertices();
    cubes_mesh.compute_normals();
}

// Each octave halves the weight and doubles the frequency, from 4 at 16 up to 10 octaves. The
// weights add up to just under 8, which bounds the relief if the noise stays within -1 to 1.
float PreIntroScene::mountain_height(float u, float v) const
{
    float h = 0;
    float weight = 4, frequency = 16;
    for (int k = 0; k < mountain_octaves; ++k) {
        h += weight * noise_lookup(noise_table, frequency * u, frequency * v);
        weight *= 0.5f;
        frequency *= 2;
    }
    return h - 5;
}

// Fills 64 * 64 = 4096 vertices, few enough for 16-bit indices. Since u stops at 63/64, x runs
// from -150 to 145.3 and not to 150.
void PreIntroScene::build_mountains()
{
    mountain_num_vertices = 0;
    mountain_num_indices = 0;
    for (int i = 0; i < mountain_grid; ++i) {
        for (int j = 0; j < mountain_grid; ++j) {
            demo_assert(mountain_num_vertices < mountains_max_vertices);
            float u = j / 64.0f, v = i / 64.0f;
            mountain_vertices[mountain_num_vertices++] = {(u - 0.5f) * 2 * 150, mountain_height(u, v),
                                                          (v - 0.5f) * 2 * 150};
        }
    }
    for (int r = 1; r < mountain_grid; ++r) {
        for (int j = 0; j < mountain_grid; ++j) {
            demo_assert(mountain_num_indices < mountains_max_indices);
            // Each pair of rows makes one strip of 128 indices, starting 0, 64, 1, 65 for the
            // first. Strips are not linked to each other, so each needs its own draw call.
            mountain_indices[mountain_num_indices++] = (uint16_t)(64 * (r - 1) + j);
            demo_assert(mountain_num_indices < mountains_max_indices);
            mountain_indices[mountain_num_indices++] = (uint16_t)(64 * r + j);
        }
    }
}

void PreIntroScene::upload_mountains()
{
    create_static_buffers(mountain_vbo, mountain_ibo, mountain_vertices, mountain_num_vertices * sizeof(Vec3),
                          mountain_indices, mountain_num_indices * sizeof(uint16_t));
}

// Each quad is split into triangles 0, 2, 1 and 1, 2, 3. The coordinates must match the corner
// order in update_creatures: the second one is 0 at the tail and 1 at the head.
void PreIntroScene::init_creatures()
{
    for (int i = 0; i < pre_intro_num_creatures; ++i) {
        uint32_t* idx = creature_indices + 6 * i;
        const uint32_t b = 4 * i;
        idx[0] = b;
        idx[1] = b + 2;
        idx[2] = b + 1;
        idx[3] = b + 1;
        idx[4] = b + 2;
        idx[5] = b + 3;
        creature_coords[b + 0] = {0, 0};
        creature_coords[b + 1] = {1, 0};
        creature_coords[b + 2] = {0, 1};
        creature_coords[b + 3] = {1, 1};
        creatures[i] = {false, 0.0f, 1.0f, {-16, 0, 0}, {0, 0}, {0, 0}, 1.0f, 1.0f};
    }
}

void PreIntroScene::upload_creatures()
{
    glGenBuffers(1, &creature_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, creature_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(creature_indices), creature_indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

// Each path is a small circle with a steady drift in x and a wobble whose phase depends on i,
// which separates creatures with equal settings. For i = 0 and e = 0 the offset from the origin is
// (-0.85, 0.02). A stopped creature keeps its last corners.
void PreIntroScene::update_creatures(float t)
{
    auto path = [](const Creature& c, int i, float e) {
        return Vec2{c.origin.x + (0.15f * std::cos(e) - 1 + 0.1f * e),
                    c.origin.y + (0.15f * std::sin(e) + 0.02f * std::cos(124.5f * i + 2 * e))};
    };
    for (int i = 0; i < pre_intro_num_creatures; ++i) {
        Creature& c = creatures[i];
        if (c.stopped)
            continue;
        float e = t * c.speed + c.phase;
        c.position = path(c, i, e);
        // The heading is the direction between two points just ahead and just behind on the path.
        // If they coincide, it falls back to +x instead of dividing by zero.
        Vec2 ahead = path(c, i, e + 0.001f), behind = path(c, i, e - 0.001f);
        float dx = ahead.x - behind.x, dy = ahead.y - behind.y;
        float len = std::sqrt(dx * dx + dy * dy);
        c.heading = len > 0 ? Vec2{dx / len, dy / len} : Vec2{1, 0};
        Vec2 d = c.heading, n = {-d.y, d.x};
        float l = c.half_length, w = c.half_width;
        Vec3* corner = creature_corners + 4 * i;
        corner[0] = {c.position.x - l * d.x + w * n.x, c.position.y - l * d.y + w * n.y, c.origin.z};
        corner[1] = {c.position.x - l * d.x - w * n.x, c.position.y - l * d.y - w * n.y, c.origin.z};
        corner[2] = {c.position.x + l * d.x + w * n.x, c.position.y + l * d.y + w * n.y, c.origin.z};
        corner[3] = {c.position.x + l * d.x - w * n.x, c.position.y + l * d.y - w * n.y, c.origin.z};
    }
}

// The frame.

void PreIntroScene::set_background_pass(bool background)
{
    background_pass = background;
    // The background layer draws no geometry, so one sample is enough; the main layer averages
    // several for motion blur.
    num_samples = background ? 1 : 7;
    shutter = 1.0f / 35.0f;
}

void PreIntroScene::sample_drawn(int i, int n)
{
    // Set only after the sample is drawn: each sample reads the fraction of the one before.
    sample_fraction = (float)i / (float)n;
}

void PreIntroScene::render()
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ChainSettings settings;
    settings.narrow_blur = 0.2f;
    render_two_layer(*this, *this, chain_shaders, *this, settings);
    // This must follow the drawing. Shifting first would make prev_pos equal to pos and take the
    // blur out of the sparks.
    shift_chain_history();
}

// The colour fields are set first because draw_terrain_and_boxes reads them. The two jitter draws
// happen in the background pass as well, so the pass advances the generator even though it returns
// early.
void PreIntroScene::draw_sample(float t)
{
    background_fade = pre_intro_background_fade(t);
    background_colour = pre_intro_background_colour(t);
    sample_time = t;

    float r1 = random_unit();
    float r2 = random_unit();
    const PreIntroFrustum frustum = pre_intro_frustum(r1, r2, window_width, window_height);
    const Mat4 projection = pre_intro_projection(frustum);
    const Mat4 view = pre_intro_view_matrix(t);

    begin_sample_pass(2, window_width, window_height);

    glass2_shader.set_mat4("projection", 1, false, projection.data());
    lines_chain_shader.set_mat4("projection", 1, false, projection.data());
    mountains_shader.set_mat4("projection", 1, false, projection.data());

    glUseProgram(0);
    unbind_vertex_buffers();
    glDisable(GL_BLEND);
    // The backdrop writes no depth, so it cannot hide anything drawn after it.
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    CHECK_GL_ERROR();

    if (background_pass) {
        // This scene's background layer stays empty.
        glDepthMask(GL_TRUE);
        unbind_vertex_buffers();
        return;
    }

    // Backdrop.
    preintro_bg_shader.use();
    preintro_bg_shader.set_mat4("modelview", 1, false, view.data());
    preintro_bg_shader.set_float4("frustum", frustum.left, frustum.right, frustum.bottom, frustum.top);
    preintro_bg_shader.set_float("znear", pre_intro_znear);
    preintro_bg_shader.set_float3("colour", background_colour.x, background_colour.y, background_colour.z);
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    draw_quad();
    CHECK_GL_ERROR();

    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    draw_glass(view, frustum);
    draw_terrain_and_boxes(view);
    draw_lines(view);

    creature_shader.use();
    creature_shader.set_mat4("modelview", 1, false, view.data());
    creature_shader.set_mat4("projection", 1, false, projection.data());
    draw_creatures(t);

    // draw_lines leaves depth writes off, so the creatures are depth-tested but not written.
    // Writes go back on here, since a depth clear also obeys the mask.
    glDepthMask(GL_TRUE);
    unbind_vertex_buffers();
    CHECK_GL_ERROR();
}

void PreIntroScene::draw_glass(const Mat4& view, const PreIntroFrustum& frustum)
{
    const Mat4 view_inv = inverse(view);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glass2_shader.use();
    glass2_shader.set_int("background", background_pass ? 1 : 0);
    glass2_shader.set_float("rayjitter", random_unit());
    glass2_shader.set_mat4("modelview", 1, false, view.data());
    glass2_shader.set_mat4("modelview_inv", 1, false, view_inv.data());
    glass2_shader.set_float4("frustum", frustum.left, frustum.right, frustum.bottom, frustum.top);
    glass2_shader.set_float("znear", pre_intro_znear);
    bind_texture(1, GL_TEXTURE_2D, tet_texture);
    bind_texture(0, GL_TEXTURE_3D, noise3d_tex);

    tetrahedron_mesh.bind();
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    // The normals follow all the positions in the same buffer, hence the offset of vcount vectors.
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, (const void*)(size_t(tetrahedron_mesh.vcount) * sizeof(Vec3)));

    static const char* const mat_names[pre_intro_num_tetrahedra] = {
        "tetrahedra_mats[0]", "tetrahedra_mats[1]", "tetrahedra_mats[2]", "tetrahedra_mats[3]"};
    static const char* const inv_names[pre_intro_num_tetrahedra] = {
        "tetrahedra_mats_inv[0]", "tetrahedra_mats_inv[1]", "tetrahedra_mats_inv[2]", "tetrahedra_mats_inv[3]"};
    // The shader gets the matrices of all the tetrahedra before any is drawn; "object" then picks
    // the pose of the one being rasterised.
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        glass2_shader.set_mat4(mat_names[i], 1, false, tetrahedra_mats[i].data());
        glass2_shader.set_mat4(inv_names[i], 1, false, tetrahedra_mats_inv[i].data());
    }
    for (int i = 0; i < pre_intro_num_tetrahedra; ++i) {
        glass2_shader.set_mat4("object", 1, false, tetrahedra_mats[i].data());
        glDrawRangeElements(GL_TRIANGLES, 0, tetrahedron_mesh.vcount - 1, GLsizei(tetrahedron_mesh.tcount * 3),
                            GL_UNSIGNED_INT, (const void*)0);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    unbind_vertex_buffers();
    CHECK_GL_ERROR();
}

void PreIntroScene::draw_terrain_and_boxes(const Mat4& view)
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    mountains_shader.use();
    mountains_shader.set_mat4("modelview", 1, false, view.data());
    mountains_shader.set_float3("colour", background_colour.x, background_colour.y, background_colour.z);
    bind_texture(0, GL_TEXTURE_3D, noise3d_tex);

    glBindBuffer(GL_ARRAY_BUFFER, mountain_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mountain_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    // Strip k covers vertex rows k and k + 1, vertices 64 k to 64 k + 127, and starts 128 two-byte
    // indices, or 256 bytes, after the one before.
    for (int k = 0; k < mountain_grid - 1; ++k)
        glDrawRangeElements(GL_TRIANGLE_STRIP, 64 * k, 64 * k + 127, 128, GL_UNSIGNED_SHORT,
                            (const void*)(size_t(256) * k));

    cubes_mesh.bind();
    // The pointer has to be set again because it refers to the buffer bound when it is set, which
    // until now was the terrain's.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    glDrawRangeElements(GL_TRIANGLES, 0, cubes_mesh.vcount - 1, GLsizei(cubes_mesh.tcount * 3), GL_UNSIGNED_INT,
                        (const void*)0);
    glDisableVertexAttribArray(0);
    unbind_vertex_buffers();
    CHECK_GL_ERROR();
}

void PreIntroScene::draw_lines(const Mat4& view)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    lines_chain_shader.use();
    lines_chain_shader.set_mat4("modelview", 1, false, view.data());
    glDepthMask(GL_FALSE);
    // The arrays are read from client memory, which works only with no buffer bound; otherwise the
    // addresses would be taken as buffer offsets. The pointers are set once, and draw_sparks and
    // draw_chains refill the same arrays before each draw call.
    unbind_vertex_buffers();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, line_vertices);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, line_coords);
    draw_sparks();
    draw_chains();
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisable(GL_BLEND);
    CHECK_GL_ERROR();
}

void PreIntroScene::draw_line_strip(float radius)
{
    lines_chain_shader.set_float2("radii", radius, radius);
    // An empty strip must stop here, as line_vertex_count - 1 would wrap to a huge range end.
    if (line_index_count == 0)
        return;
    glDrawRangeElements(GL_LINE_STRIP, 0, line_vertex_count - 1, line_index_count, GL_UNSIGNED_SHORT,
                        line_indices);
}

void PreIntroScene::draw_sparks()
{
    lines_chain_shader.set_float4("colour", 0.1f, 0.5f, 0.5f, 1.0f);
    const double f = sample_fraction;
    for (int i = 0; i < num_particles; ++i) {
        const Spark& s = sparks[i];
        // Sparks above this height are skipped in drawing but still simulated.
        if (s.pos[1] > 8)
            continue;
        double head[3];
        for (int k = 0; k < 3; ++k)
            head[k] = (1 - f) * s.prev_pos[k] + f * s.pos[k];
        line_vertices[0] = {(float)head[0], (float)head[1], (float)head[2]};
        // The tail lies two updates of motion behind the head, so faster sparks draw longer lines.
        line_vertices[1] = {(float)(head[0] - 2 * s.vel[0]), (float)(head[1] - 2 * s.vel[1]),
                            (float)(head[2] - 2 * s.vel[2])};
        line_coords[0] = line_coords[1] = {1, 1};
        line_indices[0] = 0;
        line_indices[1] = 1;
        line_vertex_count = line_index_count = 2;
        draw_line_strip(0.001f);
    }
}

void PreIntroScene::draw_chains()
{
    lines_chain_shader.set_float4("colour", 0.0f, 0.0f, 0.0f, 1.0f);
    const float f = sample_fraction;
    for (int c = 0; c < pre_intro_num_chains; ++c) {
        line_vertex_count = line_index_count = 0;
        const std::vector<Vec3>& now = chains[c].points;
        const std::vector<Vec3>& old = chain_history[pre_intro_history_length - 1][c].points;
        for (size_t j = 0; j < now.size(); ++j) {
            // Low points are left out and the rest numbered without gaps, so the strip joins the
            // neighbours of a skipped point directly.
            if (now[j].y <= -6)
                continue;
            line_vertices[line_vertex_count] = (1 - f) * now[j] + f * old[j];
            line_coords[line_vertex_count] = {1, 1};
            line_indices[line_index_count++] = line_vertex_count;
            ++line_vertex_count;
        }
        draw_line_strip(0.0025f);
    }
}

void PreIntroScene::draw_creatures(float t)
{
    (void)t;
    // Corners come from client memory, so no array buffer may be bound, while the indices come
    // from creature_ibo at offset 0.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, creature_ibo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, creature_corners);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, creature_coords);
    glDrawElements(GL_TRIANGLES, 6 * pre_intro_num_creatures, GL_UNSIGNED_INT, (const void*)0);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

static bool init_pre_intro_scene()
{
    pre_intro_scene = new PreIntroScene();
    return true;
}

// Creates the scene during static initialisation, before main and so before a GL context can be
// expected. The constructor must therefore do without GL, which is left to load and start.
static const bool pre_intro_scene_made = init_pre_intro_scene();
