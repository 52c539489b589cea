/*
 * Animates crawlers that leave trails over a cluster of slabs, grows two branching lightning
 * bolts, and draws both in a two-layer frame that later splits open on the tower. load() draws the
 * noise table, crawlers and slabs from one generator, and the sample jitter continues from it.
 * update() advances crawlers and bolts by one step, while render() lets the chain call
 * draw_sample() for the background and foreground. There lightning comes first, slabs cover it,
 * trails add light and the tower comes last. The bolts grow by the lightning_frame that the latest
 * foreground sample stored.
 */
#include "FrostScene.h"
#include "Gemdrake2Scene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include <algorithm>
#include <cmath>

Scene* frost_scene = nullptr;

float frost_lattice[frost_lattice_size][frost_lattice_size][frost_lattice_size];
bool frost_lattice_unfilled = true;
// Shared by both bolts and never rewound here. A branch's id picks its bend, so branches that grow
// again come back in another shape.
int next_branch_id = 0;
// Written by draw_lightning() in steps of 20 ms, then read by strip() for the warp and by the next
// update() for the bolt levels.
int lightning_frame = 0;

namespace {

constexpr double two_pi = 6.283185307179586;

constexpr RngState slab_angle_rng_state = {0x96fc601bd3bc96afULL, 0x53efdb5339a8b929ULL, 0xfc69bce902015ffaULL};
constexpr RngState lattice_rng_state = {0xa3416242af6c2c07ULL, 0xa70a6c50d06379a7ULL, 0x36dab881578a60e2ULL};

// Fields of view of the two layers, radians.
constexpr float background_fov = 0.4555309f;
constexpr float foreground_fov = 0.4712389f;
constexpr float frustum_far = 1024.0f;

// The hinge of the two halves and how far each turns.
constexpr float hinge_z = -3.0f;
constexpr float half_turn = 0.6f;

// The tower runs 11.5 s behind this scene; its objects are out at 11.2 s.
constexpr float tower_delay = 11.5f;
constexpr float tower_fly_in = 5.5f;

// Noise table, crawlers, slabs, then jitter: that is the order of the draws, and an extra one
// shifts what comes after it. The tower takes two more per sample once it shows.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }


// A cell in 0..63 of a lattice coordinate, also for negative ones.
int lattice_cell(float floored)
{
    const double f = floored;
    // Rounding the quotient down keeps negatives in range: -1 gives -1 + 64 = 63, where the %
    // operator would give -1.
    return (int)(f - frost_lattice_size * std::floor(f / frost_lattice_size));
}

void fill_lattice()
{
    // A local generator, so the moment of the first noise lookup doesn't disturb the scene's own
    // sequence.
    Rng rng = lattice_rng_state.make();
    for (int z = 0; z < frost_lattice_size; ++z)
        for (int y = 0; y < frost_lattice_size; ++y)
            for (int x = 0; x < frost_lattice_size; ++x)
                frost_lattice[z][y][x] = rng.unit();
    frost_lattice_unfilled = false;
}

} // namespace

// Slabs and crawlers.

float slab_distance(const FrostSlabs& slabs, Vec3 p)
{
    // Far enough that its exponential is zero even in double, so the first slab's distance comes
    // through unchanged.
    float r = 1000;
    for (const FrostSlab& slab : slabs) {
        const Vec3 q = slab.inverse.transform_point(p);
        const Vec3 h = slab.half_extents;
        const Vec3 e = {std::max(std::fabs(q.x) - h.x, 0.0f), std::max(std::fabs(q.y) - h.y, 0.0f),
                        std::max(std::fabs(q.z) - h.z, 0.0f)};
        // The 0.1 rounds the box and puts the zero surface that far outside its faces. Inside the
        // box e is zero and d stays at -0.1, so the gradient there is flat.
        const float d = length(e) - 0.1f;
        // A smooth minimum that rounds the creases where slabs meet: two equal distances d give d
        // - ln(2) / 10, about 0.07 less. Double matters, as float exponentials would vanish near d
        // = 10.
        r = (float)(-std::log(std::exp(-10.0 * d) + std::exp(-10.0 * r)) / 10.0);
    }
    return r;
}

