/*
 * Flies a camera after four glass tetrahedra through a tunnel, and shows each of the first three
 * burning up in turn. schedule decides once per frame which tetrahedron the camera follows and
 * whether it burns; render then steps the clouds and starts the two-layer chain. Each pass draws
 * samples through draw_sample, where sample_setup works out camera and jitter before anything that
 * needs a path position is drawn. is_burning, camera_tet and background_pass are the shared state
 * that selects what is drawn. Paths are functions of time, so nothing moves in update.
 */
#include "TunnelScene.h"
#include "CloudVolume.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Texture.h"
#include "scenes.h"
#include "tunnel_growth_images.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

Scene* tunnel_scene = nullptr;

namespace {

// Created at the first draw and kept for the life of the program; this scene's sequence is
// separate from those of other source files.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

// Running total for the whole program, not reset per frame. Code that bypasses random_unit would
// not be counted.
uint64_t random_draws = 0;

float random_unit()
{
    ++random_draws;
    return scene_rng().unit();
}

constexpr int tunnel_segments = 64;
constexpr int tunnel_rings = 256;
constexpr float tunnel_radius = 4.0f;
constexpr float tunnel_half_length = 64.0f;
constexpr float camera_distance = 2.5f;
constexpr float billboard_half_size = 3.0f;
constexpr int smoothing_taps = 16;



// Ready-made uniform names, in step with tunnel_num_tetrahedra: a larger count would leave null
// entries at the end.
const char* const mat_names[tunnel_num_tetrahedra] = {"tetrahedra_mats[0]", "tetrahedra_mats[1]",
                                                      "tetrahedra_mats[2]", "tetrahedra_mats[3]"};
const char* const inv_names[tunnel_num_tetrahedra] = {"tetrahedra_mats_inv[0]", "tetrahedra_mats_inv[1]",
                                                      "tetrahedra_mats_inv[2]", "tetrahedra_mats_inv[3]"};

// The screen rectangles the cloud is drawn in (NDC corners in quad order).
const float cloud_rect_wide[8] = {-0.7f, -1.0f, 0.7f, -1.0f, 0.7f, 0.8f, -0.7f, 0.8f};
const float cloud_rect[8] = {-0.5f, -0.65f, 0.45f, -0.65f, 0.45f, 0.7f, -0.5f, 0.7f};

} // namespace

uint64_t tunnel_random_draws() { return random_draws; }

// A raised-cosine window: 0 at both ends (k = 0 and 15), 0.75 at k = 5 and almost 1 at 7 and 8.
// The weights sum to 7.5, so users have to divide by the sum.
float tunnel_smoothing_weight(int k)
{
    return (float)((1 - std::cos(2 * M_PI * k / (smoothing_taps - 1))) / 2);
}

// Two ramps added: a linear one from 31 to 34 and a cubed one from 40 to 45. The result goes from
// 0 to 2; at t = 42.5 it is 1 + 0.125.
float tunnel_burn_up(float t)
{
    const float u = clamp01((t - 31) / 3);
    const float w = clamp01((t - 40) / 5);
    return (float)std::pow((double)w, 3.0) + u;
}

// Construction and lifecycle.

TunnelScene::TunnelScene()
    : glass_shader{0, false}, tunnel_shader{0, false}, cloud_gen_shader{0, false}, cloud_render_shader{0, false},
      electric_shader{0, false}, electric_render_shader{0, false}, tetrahedron_mesh(8, 8),
      tunnel_mesh(24576, 32768), tet_switch_times{}, background_pass(false), num_samples(0), shutter(0),
      travel_speed(0), burn_duration(0), camera_tet(0), previous_burn_end(0), arc_image_textures{}, arc_tex(0),
      arc_framebuffer(0), cloud_volume_tex(0), cloud_volume_next_tex(0), cloud_framebuffer(0), nearest_sampler(0),
      burn_start_time(0), tet_texture(0), is_burning(false)
{
    // Runs during static initialisation, so it fills memory only. travel_speed and burn_duration
    // stay 0 until the first sample_setup.
    for (Mat4& m : tetrahedra_mats)
        m = Mat4::identity();
    std::memset(arc_images, 0, sizeof arc_images);
}

