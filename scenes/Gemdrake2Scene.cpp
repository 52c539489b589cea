/*
 * Draws a timed scene of tumbling tower objects plus a particle layer, moving through three camera
 * phases and ending in a fade to white. Loading fills the parameter sequence, mesh and shaders,
 * and start creates the render targets. Each frame, render works out the white level and passes
 * the scene itself to the two-layer chain as its sample source. draw_sample then draws one
 * jittered sample, relying on background_pass and num_samples from set_background_pass and on
 * sample_time, which it stores for draw_instances. The timing and camera functions depend only on
 * their arguments, so equal times give equal poses.
 */
#include "Gemdrake2Scene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include <algorithm>
#include <cmath>

Scene* gemdrake2_scene = nullptr;
// Non-owning: null until build_tower runs, then points at a member of that scene until its
// destructor clears it.
ParamSequence* gemdrake2_tower = nullptr;

namespace {

constexpr float two_pi = 6.2831855f;

// The projection's fixed terms: 2n for n = (1/512) / tan 27 degrees, and the
// depth terms of a far plane at 256.
constexpr float frustum_two_near = 0.007666447f;
constexpr float frustum_p10 = -1.00003f;
constexpr float frustum_p14 = -0.0076665618f;

// R_y(-0.1) T(0, -0.25, 15), the viewpoint from 6 s on.
const Mat4 second_viewpoint = {{0.9950042f, 0, 0.099833414f, 0, 0, 1, 0, 0, -0.099833414f, 0, 0.9950042f, 0,
                                -1.4975013f, -0.25f, 14.925062f, 1}};
// cos and sin of the full turn, 0.175 rad.
constexpr float full_turn_cos = 0.98472655f;
constexpr float full_turn_sin = 0.17410813f;

// The generator is created on the first draw, not during static initialisation, and keeps its
// state from sample to sample.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }


// Draws the next variant's ranges into the section and empties the variant.
void add_variant(ParamSection& section, ParamVariant& variant, float weight)
{
    variant.weight = weight;
    section.variants.push_back(variant);
    // push_back has already copied the variant. Clearing keeps one variant's ranges, such as the
    // ptn_ entries, from leaking into the next.
    variant.ranges.clear();
}

} // namespace

// Appends one section holding two variants, so a second call on the same sequence would add a
// second section.
void add_tower_description(ParamSequence& sequence)
{
    ParamSection section;
    ParamVariant v;
    // Captures v by reference and has to be called again for each variant, because add_variant
    // empties the ranges. Equal end points, as in {2.3, 2.3}, pin a value.
    auto shared = [&v] {
        v.ranges["angle"] = {0, two_pi};
        v.ranges["sca_x"] = v.ranges["sca_y"] = v.ranges["sca_z"] = {2.3f, 2.3f};
        v.ranges["rot_spd_x"] = {0.05f, 0.1f};
        v.ranges["rot_spd_y"] = {0.1f, 0.15f};
        v.ranges["rot_x"] = v.ranges["rot_y"] = {0, two_pi};
        v.ranges["l0_scroll"] = {0.04f, 0.04f};
        v.ranges["l0_brightness"] = {2, 2};
        v.ranges["l1_scroll"] = {0.02f, 0.02f};
        v.ranges["l1_brightness"] = {2, 2};
        v.ranges["l2_scroll"] = {0.06f, 0.06f};
        v.ranges["l2_brightness"] = {2, 2};
        v.ranges["geom"] = {0, 0};
        v.ranges["time_scale"] = {1, 1};
        v.ranges["time_offset"] = {0, 15};
        v.ranges["shimmer"] = {0.7f, 0.7f};
    };

    // The sparse background ring.
    shared();
    v.ranges["distance"] = {2, 4};
    v.ranges["height"] = {0, 1};
    v.ranges["background"] = {1, 1};
    v.ranges["ptn_brightness"] = {0.7f, 0.7f};
    v.ranges["ptn_thickness"] = {0.1f, 0.1f};
    v.ranges["ptn_frequency"] = {2, 2};
    add_variant(section, v, 1);

    // The wider, taller foreground cloud.
    shared();
    v.ranges["distance"] = {0.4f, 3};
    v.ranges["height"] = {-1, 3};
    v.ranges["background"] = {0, 0};
    add_variant(section, v, 3);

    section.height_from = -4;
    section.height_to = 4;
    section.distance_scale = 5;
    section.count = tower_object_count;
    sequence.sections.push_back(section);
}


// Zero up to and including t = 0, then jumps to nearly 1 and decays: about 0.135 at 0.5 s.
float tower_glow(float t) { return t > 0 ? std::exp(-4 * t) : 0.0f; }

bool tower_object_visible(ParamStep& step, bool background_pass, float y)
{
    return param_band_visible(step, background_pass, y, tower_back_margin, tower_front_margin);
}