Vec3 slab_gradient(const FrostSlabs& slabs, Vec3 p) { return slab_gradient(slabs, p, slab_distance(slabs, p)); }

Vec3 slab_gradient(const FrostSlabs& slabs, Vec3 p, float d)
{
    // Forward differences with a step of 0.001, hence the factor 1000. d must be the distance at
    // this same p; passing it in saves a fourth evaluation.
    return 1000.0f * Vec3{slab_distance(slabs, p + Vec3{0.001f, 0, 0}) - d,
                          slab_distance(slabs, p + Vec3{0, 0.001f, 0}) - d,
                          slab_distance(slabs, p + Vec3{0, 0, 0.001f}) - d};
}

float value_noise(float x, float y, float z)
{
    if (frost_lattice_unfilled)
        fill_lattice();
    const float flx = std::floor(x), fly = std::floor(y), flz = std::floor(z);
    const int ix = lattice_cell(flx), iy = lattice_cell(fly), iz = lattice_cell(flz);
    const int ix1 = (ix + 1) % frost_lattice_size, iy1 = (iy + 1) % frost_lattice_size,
              iz1 = (iz + 1) % frost_lattice_size;
    const float fx = x - flx, fy = y - fly, fz = z - flz;
    const auto plane = [&](int k) {
        const float(&l)[frost_lattice_size][frost_lattice_size] = frost_lattice[k];
        return (1 - fy) * ((1 - fx) * l[iy][ix] + fx * l[iy][ix1]) + fy * ((1 - fx) * l[iy1][ix] + fx * l[iy1][ix1]);
    };
    return (1 - fz) * plane(iz) + fz * plane(iz1);
}

float fbm_noise(float x, float y, float z)
{
    // The weights add up to 0.875, so the result stays below that and centres near 0.44, not 0.5.
    // Callers that subtract 0.5 get a slight negative lean.
    return 0.5f * value_noise(x, y, z) + 0.25f * value_noise(2 * x, 2 * y, 2 * z) +
           0.125f * value_noise(4 * x, 4 * y, 4 * z);
}

// Lightning.

void draw_lightning_strip(uint16_t count) { glDrawArrays(GL_LINE_STRIP, 0, count); }

void LightningBranch::grow(int depth)
{
    if (depth <= 0)
        return;
    children.clear();
    for (int side = -1; side <= 1; side += 2) {
        LightningBranch b;
        b.id = next_branch_id++;
        b.parent = true;
        // The two children fork 0.7 radians to either side, plus a bend between -1 and 0.75. A
        // whole-number id lands on lattice points, so ids 64 apart bend alike.
        b.angle = angle + side * 0.7f + 2 * (fbm_noise((float)b.id, 0, 0) - 0.5f);
        b.length = length * 0.8f;
        // Grown before push_back(), which stores a copy; growing b afterwards would leave the
        // stored child bare.
        b.grow(depth - 1);
        children.push_back(b);
    }
}

void LightningBranch::extend(int level, int depth)
{
    if (level < 1) {
        // Reached at the branches level steps down. grow() clears their old children first, so
        // extend(2, 1) gives the four branches at depth 2 two fresh children each.
        grow(depth);
        return;
    }
    for (LightningBranch& child : children)
        child.extend(level - 1, depth);
}