TunnelScene::~TunnelScene() { unload(); }

void TunnelScene::load()
{
    tet_texture = load_texture("images/tet.png", true);
    build_scene_data();
    init_shaders();
}

void TunnelScene::build_scene_data()
{
    // The moment each tetrahedron starts to burn, in ascending order as schedule needs. The 1000
    // keeps the last one from burning, and there is no arc image for it.
    const float switch_times[tunnel_num_tetrahedra] = {11.631f, 23.287f, 34.918f, 1000.0f};
    std::copy(switch_times, switch_times + tunnel_num_tetrahedra, tet_switch_times);
    copy_arc_images();

    tetrahedron_mesh.make_regular_tetrahedron();
    tetrahedron_mesh.transform(Mat4::diagonal(0.999f, 0.999f, 0.999f, 1));
    // Computed after the transform so that the normals fit the final shape.
    tetrahedron_mesh.compute_normals();

    // The negative determinant turns the winding, so the inside is the front.
    tunnel_mesh.make_cylinder(tunnel_segments, false, false, tunnel_rings);
    tunnel_mesh.transform(Mat4::diagonal(-tunnel_radius, -tunnel_radius, -tunnel_half_length, 1));
    // The tunnel shader has no use for normals; the uploaded block is zero.
    for (uint32_t i = 0; i < tunnel_mesh.vcount; ++i)
        tunnel_mesh.normals[i] = {0, 0, 0};
}

void TunnelScene::copy_arc_images()
{
    // Stops the build if the image data and the member array differ in size, since the copy below
    // takes its length from the destination.
    static_assert(sizeof tunnel_growth_images == sizeof arc_images, "three 512 x 512 images");
    std::memcpy(arc_images, tunnel_growth_images, sizeof arc_images);
}

void TunnelScene::init_shaders()
{
    // The units set here have to match the bind_texture calls in the draw methods: for the
    // billboard, the arc pattern on 0 and the noise on 1.
    electric_render_shader.load("shaders/electric_render_v.glsl", nullptr, "shaders/electric_render_f.glsl");
    electric_render_shader.set_int("tex0", 0);
    electric_render_shader.set_int("tex1", 1);

    electric_shader.load("shaders/generic_v.glsl", nullptr, "shaders/electric_f.glsl");
    electric_shader.set_int("tex0", 0);

    glass_shader.load("shaders/glass_v.glsl", nullptr, "shaders/glass_f.glsl");
    glass_shader.set_int("tex0", 0);
    glass_shader.set_int("tex1", 1);

    chain_shaders.load(*this, true);

    tunnel_shader.load("shaders/tunnel_v.glsl", nullptr, "shaders/tunnel_f.glsl");
    tunnel_shader.set_int("tex0", 0);

    cloud_gen_shader.load("shaders/cloud_gen_v.glsl", nullptr, "shaders/cloud_gen_f.glsl");
    cloud_gen_shader.set_int("tex0", 0);
    cloud_gen_shader.set_int("noise_tex", 1);

    cloud_render_shader.load("shaders/cloud_render_v.glsl", nullptr, "shaders/cloud_render_f.glsl");
    cloud_render_shader.set_int("tex0", 0);
    cloud_render_shader.set_int("noise_tex", 1);
    cloud_render_shader.set_int("arc_tex", 2);
    CHECK_GL_ERROR();
}

void TunnelScene::start()
{
    // Texture storage made with glTexStorage2D is immutable, so a second run on the same names
    // would fail. The textures come before the framebuffers that use them.
    if (started)
        return;
    started = true;
    create_textures();
    create_framebuffers();
}

void TunnelScene::update() {}

void TunnelScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    if (tet_texture)
        glDeleteTextures(1, &tet_texture);
    tet_texture = 0;
    // The arc and cloud names are copies of entries in the shared target arrays, so after the
    // release they are only set to 0.
    release_targets();
    arc_image_textures[0] = arc_image_textures[1] = arc_image_textures[2] = 0;
    arc_tex = arc_framebuffer = cloud_volume_tex = cloud_volume_next_tex = cloud_framebuffer = 0;
}