// The background fades in over the first 2 s, reaching 0.5 at t = 1; the foreground is at full
// strength throughout.
float tower_layer_fade(float t, bool background_pass)
{
    return background_pass ? smoothstep01(clamp01(0.5f * t)) : 1.0f;
}

// Objects let go one after another, 0.1 s apart from t = 15, and drop quadratically. Object 20
// starts at 17 s, so at 19 s m is 2 and the drop 3.6. The max holds the drop at zero before that.
// The steady object never drops and has its own spin.
TowerFall tower_fall(int index, float t)
{
    if (index == tower_steady_object)
        return {0.0f, tower_steady_spin};
    const float m = std::max(t - 15 - 0.1f * index, 0.0f);
    return {0.9f * m * m, 1.0f};
}

// Takes drop and spin from tower_fall, as draw_tower_objects does, so both follow the same motion.
Mat4 tower_object_matrix(ParamStep& step, int index, float t, float position_scale)
{
    const TowerFall fall = tower_fall(index, t);
    return param_object_matrix(step, t, fall.drop, fall.spin, position_scale);
}

void draw_tower_objects(const Shader& shader, Mesh& mesh, ParamSequence& sequence, const Mat4& view,
                        const ParamLayerDrawing& drawing)
{
    draw_param_objects(shader, sequence, view, drawing, [&](ParamStep&, int index) {
        const TowerFall fall = tower_fall(index, drawing.t);
        return ParamObjectShape{&mesh, fall.drop, fall.spin};
    });
}

// Shifts opposite frustum edges equally, which moves the image without resizing it. One pixel is 2
// / width in these units, so r1 = 1 shifts by 1.5 pixels; r2 does the same vertically. Both window
// sizes must be nonzero.
Mat4 tower_projection(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    const float a = (float)window_height / (float)window_width;
    const float jx = 3 * r1 / (float)window_width;
    const float jy = 3 * a * r2 / (float)window_height;
    return Mat4::frustum_terms((jx - 1) / 512, (jx + 1) / 512, (jy - a) / 512, (jy + a) / 512, frustum_two_near,
                               frustum_p10, frustum_p14);
}

// A wobble of under 0.0001 rad on top of a slow approach: at t = 10 the foreground is at -43 and
// the background, always 10 further away, at -53.
Mat4 tower_first_view(float t, bool background_pass)
{
    const float alpha = (float)(0.01 * std::sin(17.0 * t) / 128);
    const float beta = (float)(0.01 * std::cos(15.0 * t) / 128);
    const float d = (background_pass ? -55.0f : -45.0f) + 0.2f * t;
    return Mat4::rotation_y(beta) * Mat4::rotation_x(alpha) * Mat4::translation(0, 0, d);
}

Gemdrake2Camera gemdrake2_camera(float t)
{
    Gemdrake2Camera c = {t > 6, t > 10, false, 0.0f, 0.0f};
    if (c.turning) {
        const float e = t - 10;
        const float s = clamp01(0.1f * e);
        c.full_turn = s >= 1;
        c.turn = -0.175f * smoothstep01(s);
        // Unlike the turn, which stops at t = 20, the slide is not clamped and keeps accelerating:
        // 2.1025 at t = 15, 8.41 at t = 20.
        c.slide = (0.29f * e) * (0.29f * e);
    }
    return c;
}

// Later moves multiply on the left, so they act in the space of the view built so far. Turning
// implies the second viewpoint, since 10 s lies beyond 6 s.
Mat4 gemdrake2_view(float t, bool background_pass)
{
    Mat4 v = tower_first_view(t, background_pass);
    const Gemdrake2Camera c = gemdrake2_camera(t);
    if (c.second_view)
        v = second_viewpoint * v;
    if (c.turning) {
        // The sine is negated because the turn is -0.175 rad; the constants continue the pose the
        // computed rotation ends on.
        const Mat4 turn = c.full_turn ? Mat4::rotation_y_cos_sin(full_turn_cos, -full_turn_sin) : Mat4::rotation_y(c.turn);
        v = Mat4::translation(0, 0, c.slide) * turn * v;
    }
    return v;
}

// Zero until 22.4 s, 0.25 at 22.9 s, and fully white from 23.4 s on.
float gemdrake2_white_fade(float time)
{
    const float c = clamp01(time - 22.4f);
    return c * c;
}

// Construction and lifecycle.

Gemdrake2Scene::Gemdrake2Scene()
    : forrest2_shader{0, false}, lines_shader{0, false}, background_pass(false), num_samples(0),
      shutter(1.0f / 35.0f), sample_time(0), object_mesh(64, 64)
{
}

Gemdrake2Scene::~Gemdrake2Scene()
{
    unload();
    // The steps go with this scene.
    if (gemdrake2_tower == &param_sequence)
        gemdrake2_tower = nullptr;
}

