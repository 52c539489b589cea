/*
 * Draws three generated sets of bubble points and a monster image that changes over time. load()
 * builds the points, images and shaders, and start() makes the render targets; both need a GL
 * context and must come before drawing. render() derives the blur, brightness and fade to white
 * from the scene time and hands the scene to render_two_layer. draw_sample draws one jittered
 * moment of the pass last chosen with set_background_pass: each set goes into a one-channel layer
 * texture, which post_pass then adds to the sample's framebuffer. The jitter comes from a
 * generator shared by the whole file, so the order of draws matters.
 */
#include "BubblesScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Texture.h"
#include <algorithm>
#include <cmath>

Scene* bubbles_scene = nullptr;

const uint16_t bubbles_set_sizes[bubbles_num_sets] = {1000, 1000, 800};
const float bubbles_layer_radii[bubbles_num_sets] = {0.7f, 0.4f, 0.3f};

namespace {

Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// The projection's fixed terms: 2n for n = 1 / tan 27 degrees (54 degrees
// across), and the depth terms of a far plane at 1024.
constexpr float two_near = 2 * bubbles_near;
constexpr float depth_m10 = -1.00384057f;
constexpr float depth_m14 = -3.93275833f;
// Used both to pick the monster image and to place the blur in bubbles_focus, so changing an entry
// moves the cut and its blur together.
constexpr float image_switches[3] = {2.918f, 5.861f, 8.738f};
const char* const monster_paths[4] = {"images/p1.png", "images/p2.png", "images/p3.png", "images/p4.png"};
const char* const monster_checks[4] = {"monster_texs[0] != 0", "monster_texs[1] != 0", "monster_texs[2] != 0",
                                       "monster_texs[3] != 0"};

// One generator draw as a double in [0, 1).
double unit_double(Rng& rng) { return (double)rng.next_u64() * 0x1p-64; }


} // namespace

// The offset jumps by 10 at the view switch. The square term starts from zero at 20, so the motion
// speeds up there without a jump: past the switch, the foreground at ts = 22 is -30 + 4.4 + 10 + 4
// = -11.6.
float bubbles_camera_offset(float ts, bool background)
{
    float d = (background ? -20.0f : -30.0f) + 0.2f * ts;
    if (ts < bubbles_switch_view_time)
        return d;
    if (ts < 20.0f)
        return d + 10.0f;
    return d + (ts - 20.0f) * (ts - 20.0f) + 10.0f;
}

float bubbles_shake_angle(float ts) { return 0.01f * std::cos(15.0f * ts) / 128.0f; }

Mat4 bubbles_modelview(float ts, bool background)
{
    // R_y(s) T(0, 0, D) R_y(90 degrees): (x, y, z) lands at
    // (-x sin s + z cos s + D sin s, y, -x cos s - z sin s + D cos s).
    const float s = bubbles_shake_angle(ts), D = bubbles_camera_offset(ts, background);
    const float sn = std::sin(s), cs = std::cos(s);
    // Stored column by column, with the translation in the last four values. At s = 0 a point (x,
    // y, z) lands at (z, y, D - x), so the x of the point sets runs into the depth of the view.
    return {{-sn, 0, -cs, 0, 0, 1, 0, 0, cs, 0, -sn, 0, D * sn, 0, D * cs, 1}};
}

Mat4 bubbles_projection(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    // The view is 2 wide over window_width pixels, so a pixel measures 2 / width and r1 near 1
    // shifts by almost 1.5 pixels. The vertical shift divides by the width too, because the height
    // is scaled by the aspect ratio and its pixels have the same size.
    const float jx = 3.0f * r1 / (float)window_width;
    const float jy = 3.0f * r2 / (float)window_width;
    const float a = (float)window_height / (float)window_width;
    return Mat4::frustum_terms(jx - 1, jx + 1, jy - a, jy + a, two_near, depth_m10, depth_m14);
}

BubblesMonster bubbles_monster(float t)
{
    // Tested from the latest switch back, so the first match is the current image: t = 3 gives
    // image 1 at 0.9 by 1.2. The comparisons are strict, so exactly at a switch the earlier image
    // still shows.
    if (t > image_switches[2])
        return {3, 2.0f, 2.0f};
    if (t > image_switches[1])
        return {2, 1.35f, 1.8f};
    if (t > image_switches[0])
        return {1, 0.9f, 1.2f};
    if (t > 0.0f)
        return {0, 0.4f, 0.53333336f};
    return {-1, 1.0f, 1.0f};
}