void LightningBranch::strip(float x, float y, float level, int depth, uint16_t& num_vertices, Vec2* positions,
                            Vec3* colours) const
{
    const float ex = x + length * std::cos(angle), ey = y + length * std::sin(angle);
    // The fraction of this branch that shows. At level 2.3 a branch at depth 3 gets 0.3 and one at
    // depth 2 gets 1.3, which the min() below treats as whole. Points past the tip pile up on it,
    // so the vertex count stays fixed.
    const float f = 1 - (depth - level);
    const float T = 0.03f * lightning_frame;
    num_vertices = 0;
    for (int j = 0; j < lightning_strip_points; ++j) {
        const float u = std::min(j / 64.0f, f);
        const float px = u * ex + (1 - u) * x, py = u * ey + (1 - u) * y;
        // The warp depends on position and time alone, so a parent's end and its child's start
        // move together and the bolt stays joined. The different time factors keep x and y from
        // moving in step.
        const float wx = px + 40 * fbm_noise(0.04f * px, 0.02f * py, T);
        const float wy = py + 40 * fbm_noise(0.04f * px, 0.02f * py, 2 * T);
        const float sx = 0.3f * 0.04f * wx, sy = 0.3f * 0.02f * wy;
        positions[j] = {0.005f * (wx + 50 * fbm_noise(sx, sy, 1.3f * T)),
                        0.005f * (wy + 50 * fbm_noise(sx, sy, 1.2f * T + 10))};
        // The end of one depth and the start of the next give the same s, so the colour runs on
        // without a jump: at depth 1, s falls from 1/2 to 1/3 and the line turns bluer.
        const float s = 1 / (u + depth + 1);
        const float c = (200 * s + 50 * (1 - s)) / 255;
        colours[j] = {c, c, 1};
        num_vertices = (uint16_t)(j + 1);
    }
}

void LightningBranch::draw(int levels, float x, float y, float level, int depth, uint16_t& num_vertices,
                           Vec2* positions, Vec3* colours, LightningStripDraw strip_draw) const
{
    if (levels < 0)
        return;
    const float ex = x + length * std::cos(angle), ey = y + length * std::sin(angle);
    num_vertices = 0;
    if (parent) {
        // Branches share the same two arrays, so a strip has to be drawn before the next branch
        // overwrites it.
        strip(x, y, level, depth, num_vertices, positions, colours);
        strip_draw(num_vertices);
    }
    for (const LightningBranch& child : children)
        child.draw(levels - 1, ex, ey, level, depth + 1, num_vertices, positions, colours, strip_draw);
}

LightningBolt::LightningBolt() : origin_x(-200), origin_y(0), level(0), grown_levels(0)
{
    // The root isn't drawn; it only carries the start to (-40, 0), where the first two branches
    // fork. At the strip's scale of 0.005, -200 is the left edge of clip space before warp and
    // aspect.
    root.length = 160;
    root.id = next_branch_id++;
    root.parent = false;
    root.angle = 0;
}

void LightningBolt::set_level(float new_level)
{
    level = new_level;
    const int levels = (int)std::ceil(level);
    if (levels < grown_levels) {
        grown_levels = levels; // the deeper branches stay, undrawn
    } else if (levels > grown_levels) {
        // Rising from 1 grown level to level 2.3 calls extend(1, 2). Branches kept from an
        // earlier, higher level are replaced here and get new ids.
        root.extend(grown_levels, levels - grown_levels);
        grown_levels = levels;
    }
}

float lightning_level(int frame, int bolt)
{
    const float x = frame * 0.15f + 10.0f * bolt;
    // With noise below 0.875 the level runs from -0.5 to about 3.8, so a bolt has at most four
    // levels, or 2 + 4 + 8 + 16 = 30 strips. The offset of 10 makes the two bolts flicker apart.
    return (float)(std::pow((double)fbm_noise(x, 0, 0), 1.1) * 5 - 0.5);
}

// Frame values.

float frost_white_flash(float time)
{
    const float c = 1 - clamp01(time);
    return c * c;
}

void frost_clear_colour(float time, float out[4])
{
    const float s = clamp01((time - 9.5f) * 0.5f);
    const float g = 1.5f * (1 - s * s * (3 - 2 * s));
    out[0] = 0.0006f * g;
    out[1] = 0.0012f * g;
    out[2] = 0.003f * g;
    out[3] = 0;
}

