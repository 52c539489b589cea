/*
 * Draws a cloud of particles whose states are worked out once while loading, then seen through a
 * camera computed from the sample time, a noise table and a running spin angle. Loading fills the
 * state textures, the noise and the hand pictures, start makes the render targets, and render
 * needs both done. Each frame draws one or two jittered samples into framebuffers[6], adds them
 * with weights into framebuffers[0], lays the hand over the sum, then post-processes and
 * composites. The update step advances the spin that the next samples read. Random numbers come
 * from file-wide generators, so the order of draws is part of the result.
 */
#include "SpaceScene.h"
#include "GlState.h"
#include "Log.h"
#include "Texture.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

Scene* space_scene = nullptr;

namespace {

// The generator is made on the first call, so it does not depend on the order in which globals are
// initialised. The particle ball, the noise table and then the jitter of every sample draw from
// this one stream, so an extra draw anywhere shifts everything after it.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

// A stream of its own keeps the triangle table from shifting the numbers that the ball, the noise
// and the jitter receive.
Rng& triangle_rng()
{
    static Rng rng = triangle_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

constexpr float frame_seconds = 0.0325f;
constexpr float hand_start = 24.0f;
constexpr int smear_passes = 16;
constexpr float before_smear = 2048.0f;
constexpr float sway_start = 26.6975f;
// The sway stops 1.3325 s after sway_start; the literals in space_sway are derived from that
// difference and must change with either constant.
constexpr float sway_freeze = 28.03f;
constexpr float pi_f = 3.14159265358979f;

// The frames whose display pushes the spin.
constexpr int impulse_frames[9] = {134, 135, 136, 147, 148, 149, 160, 161, 162};

// The angle stays in double through the cosine and sine, and only the results are rounded to
// float.
Mat4 rotation_x_double(double a) { return Mat4::rotation_x_cos_sin((float)std::cos(a), (float)std::sin(a)); }
Mat4 rotation_y_double(double a) { return Mat4::rotation_y_cos_sin((float)std::cos(a), (float)std::sin(a)); }

} // namespace

void fill_space_triangle_table(float* texels, Rng& rng)
{
    for (int i = 0; i < particle_count; ++i) {
        float a = rng.unit();
        float b = rng.unit();
        // Folding mirrors the half of the unit square beyond the diagonal back into the triangle,
        // which keeps the points evenly spread without rejecting any. For example a = 0.8, b = 0.5
        // becomes 0.2, 0.5 with c = 0.3, giving the point (0.11, -0.39).
        if (a + b > 1) {
            a = 1 - a;
            b = 1 - b;
        }
        const float c = 1 - a - b;
        demo_assert((a+b+c)<1.001f);
        texels[4 * i + 0] = a * 0.0f + b * 0.55f + c * -0.55f;
        texels[4 * i + 1] = a * 0.65f + b * -0.65f + c * -0.65f;
        texels[4 * i + 2] = 0;
        texels[4 * i + 3] = 0;
    }
}

// Multiplying before the integer division matters: the counts are 66, 133 and 200, whereas 200 / 3
// * index would end at 198.
int space_pass_count(int index) { return 200 * index / 3; }

float space_step_time(int step) { return (float)step * 0.04f; }

SpaceStatePass space_state_pass(int step) { return {step == 0, space_step_time(step)}; }

// Truncation toward zero makes frame 0 cover almost two frame lengths, one on each side of 24 s.
// At 28.4 s the quotient is about 135.4, so the frame is 135.
int space_frame_number(float time) { return (int)std::trunc((time - hand_start) / frame_seconds); }

bool space_spin_impulse(int k)
{
    return std::find(std::begin(impulse_frames), std::end(impulse_frames), k) != std::end(impulse_frames);
}

// The impulse counts in the same step's turn, and the decay comes last. One impulse from rest
// turns 0.01, then 0.0097 and so on, about 0.01 / 0.03 = 0.33 rad in total. A picture frame spans
// three or four 10 ms steps, and each of them adds its own impulse.
SpaceSpin space_spin_step(SpaceSpin spin, float time)
{
    if (space_spin_impulse(space_frame_number(time)))
        spin.velocity += 0.01f;
    spin.angle += spin.velocity;
    spin.velocity *= 0.97f;
    return spin;
}

int space_hand_frame(float ts)
{
    // Written as a negation so that a NaN time also gives -1. The last picture, 329, is reached at
    // about 34.69 s and then held.
    if (!(ts > hand_start))
        return -1;
    return std::min(space_frame_number(ts), space_hand_frame_count - 1);
}

int space_num_samples(float time) { return time > space_smear_start ? 1 : 2; }

float space_sample_time(float time, int i, int num_samples)
{
    // Two samples lie at the frame time and 1/60 s after it; the shutter's end itself is never
    // sampled.
    return time + space_shutter * ((float)i / (float)num_samples);
}

SpaceAccumulation space_accumulation(float ts, int i, int num_samples)
{
    const int passes = ts > space_smear_start ? smear_passes : 1;
    return {passes, (float)i / (float)num_samples, 1.0f / (float)(num_samples * passes)};
}

float space_accumulation_time(float ts, int j, int passes)
{
    // The passes spread over one shutter length from the sample's time: at ts = 33.2, pass 8 of 16
    // gives 0.5 + 1/60, about 0.517. Before the smear u is negative and the large constant stands
    // in for it.
    const float u = ((float)j / (float)passes) * space_shutter + (ts - space_smear_start);
    return u >= 0 ? u : before_smear;
}

float space_quantise_time(float t) { return std::trunc(t * 1000.0f) / 1000.0f; }


float space_zoom(float tq)
{
    const float x = tq - sway_start;
    // The rise from 1 to 1.5 runs from 26.2975 s to 26.5975 s, so it is complete before the sway
    // begins.
    return 1 + 0.5f * smoothstep01(clamp01((x + 0.4f) / 0.3f));
}

float space_cscale(float tq) { return 1 + 20 * (1 - smoothstep01(clamp01(2 * tq))); }

Mat4 space_projection(float tq, float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    // A pixel is 2 / width in clip space, so a draw between 0 and 1 shifts the image by up to 1.5
    // pixels on each axis. The factor a in jy cancels against the frustum's half height.
    const float a = (float)window_height / (float)window_width;
    const float jx = 3 * r1 / (float)window_width;
    const float jy = 3 * r2 * a / (float)window_height;
    // The window edges stay put while the near plane moves closer, so a larger zoom widens the
    // view: from 90 degrees across at 1 to about 113 degrees at 1.5.
    const float n = 0.125f / space_zoom(tq);
    return Mat4::frustum(0.125f * (jx - 1), 0.125f * (jx + 1), 0.125f * (jy - a), 0.125f * (jy + a), n, 20.0f);
}

SpaceTilt space_tilt(float tq)
{
    // b peaks at 20 s and reaches zero about 6.67 s to either side, so the tilt is exactly nothing
    // before 13.33 s and after 26.67 s. Halfway, at b = 0.5, the angle is 2 * 0.25 * 2 = 1 rad.
    const float b = 1 - 0.15f * std::fabs(tq - 20);
    if (b <= 0)
        return {0, 1, 0};
    if (b >= 1)
        return {2, -0.41614684f, 0.9092974f};
    const float angle = 2 * b * b * (3 - 2 * b);
    return {angle, (float)std::cos((double)angle), (float)std::sin((double)angle)};
}

float space_camera_curve(const NoiseTable& noise, float x)
{
    float s = 3.5f * x;
    // Past half a wave the phase runs three times as fast. The extra term is zero at pi, so the
    // curve has no jump there, only a quicker return swing.
    if (s > pi_f)
        s = s + 2 * (s - pi_f);
    return -0.6f * std::sin(s) - 0.02f * noise_lookup(noise, 10, 15 * x) - 0.01f * noise_lookup(noise, 10, 30 * x);
}

float space_sway(const NoiseTable& noise, float tq)
{
    const float x = tq - sway_start;
    // The weight is zero until sway_start, which cancels whatever the curve gives for negative x,
    // and full 0.2 s later.
    const float w = smoothstep01(clamp01(x / 0.2f));
    if (tq < sway_freeze)
        return space_camera_curve(noise, x) * w;
    // These are the terms of space_camera_curve at x = 1.3325: the phase 4.66375 becomes about
    // 7.708, whose sine times -0.6 is -0.5936, and the noise is read at 15x and 30x. The frozen
    // pose therefore joins the moving one without a jump.
    return (-0.5936225f - 0.02f * noise_lookup(noise, 10, 19.987478f) - 0.01f * noise_lookup(noise, 10, 39.974957f)) *
           w;
}

Mat4 space_view(const NoiseTable& noise, float tq, float spin_angle)
{
    const SpaceTilt tilt = space_tilt(tq);
    const double shake_y = 0.015 * (double)noise_lookup(noise, 4, tq);
    const double shake_x = 0.015 * (double)noise_lookup(noise, 0, tq);
    // The pair of opposite translations makes the spin pivot about a point 2 units down the z axis
    // instead of about the eye. The factors do not commute, so their order is part of the camera
    // move.
    return Mat4::translation(0, 0, -2) * Mat4::rotation_y(-spin_angle) * Mat4::translation(0, 0, 2) *
           Mat4::rotation_z(space_sway(noise, tq)) * Mat4::rotation_x_cos_sin(tilt.c, tilt.s) *
           rotation_y_double(shake_y) * rotation_x_double(shake_x) * Mat4::translation(0, 0, -2) *
           rotation_y_double(0.1 * (double)tq);
}

void reset_space_file_state()
{
    scene_rng() = scene_rng_state.make();
    triangle_rng() = triangle_rng_state.make();
}

SpaceScene::SpaceScene()
    : mb_accum_shader{0, false}, num_samples(0), shutter(0), hand_shader{0, false}, text_shader{0, false},
      tetrahedron_mesh(8, 8), particle_triangle_tex(0), particle_scratch_texture(0), noise_table{}, spin_angle(0),
      spin_velocity(0), hand_frame_texs{}
{
}

SpaceScene::~SpaceScene()
{
    unload();
}

// The order matters: the precompute needs the shaders, the quad, the textures and the raw states
// in place. The ball must also be drawn from scene_rng before the noise table, or both would come
// out different.
void SpaceScene::load()
{
    tetrahedron_mesh.make_regular_tetrahedron();
    load_state_shaders();
    create_quad_vbo();
    set_particle_cloud_state();
    create_state_textures();
    upload_triangle_table();
    upload_initial_states();
    precompute_particles();
    fill_noise_table(noise_table, scene_rng());
    load_hand_frames();
    init_shaders();
}

void SpaceScene::load_state_shaders()
{
    load_update_shader("shaders/space");
    load_init_shader("shaders/space");
    CHECK_GL_ERROR();
}

void SpaceScene::create_state_textures()
{
    glGenFramebuffers(1, &particle_framebuffer);
    create_particle_data_textures(nullptr);
    glGenTextures(1, &particle_triangle_tex);
    create_particle_state_texture(particle_triangle_tex);
    glGenTextures(1, &particle_scratch_texture);
    create_particle_state_texture(particle_scratch_texture);
    CHECK_GL_ERROR();
}

void SpaceScene::upload_triangle_table()
{
    std::vector<float> table((size_t)particle_count * 4);
    fill_space_triangle_table(table.data(), triangle_rng());
    upload_particle_states(particle_triangle_tex, table.data());
}

void SpaceScene::upload_initial_states()
{
    std::vector<float> states((size_t)particle_count * 4);
    fill_particle_ball(states.data(), scene_rng());
    // All four textures get the same ball, since each of the three precomputed ones starts its own
    // run from it.
    for (GLuint texture : particle_data_textures)
        upload_particle_states(texture, states.data());
}

void SpaceScene::precompute_particles()
{
    // Index 0 is skipped and keeps the ball. The others do not continue from one another; each
    // runs from step 0, 399 passes altogether.
    for (int index = 1; index <= 3; ++index)
        for (int step = 0; step < space_pass_count(index); ++step)
            step_particles(index, step);
}

void SpaceScene::step_particles(int index, int step)
{
    // The pass reads a copy of the texture it draws into.
    const GLuint texture = particle_data_textures[index];
    // Sampling a texture while rendering into it is undefined in OpenGL, so the copy has to be
    // renewed before every pass, not once per texture.
    copy_texture_region(texture, particle_scratch_texture, 0, 0, particle_texture_size, particle_texture_size);
    const SpaceStatePass pass = space_state_pass(step);
    if (pass.init)
        init_particle_states(index, particle_scratch_texture);
    else
        update_particle_states(index, particle_scratch_texture, pass.time, true);
}

void SpaceScene::load_hand_frames()
{
    CHECK_GL_ERROR();
    for (int i = 0; i < space_hand_frame_count; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "hand_frames/%08d.png", i);
        hand_frame_texs[i] = load_texture(path, false);
        demo_assert(hand_frame_texs[i] > 0);
        // Wrap modes belong to the bound texture object, so each picture needs them set. With the
        // default border colour, transparent black, lookups outside the picture add nothing.
        glBindTexture(GL_TEXTURE_2D, hand_frame_texs[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        CHECK_GL_ERROR();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SpaceScene::init_shaders()
{
    text_shader.load("shaders/text_v.glsl", nullptr, "shaders/text_f.glsl");

    hand_shader.load("shaders/generic_v.glsl", nullptr, "shaders/hand_f.glsl");
    hand_shader.set_int("tex", 0);

    load_bloom_shaders("shaders/space");
    load_point_shaders("shaders/space");
    // Units 0 to 3 hold the four particle state textures, so the triangle table takes unit 4;
    // draw_sample binds it there.
    particle_shader.set_int("particle_triangle_tex", 4);

    composite_shader.load("shaders/generic_v.glsl", nullptr, "shaders/cubes_composite2_f.glsl");
    composite_shader.set_int("tex0", 0);
    composite_shader.set_int("tex1", 1);

    mb_accum_shader.load("shaders/generic_v.glsl", nullptr, "shaders/mb_accum2_f.glsl");
    mb_accum_shader.set_int("tex0", 0);
    mb_accum_shader.set_int("noise_tex", 1);
    CHECK_GL_ERROR();
}

void SpaceScene::start()
{
    if (started)
        return;
    started = true;
    glGenBuffers(1, &text_vbo);
    glGenBuffers(1, &text_ibo);
    create_textures();
    create_framebuffers();
}

void SpaceScene::create_textures()
{
    create_textures_noise3d(*this, *this, 16);
    linear_sampler = create_linear_sampler();
    create_particle_image_textures(*this);
    glBindTexture(GL_TEXTURE_2D, 0);
    CHECK_GL_ERROR();
}

void SpaceScene::create_framebuffers()
{
    create_framebuffers_basic(*this, *this);
    glGenFramebuffers(1, &post_framebuffer);
    // The post pass draws here, then this target takes render_textures[0]'s place.
    create_spare_target(*this, *this);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, spare_framebuffer);
    set_draw_buffers(1);
    // The colour mask also applies to glClear, so it must be fully open before the target is
    // cleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    CHECK_GL_ERROR();
}

void SpaceScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    if (text_vbo)
        glDeleteBuffers(1, &text_vbo);
    if (text_ibo)
        glDeleteBuffers(1, &text_ibo);
    text_vbo = text_ibo = 0;
    if (particle_triangle_tex)
        glDeleteTextures(1, &particle_triangle_tex);
    if (particle_scratch_texture)
        glDeleteTextures(1, &particle_scratch_texture);
    particle_triangle_tex = particle_scratch_texture = 0;
    // Testing the first name is enough because the pictures are loaded in order from 0, and
    // glDeleteTextures ignores any zeros left after an incomplete load.
    if (hand_frame_texs[0])
        glDeleteTextures(space_hand_frame_count, hand_frame_texs);
    std::fill(std::begin(hand_frame_texs), std::end(hand_frame_texs), 0u);
    release_targets();
}

void SpaceScene::update()
{
    // The spin advances by a fixed amount per call, not by elapsed time, so the speed of the turn
    // depends on how often update runs.
    const SpaceSpin spin = space_spin_step({spin_angle, spin_velocity}, time);
    spin_angle = spin.angle;
    spin_velocity = spin.velocity;
}

void SpaceScene::render()
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    set_draw_buffers(1);
    // The samples are added to this target, so without the clear the previous contents would show
    // through.
    glClear(GL_COLOR_BUFFER_BIT);

    num_samples = space_num_samples(time);
    shutter = space_shutter;
    for (int i = 0; i < num_samples; ++i) {
        const float ts = space_sample_time(time, i, num_samples);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        set_draw_buffers(1);
        draw_sample(ts);

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
        glViewport(0, 0, window_width, window_height);
        set_draw_buffers(1);
        accumulate_sample(ts, i);
        // The hand is laid over the sum so far, once per sample, so that it also covers particles
        // added by the second one. This test also keeps the index -1 from reaching the picture
        // array.
        if (ts > hand_start)
            draw_hand(ts);
    }

    post_process();

    begin_composite(*this);
    bind_texture(1, GL_TEXTURE_2D, noise2d_tex);
    // This must follow post_process, whose swap makes render_textures[0] the post-processed image.
    bind_texture(0, GL_TEXTURE_2D, render_textures[0]);
    unbind_vertex_buffers();
    draw_quad();
    CHECK_GL_ERROR();
}

// Expects the caller to have bound the accumulation target and set num_samples, which the weights
// divide by.
void SpaceScene::accumulate_sample(float ts, int i)
{
    const SpaceAccumulation acc = space_accumulation(ts, i, num_samples);
    mb_accum_shader.use();
    mb_accum_shader.set_float("subtime", acc.subtime);
    mb_accum_shader.set_float("scale", acc.scale);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Plain addition: the scale uniform already carries each pass's share, so the passes of a
    // frame build a weighted mean.
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_CULL_FACE);
    unbind_vertex_buffers();
    bind_texture(1, GL_TEXTURE_2D, noise2d_tex);
    bind_texture(0, GL_TEXTURE_2D, render_textures[6]);
    // The smear's passes differ only in their "time".
    for (int j = 0; j < acc.passes; ++j) {
        mb_accum_shader.set_float("time", space_accumulation_time(ts, j, acc.passes));
        draw_quad();
    }
    CHECK_GL_ERROR();
}