void TunnelScene::create_textures()
{
    nearest_sampler = create_nearest_sampler();

    // Standard targets, the 16^3 noise volume, then the 128^2 noise texture.
    create_textures_noise3d(*this, *this, 16);
    // The three images take entries 1, 10 and 15 of render_textures, in the order of the
    // tetrahedra they belong to.
    for (int k = 0; k < 3; ++k)
        arc_image_textures[k] = render_textures[k == 0 ? 1 : k == 1 ? 10 : 15];
    arc_tex = render_textures[14];
    cloud_volume_tex = render_textures[3];
    cloud_volume_next_tex = render_textures[8];

    for (int k = 0; k < 3; ++k) {
        glBindTexture(GL_TEXTURE_2D, arc_image_textures[k]);
        CHECK_GL_ERROR();
        // Nearest sampling hands the shader the stored 16-bit values unmixed; neighbouring texels
        // are not averaged.
        set_texture_sampling(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_R16, tunnel_arc_size, tunnel_arc_size);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tunnel_arc_size, tunnel_arc_size, GL_RED, GL_UNSIGNED_SHORT,
                        arc_images[k]);
        CHECK_GL_ERROR();
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    glBindTexture(GL_TEXTURE_2D, arc_tex);
    CHECK_GL_ERROR();
    // Unlike the images, this is a picture to be shown enlarged on the billboard, hence linear
    // filtering. It gets no data here; draw_arc_pattern fills it before each use.
    set_texture_sampling(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_LINEAR);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, tunnel_arc_size, tunnel_arc_size);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);

    // Both cloud volumes start empty: the first generation reads zeros.
    create_cloud_volumes(cloud_volume_tex, cloud_volume_next_tex, tunnel_cloud_size, GL_CLAMP_TO_EDGE,
                         GL_CLAMP_TO_EDGE);
}

void TunnelScene::create_framebuffers()
{
    // The two names are taken only after the shared call has filled the framebuffers array.
    create_framebuffers_dof(*this, *this);
    cloud_framebuffer = framebuffers[1];
    arc_framebuffer = framebuffers[15];
}

// Paths and camera target.

Vec3 TunnelScene::tet_helix_position(int a, float t) const
{
    // A turn of 0.8 radians per second at radius 1, with neighbours one radian and 1.5 units
    // apart. Travel is towards -z, so number 3 leads and number 0 trails. travel_speed must be set
    // already, which sample_setup does.
    const double angle = 0.8 * t + a;
    return {(float)std::cos(angle), (float)std::sin(angle), -travel_speed * t - 1.5f * (a - 2)};
}

Vec3 TunnelScene::tet_burn_position(int a, float t0, float t) const
{
    // Over d seconds the radius opens from 1 to 4, the tunnel wall, while the forward speed drops
    // from v to v / 3. With v = 17 and d = 4 it covers 17 * (4 - 4 / 3), about 45.3 units instead
    // of 68. Since e and the angle are both capped, it then stands still. At t0 it meets the helix
    // in position and forward speed. d must not be 0.
    const float v = travel_speed, d = burn_duration;
    const float e = std::min(std::max(t - t0, 0.0f), d);
    const float r = 1 + 3 * e / d;
    const float z = -v * t0 - 1.5f * (a - 2) - v * (e - e * e / (3 * d));
    const float angle = (float)(0.8 * std::min(t, t0 + d) + a);
    return {r * std::cos(angle), r * std::sin(angle), z};
}

Vec3 TunnelScene::tet_position(int a, float t) const
{
    // The drift outwards starts burn_duration before the switch time, so the tetrahedron reaches
    // the wall just as it starts to burn: number 0 leaves the helix at 7.631 and arrives at
    // 11.631.
    const float ts = tet_switch_times[a] - burn_duration;
    return t < ts ? tet_helix_position(a, t) : tet_burn_position(a, ts, t);
}