float frost_fov(float t, bool background_pass)
{
    const float fov0 = background_pass ? background_fov : foreground_fov;
    // Starts at twice the base angle, is at 1.5 times by t = 1 and closes in on the base without
    // reaching it.
    return fov0 * (2 - t / (t + 1));
}

Mat4 frost_projection(float r1, float r2, uint32_t window_width, uint32_t window_height, float t,
                      bool background_pass)
{
    const float a = (float)window_height / (float)window_width;
    const float jx = 3 * r1 / (float)window_width;
    const float jy = 3 * r2 * a / (float)window_height;
    // The near rectangle keeps a half-width of 1, so the angle is set by the near distance: a
    // wider view brings the near plane closer. The jitter spans up to 1.5 pixels, as a pixel is 2
    // / width wide.
    const float n = 1 / std::tan(frost_fov(t, background_pass) / 2);
    return Mat4::frustum(jx - 1, jx + 1, jy - a, jy + a, n, frustum_far);
}

Mat4 frost_view(float t)
{
    const float sink = 0.5f * std::max(t - frost_opening_time, 0.0f);
    return Mat4::rotation_x(0.6f) * Mat4::rotation_y(0.01f * std::cos(15 * t) / 128) *
           Mat4::rotation_x(0.01f * std::sin(17 * t) / 128) * Mat4::translation(0, -10 - sink * sink, 0.02f * t - 15) *
           Mat4::rotation_y(0.04f * t - 0.5f);
}

// The square root makes the halves start fast and settle slowly: 0.55 after one second, fully open
// after about 3.3.
float frost_swing(float t) { return std::sqrt(clamp01(0.3f * (t - frost_opening_time))); }

Mat4 frost_half_modelview(const Mat4& view, float t, float side)
{
    // Moves the hinge to the origin, turns, and moves it back. Before the opening the turn is zero
    // for both sides, so the halves meet exactly.
    return view * Mat4::translation(0, 0, hinge_z) * Mat4::rotation_y(half_turn * side * frost_swing(t)) *
           Mat4::translation(0, 0, -hinge_z);
}

float frost_lightning_drop(float t)
{
    const float m = 0.4f * std::max(t - frost_opening_time, 0.0f);
    return 0.5f * m * m;
}

int frost_lightning_frame(float t) { return (int)(t * 1000 / 20); }

float frost_tower_fade(float t) { return smoothstep01(clamp01((t - frost_opening_time) / tower_fly_in)); }

float frost_tower_clock(float t) { return t - tower_delay; }

// Construction and lifecycle.

FrostScene::FrostScene()
    : slabs(), crawlers(), noise_table(), trail_positions(), trail_indices(), num_trail_vertices(0),
      num_trail_indices(0), lightning_positions(), lightning_colours(), forrest4_shader{0, false},
      lines_frost_shader{0, false}, lines_lightning_shader{0, false}, forrest2_shader{0, false},
      slab_mesh(256, 256), icosahedron_mesh(32, 32), background_pass(false), num_samples(0),
      shutter(1.0f / 35.0f), sample_time(0), spare_vertices()
{
}

// A virtual call in a destructor runs this class's own version, which is the one wanted here.
FrostScene::~FrostScene() { unload(); }

void FrostScene::load()
{
    build();
    init_shaders();
}

void FrostScene::build()
{
    fill_noise_table(noise_table, scene_rng());
    init_crawlers();
    place_slabs();

    for (const FrostSlab& slab : slabs) {
        Mesh box(4096, 4096);
        box.make_face_centred_cube();
        // The box takes its size and transform from the same slab that slab_distance() reads;
        // changing one alone would lift the trails off the drawn slabs.
        box.transform(Mat4::scale(slab.half_extents.x, slab.half_extents.y, slab.half_extents.z));
        slab_mesh.append(box, slab.transform);
    }
    // Both meshes feed the normal attribute.
    slab_mesh.compute_normals();
    icosahedron_mesh.make_icosahedron();
    icosahedron_mesh.compute_normals();
}