BubblesFocus bubbles_focus(float T)
{
    float dist = 100000.0f;
    for (float s : image_switches)
        dist = std::min(dist, std::fabs(s - T));
    // Reaches 1 half a second from the nearest switch, which ends the blur there.
    const float x = clamp01(2.0f * dist);
    BubblesFocus f;
    f.dist = dist;
    // A smoothstep from 0.04 at the switch down to 0. At dist 0.25, x is 0.5, the step gives 0.5
    // and coc is 0.02.
    f.coc = 0.04f * (1.0f - x * x * (3.0f - 2.0f * x));
    // Black at the switch itself, 0.15 a quarter of a second away and the full 0.3 from one second
    // on.
    f.brightness = 0.3f * std::sqrt(clamp01(dist));
    f.dof = f.coc > 0.001f;
    return f;
}

float bubbles_addcolour(float T)
{
    // No white up to T = 23, a quarter at 23.5 and full white from 24 on.
    const float v = clamp01(T - 23.0f);
    return v * v;
}

ChainSettings bubbles_chain_settings(float T)
{
    ChainSettings settings;
    const BubblesFocus focus = bubbles_focus(T);
    // Only the foreground fields and the added colour are set here; the others keep the defaults
    // of ChainSettings.
    settings.foreground_dof = focus.dof;
    settings.foreground_coc = focus.coc;
    settings.foreground_brightness = focus.brightness;
    const float white = bubbles_addcolour(T);
    settings.set_addcolour = true;
    settings.addcolour[0] = settings.addcolour[1] = settings.addcolour[2] = white;
    return settings;
}

// Starts the shared generator afresh, so the jitter sequence repeats from its beginning.
void reset_bubbles_file_state() { scene_rng() = scene_rng_state.make(); }

// Construction and lifecycle.

BubblesScene::BubblesScene()
    : bubble_vertex_counts{}, bubble_index_counts{}, bubbles_shader{0, false}, bubbles_post_shader{0, false},
      monster_shader{0, false}, background_pass(false), num_samples(0), shutter(1.0f / 35.0f),
      bubble_layer_framebuffer(0), bubble_layer_half_framebuffer(0), bubble_layer_tex(0),
      bubble_layer_half_tex(0), monster_texs{}
{
    for (auto& set : bubble_positions)
        for (Vec3& p : set)
            p = {0, 0, 0};
    for (auto& set : bubble_indices)
        for (uint16_t& i : set)
            i = 0;
}

// Once load() or start() has run, the GL context must still be current here.
BubblesScene::~BubblesScene() { unload(); }

void BubblesScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    if (monster_texs[0] || monster_texs[1] || monster_texs[2] || monster_texs[3])
        glDeleteTextures(4, monster_texs);
    for (GLuint& t : monster_texs)
        t = 0;
    release_targets();
    // These four are copies of names in render_textures and framebuffers, so they are only zeroed
    // here, not deleted a second time.
    bubble_layer_framebuffer = bubble_layer_half_framebuffer = bubble_layer_tex = bubble_layer_half_tex = 0;
}

void BubblesScene::load()
{
    for (int k = 0; k < bubbles_num_sets; ++k)
        generate_bubbles(k);
    for (int i = 0; i < 4; ++i) {
        monster_texs[i] = load_texture(monster_paths[i], false);
        if (!monster_texs[i]) {
            write_log("cannot load '%s'\n", monster_paths[i]);
            assertion_failed(monster_checks[i], DEMO_FILE_NAME, __LINE__);
        }
    }
    // Clamping keeps filtering at the edge of the monster quad from blending in texels of the
    // opposite edge.
    for (GLuint tex : monster_texs) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    init_shaders();
}

void BubblesScene::init_shaders()
{
    monster_shader.load("shaders/generic_v.glsl", nullptr, "shaders/monster_f.glsl");
    // Samplers are set once because a program keeps its uniforms. Unit 0 matches the
    // bind_texture(0, ...) calls made before drawing.
    monster_shader.set_int("tex0", 0);

    chain_shaders.load(*this, true);

    bubbles_shader.load("shaders/bubbles_v.glsl", "shaders/bubbles_g.glsl", "shaders/bubbles_f.glsl");
    bubbles_shader.set_int("tex0", 0);

    bubbles_post_shader.load("shaders/generic_v.glsl", nullptr, "shaders/bubbles_post_f.glsl");
    bubbles_post_shader.set_int("tex0", 0);
    CHECK_GL_ERROR();
}