Vec3 TunnelScene::smoothed_tet_position(int a, float t) const
{
    // Averages the path from 1 second ahead of t to 1.1 seconds behind it, so the camera does not
    // copy each turn of the helix and begins to react before the target does. Dividing by the
    // summed weights keeps the result on the scale of the positions.
    Vec3 sum = {0, 0, 0};
    float weights = 0;
    for (int k = 0; k < smoothing_taps; ++k) {
        const float w = tunnel_smoothing_weight(k);
        const float f = (float)k / (smoothing_taps - 1);
        const float offset = 1.1f * f - (1 - f);
        sum = sum + w * tet_position(a, t - offset);
        weights += w;
    }
    return sum * (1 / weights);
}

// The frame.

void TunnelScene::schedule()
{
    // The camera stays with a tetrahedron until tunnel_burn_length after its switch time, then
    // goes to the next; previous_burn_end holds the moment it took over, or 0 for the first.
    previous_burn_end = 0;
    camera_tet = tunnel_num_tetrahedra - 1;
    for (int i = 0; i < tunnel_num_tetrahedra; ++i) {
        if (tet_switch_times[i] > time - tunnel_burn_length) {
            camera_tet = i;
            break;
        }
        previous_burn_end = tet_switch_times[i] + tunnel_burn_length;
    }
    // Taken from the frame's time, so all samples of a frame agree. burn_start_time keeps its old
    // value between burns and means something only while is_burning is set.
    is_burning = time >= tet_switch_times[camera_tet];
    if (is_burning)
        burn_start_time = tet_switch_times[camera_tet];
}

int TunnelScene::samples_in_pass(bool background) const
{
    // During a burn both passes drop to a single sample; otherwise the foreground gets more than
    // the background.
    if (is_burning)
        return 1;
    return background ? 2 : 7;
}

void TunnelScene::set_background_pass(bool background)
{
    // Must be set before the samples of a pass are drawn: draw_sample and sample_setup read it to
    // choose what to draw and how many random numbers to take.
    background_pass = background;
    num_samples = samples_in_pass(background);
    shutter = 1.0f / 35.0f;
}

void TunnelScene::render()
{
    // Has to come first, because the cloud step and both sample counts depend on is_burning. The
    // clouds advance once per frame, not per sample.
    schedule();
    if (is_burning)
        generate_clouds(time - burn_start_time);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ChainSettings settings;
    settings.background_samples = samples_in_pass(true);
    settings.foreground_samples = samples_in_pass(false);
    settings.shutter = 1.0f / 35.0f;
    settings.coc = 0.01f;
    settings.bokeh_brightness = 0.2f;
    render_two_layer(*this, *this, chain_shaders, *this, settings);
}