void FrostScene::init_shaders()
{
    lines_lightning_shader.load("shaders/lines_lightning_v.glsl", "shaders/lines_lightning_g.glsl",
                                "shaders/lines_lightning_f.glsl");
    forrest4_shader.load("shaders/forrest_v.glsl", nullptr, "shaders/forrest4_f.glsl");
    forrest2_shader.load("shaders/forrest2_v.glsl", nullptr, "shaders/forrest2_f.glsl");
    chain_shaders.load(*this, true);
    lines_frost_shader.load("shaders/lines_frost_v.glsl", "shaders/lines_frost_g.glsl", "shaders/lines_frost_f.glsl");
    CHECK_GL_ERROR();
}

void FrostScene::start()
{
    if (started)
        return;
    started = true;
    create_textures_noise2d(*this, *this);
    create_framebuffers_dof(*this, *this);
    // draw_tower() dereferences this pointer, so the tower must have been made by now.
    demo_assert(gemdrake2_tower);
}

void FrostScene::unload() { release_targets(); }

void FrostScene::place_slabs()
{
    Rng slab_angle_rng = slab_angle_rng_state.make();
    for (FrostSlab& slab : slabs) {
        slab.half_extents = {0.5f, 0.2f, 0.5f};
        const float r1 = random_unit(), r2 = random_unit(), r3 = random_unit();
        const Vec3 offset = {(r3 - 0.5f) * 3, r2 - 0.5f, (r1 - 0.5f) * 3};
        const double a1 = two_pi * slab_angle_rng.unit();
        const double a2 = two_pi * slab_angle_rng.unit();
        // The offset applies first and is then rotated with the slab, so slabs are scattered
        // around the origin rather than spun in place.
        slab.transform = Mat4::rotation_y_cos_sin((float)std::cos(a2), (float)std::sin(a2)) *
                         Mat4::rotation_x_cos_sin((float)std::cos(a1), (float)std::sin(a1)) *
                         Mat4::translation(offset.x, offset.y, offset.z);
        slab.inverse = inverse(slab.transform);
    }
}

void FrostScene::init_crawlers()
{
    for (FrostCrawler& c : crawlers) {
        float r[6];
        for (float& v : r)
            v = random_unit();
        c.position = {r[2] - 0.5f, r[1] - 0.5f, r[0] - 0.5f};
        c.velocity = {r[5] - 0.5f, r[4] - 0.5f, r[3] - 0.5f};
    }
}

void FrostScene::update()
{
    update_crawlers();
    grow_lightning();
}

void FrostScene::update_crawlers()
{
    for (int i = 0; i < frost_num_crawlers; ++i)
        step_crawler(crawlers[i], i);
}

void FrostScene::append_trail_point(FrostCrawler& c)
{
    c.trail.push_back(c.position);
    if (c.trail.size() > (size_t)frost_max_trail)
        c.trail.pop_front();
}

void FrostScene::step_crawler(FrostCrawler& c, int i)
{
    append_trail_point(c);
    Vec3 p = c.position + c.velocity;
    const float d = slab_distance(slabs, p);
    const Vec3 g = slab_gradient(slabs, p, d);
    // g is close to unit length outside the slabs, so this step lands near the zero surface: d =
    // 0.3 with g pointing up lowers p by 0.3. The velocity is then taken from the actual move,
    // which drops the part that left the surface.
    p = p - d * g;
    c.velocity = p - c.position;
    c.position = p;
    const float n = noise_lookup(noise_table, (float)i, 0.02f * c.steps_taken);
    // The cross product is perpendicular to both g and the velocity, so it steers the crawler
    // along the surface. The noise coordinates give each crawler its own slowly changing turn.
    c.velocity = c.velocity + 0.2f * n * cross(g, c.velocity);
    c.steps_taken += 1;
}

void FrostScene::grow_lightning()
{
    for (int k = 0; k < 2; ++k)
        bolts[k].set_level(lightning_level(lightning_frame, k));
}