void SpaceScene::draw_hand(float ts)
{
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // This blend expects colour already multiplied by alpha; the source is added whole and only
    // the background is dimmed.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    hand_shader.use();
    // The frames are drawn for this size; the shader fits them to the window.
    hand_shader.set_float2("screen_res", 1280.0f, 720.0f);
    bind_texture(0, GL_TEXTURE_2D, hand_frame_texs[space_hand_frame(ts)]);
    unbind_vertex_buffers();
    draw_quad();
    CHECK_GL_ERROR();
}

void SpaceScene::post_process()
{
    // The post pass reads the frame and writes the spare target, which then
    // takes the frame's place.
    run_post_passes(*this, render_textures[0], spare_framebuffer, time);
    // Texture and framebuffer are swapped together so that each name still refers to the target it
    // is attached to. The next frame then draws into the other pair.
    std::swap(render_textures[0], spare_texture);
    std::swap(framebuffers[0], spare_framebuffer);
}

void SpaceScene::draw_sample(float t)
{
    set_particle_cloud_state();
    // The camera and the particle shader share this rounded time, so they stay in step; a sample
    // at 10.01667 s is drawn as 10.016.
    const float tq = space_quantise_time(t);
    const float a = (float)window_height / (float)window_width;
    // The two draws are separate statements because C++ leaves the evaluation order of function
    // arguments open, and nested calls could swap x and y.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = space_projection(tq, r1, r2, window_width, window_height);
    const Mat4 projection_inv = inverse(projection);
    const Mat4 view = space_view(noise_table, tq, spin_angle);

    begin_particle_points(*this, framebuffers[6], 0);
    particle_shader.use();
    bind_texture(4, GL_TEXTURE_2D, particle_triangle_tex);
    for (int k = 3; k >= 0; --k)
        bind_texture(k, GL_TEXTURE_2D, particle_data_textures[k]);
    particle_shader.set_float("time", tq);
    particle_shader.set_float("aspect_ratio", a);
    particle_shader.set_mat4("modelview", 1, false, view.data());
    particle_shader.set_mat4("projection", 1, false, projection.data());
    particle_shader.set_mat4("projection_inv", 1, false, projection_inv.data());
    particle_shader.set_float("cscale", space_cscale(tq));
    glDisableVertexAttribArray(0);
    draw_particle_points();

    const Mat4 identity = Mat4::identity();
    text_shader.set_mat4("modelview", 1, false, identity.data());
    text_shader.set_mat4("projection", 1, false, projection.data());
}