TunnelSample TunnelScene::sample_setup(float t)
{
    TunnelSample s;
    // The path functions read these two members, so they are set before the smoothed target is
    // computed below and before any tetrahedron is drawn.
    travel_speed = 17;
    burn_duration = 4;

    // The number of draws depends on the pass: three for the background, four for the foreground
    // and five for the foreground in a burn. Changing the order or the conditions shifts all later
    // jitter.
    s.r1 = random_unit();
    s.r2 = random_unit();
    s.glass_rayjitter = background_pass ? 0.0f : random_unit();
    s.tunnel_rayjitter = random_unit();
    s.cloud_rayjitter = !background_pass && is_burning ? random_unit() : 0.0f;

    const float a = (float)window_height / (float)window_width;
    s.jx = 3 * s.r1 / (float)window_width;
    s.jy = 3 * s.r2 * a / (float)window_height;

    // From 40 to 46.5 seconds the angle opens from 0.3 pi to 0.7 pi. A burn adds a wobble that
    // starts at 0.05 radians and dies down as 1 / (e + 1).
    const float c = clamp01((t - 40) / 6.5f);
    double fov = (0.3 + 0.4 * c * c) * M_PI;
    const float e = t - burn_start_time;
    if (is_burning)
        fov += 0.05 * std::cos(16 * e / (e + 1)) / (e + 1);
    s.fov = (float)fov;
    // The frustum's edges stay 2 apart, so the near distance alone sets the width of the view: 0.3
    // pi gives about 0.785, and 0.7 pi about 0.204.
    s.znear = (float)(0.4 / std::tan(fov / 2));
    s.frustum[0] = s.jx - 1;
    s.frustum[1] = s.jx + 1;
    s.frustum[2] = s.jy - a;
    s.frustum[3] = s.jy + a;
    s.projection = Mat4::frustum(s.frustum[0], s.frustum[1], s.frustum[2], s.frustum[3], s.znear, tunnel_zfar);

    // When the camera takes over a new target, sm goes from 0 to 1 in 3 seconds and blends
    // position, yaw and pitch from a free swing on the tunnel axis to the target.
    const float since_burn = t - previous_burn_end;
    const float sm = smoothstep01(clamp01(since_burn / 3));
    s.target = smoothed_tet_position(camera_tet, t);
    s.eye = (1 - sm) * Vec3{0, 0, -travel_speed * t} + sm * s.target;
    // d shrinks from 1.5 to 0.5 in the last 2 seconds before the burn, which makes the yaw and
    // pitch towards an off-axis target steeper. The cosine takes at most 0.25 away, so d stays at
    // 0.25 or more and the length of p cannot be 0.
    const float h = clamp01((tet_switch_times[camera_tet] - t) / 2);
    const float d = 0.5f * (1 - h) + 1.5f * h + 0.25f * std::cos(time);
    const Vec3 p = {s.target.x, s.target.y, d};
    const Vec3 u = p * (1 / length(p));
    const float yaw0 = std::atan2(u.x, u.z);
    const float pitch0 = std::asin(-u.y);
    s.yaw = 0.7f * std::cos(since_burn / 2) * (1 - sm) + yaw0 * sm;
    s.pitch = pitch0 * sm + 0.6f * since_burn * (1 - sm);
    s.rotation = Mat4::rotation_x(s.pitch) * Mat4::rotation_y(s.yaw);
    // The pull-back is applied after the rotation, so the camera orbits s.eye at a distance of
    // 2.5. The draw methods subtract s.eye themselves.
    s.view = Mat4::translation(0, 0, -camera_distance) * s.rotation;
    // Drops to 0 at the start of a burn and recovers slowly: 0.5 after 2.5 seconds.
    s.fade = is_burning ? e / (e + 2.5f) : 1.0f;
    return s;
}

void TunnelScene::draw_sample(float t)
{
    if (is_burning) {
        // The arc pattern of this sample's time; it ends on framebuffer 0.
        draw_arc_pattern(t - burn_start_time);
        // draw_arc_pattern has switched to its own target and then to framebuffer 0, so the
        // sample's target must be bound again before anything is drawn.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        glDisable(GL_BLEND);
    }
    const TunnelSample s = sample_setup(t);

    glClearColor(0, 0, 0, 0);
    begin_sample_pass(1, window_width, window_height);
    glass_shader.set_mat4("projection", 1, false, s.projection.data());
    tunnel_shader.set_mat4("projection", 1, false, s.projection.data());
    electric_render_shader.set_mat4("projection", 1, false, s.projection.data());
    CHECK_GL_ERROR();
    glUseProgram(0);
    unbind_vertex_buffers();
    glDisable(GL_BLEND);

    // Glass and tunnel both write depth and come first; the billboard and the clouds go over them
    // without writing it. The background pass holds the tunnel alone.
    if (!background_pass)
        draw_glass(s, t);
    draw_tunnel(s, t);
    if (!background_pass && is_burning) {
        draw_electric_billboard(s, t);
        draw_cloud_pass(s, t);
    }

    // The burn effects leave depth writes off, and GL's depth clear obeys that mask, so the next
    // sample needs it on again.
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
    unbind_vertex_buffers();
}