void BubblesScene::start()
{
    // A second call would otherwise create new textures and framebuffers over names still in use.
    if (started)
        return;
    started = true;
    // Textures come first, since create_framebuffers attaches them.
    create_textures();
    create_framebuffers();
}

void BubblesScene::create_textures()
{
    create_textures_noise2d(*this, *this);
    // A float channel lets overlapping bubbles add up beyond 1 without being clipped. The second
    // texture must fit the halved viewport that draw_layer uses in the background pass.
    create_render_texture(render_textures[14], GL_R16F, 1);
    create_render_texture(render_textures[15], GL_R16F, 2);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);
    bubble_layer_tex = render_textures[14];
    bubble_layer_half_tex = render_textures[15];
}

void BubblesScene::create_framebuffers()
{
    create_framebuffers_dof(*this, *this);
    bubble_layer_framebuffer = framebuffers[14];
    bubble_layer_half_framebuffer = framebuffers[15];
    assemble_framebuffer(bubble_layer_framebuffer, bubble_layer_tex, 0, 0);
    assemble_framebuffer(bubble_layer_half_framebuffer, bubble_layer_half_tex, 0, 0);
    CHECK_GL_ERROR();
}

void BubblesScene::update() {}

// The point sets.

int BubblesScene::generate_bubbles(int k)
{
    // A fixed seed for each set (0, 123, 246) gives the same points on every run. The return value
    // is the largest number of candidates that one point took.
    Rng rng(123 * (uint64_t)k);
    const bool wide = k == 2;
    Vec3* points = bubble_positions[k];
    bubble_vertex_counts[k] = 0;
    bubble_index_counts[k] = 0;
    int most_candidates = 0;

    for (int n = 0; n < bubbles_set_sizes[k]; ++n) {
        bubble_indices[k][bubble_index_counts[k]++] = bubble_vertex_counts[k];
        Vec3& p = points[bubble_vertex_counts[k]];
        int candidates = 0;
        // If no candidate passes the test, the last one tried stays as the point.
        while (candidates < bubbles_candidates) {
            ++candidates;
            // Three draws for each candidate, in this order; adding, removing or swapping one
            // changes all the points that follow.
            const double r1 = unit_double(rng), r2 = unit_double(rng), r3 = unit_double(rng);
            const double f = 2 * r2 - 1;
            // F sqrt(F) has no real value below 0: the height takes |F| there.
            const double rise = std::fabs(f) * std::sqrt(std::fabs(f));
            const double sx = 2 * r1 - 1, sz = 2 * r3 - 1;
            if (wide) {
                // Squaring sx keeps x between 0 and 8 and crowds points towards 0. This set always
                // uses up its full number of candidates, so skipping the loop would change its
                // points.
                p = {(float)(8 * sx * sx), (float)(32 * rise), (float)(4 * sz)};
                continue; // no test: the last candidate stays
            }
            p = {(float)(4 * sx * sx), (float)(8 * rise + 1.2), (float)(2 * sz)};
            // Accepts points inside an ellipsoid of radius 2 across and about 5.66 high. With r1 =
            // r2 = 0.75 and r3 = 0.5 the point is (1, 4.03, 0) at distance 1.74, and is kept. A
            // negative f is refused even though its height is valid.
            if (f >= 0 && std::sqrt(p.x * p.x + p.z * p.z + 0.125f * p.y * p.y) < 2.0f)
                break;
        }
        most_candidates = std::max(most_candidates, candidates);
        ++bubble_vertex_counts[k];
    }
    return most_candidates;
}

// The frame.

void BubblesScene::set_background_pass(bool background)
{
    background_pass = background;
    // The counts differ by pass, but both use the same shutter of 1/35.
    num_samples = background ? 1 : 7;
    shutter = 1.0f / 35.0f;
}

void BubblesScene::render()
{
    // glClear obeys the colour mask, so a channel left masked by earlier drawing would keep its
    // old contents.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const ChainSettings settings = bubbles_chain_settings(time);
    render_two_layer(*this, *this, chain_shaders, *this, settings);
}