void Gemdrake2Scene::load()
{
    init_shaders();
    build_tower();
}

void Gemdrake2Scene::init_shaders()
{
    forrest2_shader.load("shaders/forrest2_v.glsl", nullptr, "shaders/forrest2_f.glsl");
    forrest2_shader.set_int("tex0", 0);
    chain_shaders.load(*this, true);
    lines_shader.load("shaders/lines_v.glsl", "shaders/lines_g.glsl", "shaders/lines_f.glsl");
    CHECK_GL_ERROR();

    particles.set_viewport_width((int)window_width);
    particles.set_viewport_height((int)window_height);
    // Receives a pointer to view_matrices, whose projection and modelview draw_sample refreshes
    // before each particle update.
    particles.set_matrices(&view_matrices);
    particles.set_grid_size(particle_grid);
    particles.init();
}

void Gemdrake2Scene::build_tower()
{
    add_tower_description(param_sequence);
    param_sequence.generate();
    gemdrake2_tower = &param_sequence;

    object_mesh.make_icosahedron();
    // Vertices are split before the normals are computed, so each face gets its own and the facets
    // look flat.
    object_mesh.unshare_vertices();
    object_mesh.compute_normals();
}

void Gemdrake2Scene::start()
{
    // A repeated start would otherwise create the textures and framebuffers again.
    if (started)
        return;
    started = true;
    create_textures_noise3d_depth(*this, *this, noise3d_size);
    create_framebuffers_dof_depth(*this, *this);
}

void Gemdrake2Scene::update() {}

void Gemdrake2Scene::unload() { release_targets(); }

// The frame.

void Gemdrake2Scene::set_background_pass(bool background)
{
    background_pass = background;
    // Must run before a foreground draw_sample, which divides by num_samples; the constructor
    // leaves it at 0.
    num_samples = background ? 1 : 7;
    shutter = 1.0f / 35.0f;
}

void Gemdrake2Scene::render()
{
    // The colour mask also limits clears, so all channels are enabled before the chain starts.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ChainSettings settings;
    const float white = gemdrake2_white_fade(time);
    settings.set_addcolour = true;
    settings.addcolour[0] = settings.addcolour[1] = settings.addcolour[2] = white;
    render_two_layer(*this, *this, chain_shaders, *this, settings);
}

void Gemdrake2Scene::draw_sample(float t)
{
    sample_time = t;
    // Drawn in separate statements because C++ does not fix the evaluation order of function
    // arguments.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = tower_projection(r1, r2, window_width, window_height);
    const Mat4 view = gemdrake2_view(t, background_pass);

    begin_sample_pass(2, window_width, window_height);

    forrest2_shader.set_mat4("projection", 1, false, projection.data());
    lines_shader.set_mat4("projection", 1, false, projection.data());
    view_matrices.set_projection(projection.data());
    CHECK_GL_ERROR();

    draw_instances(param_sequence, view, 0.0f);

    glUseProgram(0);
    unbind_vertex_buffers();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    if (!background_pass) {
        // Particles must not write depth. The mask is restored below, since a depth clear has no
        // effect while it is off.
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        view_matrices.set_modelview(view.data());
        particles.set_particle_scale(8.0f);
        // Particles advance once per foreground sample, so gravity is split: with 7 samples each
        // gets about 1.486, adding up to 10.4.
        particles.set_gravity_scale(10.4f / (float)num_samples);
        particles.set_spawn_scale(1.0f);
        particles.set_depth_texture(depth_tex);
        particles.update();
        // Target, draw buffers, depth test and viewport are set again so that drawing does not
        // depend on the state left by the update.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        set_draw_buffers(1);
        glEnable(GL_DEPTH_TEST);
        glViewport(0, 0, window_width, window_height);
        particles.draw();
    }

    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
    unbind_vertex_buffers();
}

void Gemdrake2Scene::draw_instances(ParamSequence& sequence, const Mat4& view, float y)
{
    // Uses the sample's time, not the frame's, so the objects move between the samples of one
    // frame.
    const float t = sample_time;
    forrest2_shader.set_float("glow", tower_glow(t));
    const ParamLayerDrawing drawing = {background_pass, y, tower_back_margin, tower_front_margin, t, 1.0f,
                                       tower_layer_fade(t, background_pass), noise3d_tex, false};
    draw_tower_objects(forrest2_shader, object_mesh, sequence, view, drawing);
}

static bool init_gemdrake2_scene()
{
    gemdrake2_scene = new Gemdrake2Scene();
    return true;
}

// Its initialiser creates the scene during static initialisation. The global pointer is
// constant-initialised to null beforehand, so nothing overwrites it later. GL setup waits for load
// and start.
static const bool gemdrake2_scene_made = init_gemdrake2_scene();