void TunnelScene::draw_tunnel(const TunnelSample& s, float t)
{
    tunnel_shader.use();
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    tunnel_shader.set_float("time", t);
    tunnel_shader.set_float("aspect_ratio", (float)window_width / (float)window_height);
    tunnel_shader.set_int("background", background_pass ? 1 : 0);
    tunnel_shader.set_float2("jitter", s.jx, s.jy);
    tunnel_shader.set_float("rayjitter", s.tunnel_rayjitter);
    tunnel_shader.set_float4("frustum", s.frustum[0], s.frustum[1], s.frustum[2], s.frustum[3]);
    tunnel_shader.set_float("fade", s.fade);
    bind_texture(0, GL_TEXTURE_3D, noise3d_tex);
    // The 128-unit tube follows the camera in steps of 8 units.
    tunnel_shader.set_float("z_offset", std::floor(s.eye.z * 0.125f) * 8);
    // fmod keeps the sign, so on the way along -z the shift lies between 0 and 8. At eye.z = -20
    // it is +4, which puts the tube's centre at world z = -16, a multiple of 8, and keeps the tube
    // around the camera however far it has gone.
    const Mat4 modelview = s.view * Mat4::translation(-s.eye.x, -s.eye.y, -std::fmod(s.eye.z, 8.0f));
    tunnel_shader.set_mat4("modelview", 1, false, modelview.data());
    tunnel_mesh.draw(true);
    CHECK_GL_ERROR();
}

void TunnelScene::draw_glass(const TunnelSample& s, float t)
{
    const Mat4 modelview = s.view * Mat4::translation(-s.eye.x, -s.eye.y, -s.eye.z);
    const Mat4 modelview_inv = inverse(modelview);
    glass_shader.use();
    glass_shader.set_int("background", 0);
    glass_shader.set_float("rayjitter", s.glass_rayjitter);
    glass_shader.set_mat4("modelview", 1, false, modelview.data());
    glass_shader.set_mat4("modelview_inv", 1, false, modelview_inv.data());
    glass_shader.set_float4("frustum", s.frustum[0], s.frustum[1], s.frustum[2], s.frustum[3]);
    glass_shader.set_float("znear", s.znear);
    glass_shader.set_float("time", t);
    bind_texture(1, GL_TEXTURE_2D, tet_texture);
    // These two act on the texture bound just before, so they must stay between the two
    // bind_texture calls.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    bind_texture(0, GL_TEXTURE_3D, noise3d_tex);

    // All matrices and their inverses are uploaded before the first draw, because the shader holds
    // the whole set while drawing each one. Each tetrahedron turns slowly, with its number as the
    // starting angle.
    for (int i = 0; i < tunnel_num_tetrahedra; ++i) {
        const Vec3 q = tet_position(i, t);
        const double td = t;
        tetrahedra_mats[i] = Mat4::translation(q.x, q.y, q.z) * Mat4::rotation_x((float)(i + 0.03 * td)) *
                             Mat4::rotation_y((float)(0.04 * td));
        glass_shader.set_mat4(mat_names[i], 1, false, tetrahedra_mats[i].data());
        const Mat4 inv = inverse(tetrahedra_mats[i]);
        glass_shader.set_mat4(inv_names[i], 1, false, inv.data());
    }
    glass_shader.set_float("burn_up", tunnel_burn_up(t));

    glDisable(GL_BLEND);
    for (int i = 0; i < tunnel_num_tetrahedra; ++i) {
        // The burning one is left out here; the billboard and the cloud are drawn at its position
        // instead. Its matrix is still in the uploaded set.
        if (is_burning && i == camera_tet)
            continue;
        glass_shader.set_mat4("object", 1, false, tetrahedra_mats[i].data());
        tetrahedron_mesh.draw(true);
    }
    CHECK_GL_ERROR();
}

// Burn-up effects.