void BubblesScene::draw_sample(float ts)
{
    bubbles_shader.set_float("time", ts);
    // One jitter for all three layers, so they stay aligned within the sample. r1 must be drawn
    // before r2 to keep the sequence repeatable.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = bubbles_projection(r1, r2, window_width, window_height);
    const Mat4 modelview = bubbles_modelview(ts, background_pass);
    bubbles_shader.set_mat4("projection", 1, false, projection.data());
    bubbles_shader.set_mat4("modelview", 1, false, modelview.data());

    const GLsizei w = window_width, h = window_height;
    for (int k = 0; k < bubbles_num_sets; ++k) {
        draw_layer(k);

        // Then added into the sample.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        // draw_layer leaves its own target, viewport, blending and depth state behind, so all of
        // it is set again for each layer.
        glDisable(GL_BLEND);
        set_draw_buffers(1);
        glViewport(0, 0, w, h);
        CHECK_GL_ERROR();
        // Needed before the clear below, which cannot reset depth while depth writes are masked.
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Only the first layer clears; the later ones add to what is there. The clear colour is
        // the zero set in draw_layer.
        if (k == 0)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        CHECK_GL_ERROR();

        // Drawn after set 0 is in the sample and before sets 1 and 2, so the image covers the
        // first set and the other two glow over it.
        if (k == 1)
            draw_monster(ts);
        post_pass(ts);
    }
}

void BubblesScene::draw_layer(int k)
{
    const GLsizei w = window_width, h = window_height;
    if (background_pass) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bubble_layer_half_framebuffer);
        set_draw_buffers(1);
        glViewport(0, 0, w >> 1, h >> 1);
    } else {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bubble_layer_framebuffer);
        set_draw_buffers(1);
        glViewport(0, 0, w, h);
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // Without a depth test overlapping bubbles all contribute, whatever their order.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // In the background's first layer each sprite replaces what it covers.
    if (background_pass && k == 0) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    bubbles_shader.use();
    bubbles_shader.set_float2("radii", bubbles_layer_radii[k], bubbles_layer_radii[k]);
    // The positions and indices are read from this object's own arrays. With a buffer bound, GL
    // would take the pointers as offsets into it.
    unbind_vertex_buffers();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, bubble_positions[k]);
    draw_bubble_set(k);
    CHECK_GL_ERROR();
    glDisableVertexAttribArray(0);
}

void BubblesScene::draw_bubble_set(int k)
{
    // The range ends at count - 1, so generate_bubbles must have filled the set first.
    glDrawRangeElements(GL_POINTS, 0, bubble_vertex_counts[k] - 1, bubble_index_counts[k], GL_UNSIGNED_SHORT,
                        bubble_indices[k]);
    CHECK_GL_ERROR();
}

void BubblesScene::post_pass(float t)
{
    unbind_vertex_buffers();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    bubbles_post_shader.set_float("time", t);
    bubbles_post_shader.use();
    // Must be the size of the layer texture bound below, which is halved in the background pass.
    if (background_pass)
        bubbles_post_shader.set_float2("res", (float)(window_width >> 1), (float)(window_height >> 1));
    else
        bubbles_post_shader.set_float2("res", (float)window_width, (float)window_height);
    glDepthMask(GL_FALSE);
    bind_texture(0, GL_TEXTURE_2D, background_pass ? bubble_layer_half_tex : bubble_layer_tex);
    draw_quad();
    // Restored because the quad is drawn without writing depth, while later clears and draws need
    // the mask on.
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
    unbind_vertex_buffers();
}

void BubblesScene::draw_monster(float t)
{
    unbind_vertex_buffers();
    if (background_pass)
        return;
    const BubblesMonster m = bubbles_monster(t);
    const float w = m.half_width, h = m.half_height;
    // Counter-clockwise from the lower left, in step with quad_coords; draw_sample leaves face
    // culling on, and the reverse order would face away under GL's default.
    const float corners[8] = {-w, -h, w, -h, w, h, -w, h};

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    monster_shader.use();
    monster_shader.set_float2("screen_res", 1280.0f, 720.0f);
    monster_shader.set_float("time", t);
    monster_shader.set_float("switch_view_time", bubbles_switch_view_time);
    enable_quad_attributes(corners, quad_coords);
    // Before the first image there is nothing to show.
    if (m.image >= 0) {
        bind_texture(0, GL_TEXTURE_2D, monster_texs[m.image]);
        draw_quad_indices();
    }
    disable_quad_attributes();
    CHECK_GL_ERROR();
    glDisable(GL_BLEND);
}

static bool init_bubbles_scene()
{
    bubbles_scene = new BubblesScene();
    return true;
}

// Runs during static initialisation, before main, so the constructor must make no GL calls.
// bubbles_scene has a constant initialiser, so its null is set before this and cannot overwrite
// the new pointer.
static const bool bubbles_scene_made = init_bubbles_scene();