void FrostScene::build_line_pattern()
{
    Vec3* out = reinterpret_cast<Vec3*>(spare_vertices);
    int n = 0;
    for (int j = 0; j < 36; ++j) {
        const float a = (float)((j / 9) >> 1);
        const float c = (float)(2 * ((j % 9) >> 1) + ((j / 9) & 1));
        const float sigma = j % 9 % 2 == 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 8; ++k) {
            const double angle = two_pi * k / 8;
            const float ox = (float)(0.02 * std::cos(angle)), oy = (float)(0.02 * std::sin(angle));
            out[n++] = {c + sigma * 0.14142136f + ox, a + 0.14142136f + oy, 0};
            out[n++] = {c + sigma * 1.5757358f + ox, a + 1.5757358f + oy, 0};
        }
    }
}

// The frame.

void FrostScene::set_background_pass(bool background)
{
    background_pass = background;
    num_samples = background ? 1 : 7;
    shutter = 1.0f / 35.0f;
}

void FrostScene::render()
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ChainSettings settings;
    frost_clear_colour(time, settings.clear_colour);
    const float white = frost_white_flash(time);
    settings.set_addcolour = true;
    settings.addcolour[0] = settings.addcolour[1] = settings.addcolour[2] = white;
    render_two_layer(*this, *this, chain_shaders, *this, settings);
}

void FrostScene::draw_sample(float t)
{
    sample_time = t;
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = frost_projection(r1, r2, window_width, window_height, t, background_pass);
    const Mat4 view = frost_view(t);

    // The clear colour is the chain's fog.
    begin_sample_pass(1, window_width, window_height);
    forrest4_shader.set_mat4("projection", 1, false, projection.data());
    lines_frost_shader.set_mat4("projection", 1, false, projection.data());
    CHECK_GL_ERROR();
    glUseProgram(0);
    unbind_vertex_buffers();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    // Drawn before the slabs and without depth, so the slabs, drawn with blending off, cover it
    // and the bolts appear behind them.
    if (!background_pass)
        draw_lightning(t);

    draw_slabs(view, t);
    draw_frost(view, t);

    glDisable(GL_BLEND);
    if (!background_pass && t > frost_opening_time)
        draw_tower(t - frost_opening_time);

    // draw_frost() leaves depth writes off, and the next depth clear needs them on.
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
    unbind_vertex_buffers();
}

void FrostScene::draw_slabs(const Mat4& view, float t)
{
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    forrest4_shader.use();
    for (float side : {1.0f, -1.0f}) {
        const Mat4 modelview = frost_half_modelview(view, t, side);
        forrest4_shader.set_mat4("modelview", 1, false, modelview.data());
        forrest4_shader.set_float("clip_side", side);
        slab_mesh.draw(true);
    }
    CHECK_GL_ERROR();
}

void FrostScene::draw_frost(const Mat4& view, float t)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // On just for this shader: with it enabled, a program that doesn't write the clip distance
    // gives undefined clipping.
    glEnable(GL_CLIP_DISTANCE0);
    lines_frost_shader.use();
    lines_frost_shader.set_float("brightness", 1.0f);
    lines_frost_shader.set_float("time", t);
    lines_frost_shader.set_float2("radii", 0.005f, 0.005f);
    glEnableVertexAttribArray(0);
    // A pointer into client memory, read at the draw call, so draw_trails() can refill the array
    // for each crawler.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, trail_positions);
    for (float side : {1.0f, -1.0f}) {
        const Mat4 modelview = frost_half_modelview(view, t, side);
        lines_frost_shader.set_mat4("modelview", 1, false, modelview.data());
        lines_frost_shader.set_float("clip_side", side);
        draw_trails();
    }
    glDisableVertexAttribArray(0);
    glDisable(GL_CLIP_DISTANCE0);
    glDisable(GL_BLEND);
}