void TunnelScene::draw_arc_pattern(float e)
{
    // Turns the stored image of the burning tetrahedron into this moment's pattern in arc_tex. The
    // colour mask is restored at the end, but the viewport, the depth mask and the blend state
    // stay as set here.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, arc_framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, arc_tex, 0);
    glViewport(0, 0, tunnel_arc_size, tunnel_arc_size);
    set_draw_buffers(1);
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    // There are three arc images, so the last tetrahedron must not get here.
    demo_assert(camera_tet >= 0 && camera_tet < 3);
    bind_texture(0, GL_TEXTURE_2D, arc_image_textures[camera_tet]);
    electric_shader.use();
    electric_shader.set_float("time", e);
    unbind_vertex_buffers();
    draw_quad();
    CHECK_GL_ERROR();

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void TunnelScene::draw_electric_billboard(const TunnelSample& s, float t)
{
    demo_assert(camera_tet > -1);
    const Vec3 q = tet_position(camera_tet, t);
    // The transposed rotation is its inverse and cancels the one inside s.view, so the quad faces
    // the camera whatever the yaw and pitch.
    const Mat4 modelview = s.view * Mat4::translation(q.x - s.eye.x, q.y - s.eye.y, q.z - s.eye.z) *
                           transpose(s.rotation) *
                           Mat4::scale(billboard_half_size, billboard_half_size, billboard_half_size);

    // The glow is added to the picture. Alpha is masked so that the sample keeps the alpha already
    // drawn, and with no depth test the tunnel wall cannot cut into the quad.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    bind_texture(1, GL_TEXTURE_2D, noise2d_tex);
    bind_texture(0, GL_TEXTURE_2D, arc_tex);

    electric_render_shader.use();
    electric_render_shader.set_float("time", t - burn_start_time);
    // Height over width, the inverse of what draw_tunnel passes under the same name.
    electric_render_shader.set_float("aspect_ratio", (float)window_height / (float)window_width);
    electric_render_shader.set_mat4("modelview", 1, false, modelview.data());
    unbind_vertex_buffers();
    draw_quad();
    CHECK_GL_ERROR();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void TunnelScene::draw_cloud_pass(const TunnelSample& s, float t)
{
    demo_assert(camera_tet > -1);
    const Vec3 q = tet_position(camera_tet, t);
    // Only a shift to the burning tetrahedron, with no turn or scale of its own, so the cloud
    // stays aligned with the world axes.
    const Mat4 model = s.view * Mat4::translation(q.x - s.eye.x, q.y - s.eye.y, q.z - s.eye.z);
    const Mat4 model_inv = inverse(model);

    cloud_render_shader.set_float2("jitter", s.jx, s.jy);
    cloud_render_shader.set_float("rayjitter", s.cloud_rayjitter);
    cloud_render_shader.set_mat4("modelview", 1, false, model.data());
    // Elements 12 to 14 are the translation of the inverse, which is the camera's position as seen
    // from the cloud's centre.
    cloud_render_shader.set_float3("cam_origin", model_inv[12], model_inv[13], model_inv[14]);
    cloud_render_shader.set_float4("frustum", s.frustum[0], s.frustum[1], s.frustum[2], s.frustum[3]);
    cloud_render_shader.set_float("znear", s.znear);
    cloud_render_shader.set_float("time", t - burn_start_time);
    CHECK_GL_ERROR();
    draw_clouds();
}

// The leading :: is needed because the member draw_cloud_pass hides the free function of that
// name. The third tetrahedron gets the larger rectangle; outside it no cloud is drawn.
void TunnelScene::draw_clouds()
{
    ::draw_cloud_pass(cloud_render_shader, arc_tex, noise3d_tex, cloud_volume_tex,
                      camera_tet == 2 ? cloud_rect_wide : cloud_rect);
}

void TunnelScene::generate_clouds(float e)
{
    // Takes the time since the burn started. Each call builds on the previous volume, and the two
    // names passed last are the pair it reads and writes.
    cloud_gen_shader.set_float("time", e);
    generate_cloud_layers(cloud_framebuffer, tunnel_cloud_size, cloud_gen_shader, noise3d_tex, nearest_sampler,
                          cloud_volume_tex, cloud_volume_next_tex);
}

static bool init_tunnel_scene()
{
    tunnel_scene = new TunnelScene();
    return true;
}

// Its initialiser creates the scene before main; the value itself carries no meaning.
static const bool tunnel_scene_made = init_tunnel_scene();