float SpaceScene::camera_curve(float x) const { return space_camera_curve(noise_table, x); }

void SpaceScene::draw_text(const Mat4& m)
{
    static const Mat4 turn = Mat4::rotation_x(0.5f * pi_f);
    const Mat4 modelview = m * Mat4::scale(0.1f, 0.1f, 0.1f) * turn;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    text_shader.use();
    text_shader.set_mat4("modelview", 1, false, modelview.data());
    glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, text_ibo);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    for (const char* key : {"tickets", "selvenhof.", "join_us"})
        draw_text_object_plain(key);
    glDisableVertexAttribArray(0);
    unbind_vertex_buffers();
    CHECK_GL_ERROR();
}

void SpaceScene::draw_text_object_plain(const char* key)
{
    text_shader.set_float3("colour", 1, 1, 1);
    draw_text_triangles(key);
}

void SpaceScene::draw_text_object(const char* key, bool heading, bool accent, bool bright)
{
    draw_text_label(text_shader, key, heading, accent, bright);
}

static bool init_space_scene()
{
    space_scene = new SpaceScene();
    return true;
}

// Initialising this constant creates the scene during static initialisation, so the constructor
// must work without a GL context. Code running in another file's initialisers may still find
// space_scene null.
static const bool space_scene_made = init_space_scene();