void FrostScene::draw_trails()
{
    float scale = 1.0f;
    if (background_pass) {
        lines_frost_shader.set_float4("colour", 0.15f, 0.28f, 0.3f, 1.0f);
        scale = 1.1f;
    } else {
        lines_frost_shader.set_float4("colour", 0.5f, 0.7f, 1.0f, 1.0f);
    }
    for (const FrostCrawler& c : crawlers) {
        num_trail_vertices = 0;
        num_trail_indices = 0;
        for (const Vec3& point : c.trail) {
            const uint16_t n = num_trail_vertices;
            trail_indices[n] = n;
            trail_positions[n] = scale * point;
            num_trail_vertices = num_trail_indices = (uint16_t)(n + 1);
        }
        const GLuint n = num_trail_indices;
        glDrawRangeElements(GL_LINE_STRIP, 0, n - 1, (GLsizei)n, GL_UNSIGNED_SHORT, trail_indices);
    }
}

void FrostScene::draw_lightning(float t)
{
    lightning_frame = frost_lightning_frame(t);
    uint16_t num_vertices = 0;
    const float drop = frost_lightning_drop(t);

    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    const float a = (float)window_height / (float)window_width;
    const Shader& shader = lines_lightning_shader;
    shader.use();
    const Mat4 modelview = Mat4::translation(0, -drop, 0) * Mat4::scale(a, 1, 1);
    shader.set_mat4("modelview", 1, false, modelview.data());
    shader.set_mat4("projection", 1, false, Mat4::identity().data());
    shader.set_float("time", t);
    shader.set_float2("radii", 0.01f, 0.01f);
    shader.set_float4("colour", 1, 1, 1, 1);
    shader.set_float("aspect_ratio", a);

    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Must precede the two pointer calls, which would otherwise be taken as offsets into a bound
    // buffer.
    unbind_vertex_buffers();
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, lightning_positions);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, lightning_colours);

    for (int k = 0; k < 2; ++k) {
        if (k == 1)
            shader.set_mat4("projection", 1, false, Mat4::scale(-1, 1, 1).data());
        const LightningBolt& bolt = bolts[k];
        bolt.root.draw(bolt.grown_levels, bolt.origin_x, bolt.origin_y, bolt.level, 0, num_vertices,
                       lightning_positions, lightning_colours);
    }
    demo_assert(num_vertices<=lightning_max_vertices);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
}

void FrostScene::draw_tower(float t)
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // t counts from the opening, so this is the scene time less both the opening time and 11.5.
    // Adding the opening time back for the view gives the tower's clock: scene time 20 becomes
    // 8.5.
    sample_time = t - tower_delay;
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = tower_projection(r1, r2, window_width, window_height);
    forrest2_shader.set_mat4("projection", 1, false, projection.data());
    const Mat4 view = tower_first_view(sample_time + frost_opening_time, background_pass);
    draw_tower_instances(*gemdrake2_tower, view, 0.0f);
}

void FrostScene::draw_tower_instances(ParamSequence& sequence, const Mat4& view, float y)
{
    // sample_time is the scene's sample time minus 17.2 here.
    const float fade = frost_tower_fade(sample_time + tower_delay + frost_opening_time);
    // The fade above needed the scene's time; from here the objects need the tower's clock. Since
    // this changes the member, the method relies on draw_tower() setting it afresh before each
    // call.
    sample_time += frost_opening_time;

    // No volume on unit 0: GL's default 3D texture, whatever came before.
    bind_texture(0, GL_TEXTURE_3D, 0);
    const ParamLayerDrawing drawing = {background_pass, y, tower_back_margin, tower_front_margin, sample_time, fade,
                                       1.0f, 0, true};
    draw_tower_objects(forrest2_shader, icosahedron_mesh, sequence, view, drawing);
}

static bool init_frost_scene()
{
    frost_scene = new FrostScene();
    return true;
}

// Constructing the scene also builds its bolts, whose roots take the first branch ids. The counter
// starts from a constant, so it is ready by then.
static const bool frost_scene_made = init_frost_scene();
