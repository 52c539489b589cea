/*
 * Advances a particle cloud by one fixed step per frame and averages several jittered views of it
 * into a motion-blurred picture, with a title faded in on top. Two state textures swap roles: each
 * step reads one and writes the other, and the samples are drawn from both. Every sample goes
 * through the post passes into framebuffer 6 and is then added to framebuffer 0, which the
 * composite reads. load must come before start, which uploads the particles load has filled in.
 * The step counter and the generator belong to the file, not to the scene object.
 */
#include "IntroScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Texture.h"
#include <algorithm>

Scene* intro_scene = nullptr;

namespace {

// Update passes issued so far; never reset during the show.
int particle_step_count = 0;

// Serves both the starting ball and the per-sample jitter, so the number of draws in one shifts
// the values the other gets.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// Over the near distance of 0.125 this is a slope of 1.75, a view about 120.5 degrees across.
constexpr float near_half_width = 0.21875f;
constexpr float znear = 0.125f;
constexpr float zfar = 512.0f;
// Simulated time per rendered frame, whatever the real frame time: 25 frames make one simulated
// second.
constexpr float step_seconds = 0.04f;
constexpr float cut_time = 6.0f;

} // namespace

Mat4 intro_view_matrix(float t)
{
    // Decided per sample, so a frame that straddles the cut can mix both shots.
    const bool first = t <= cut_time;
    const float theta = first ? 0.5f : 1.5f;
    const float x0 = first ? 0.0f : 2.0f;
    const float y0 = first ? -1.0f : -2.2f;
    const float z0 = 0.04f * t + (first ? -2.5f : -0.5f);
    return Mat4::rotation_x(theta) * Mat4::translation(x0, y0, z0) * Mat4::rotation_y(0.04f * t);
}

IntroFrustum intro_frustum(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    const float aspect = (float)window_height / (float)window_width;
    // aspect over the height is 1 / width, so both edges use the same unit: a draw of 1 moves
    // either one outward by half a pixel.
    return {-near_half_width * (1 + r1 / (float)window_width),
            near_half_width * (1 + r2 * aspect / (float)window_height), -near_half_width * aspect,
            near_half_width * aspect};
}

Mat4 intro_projection(const IntroFrustum& f)
{
    return Mat4::frustum(f.left, f.right, f.bottom, f.top, znear, zfar);
}

IntroStep intro_step(int n)
{
    // The two indices are always different and swap with each step: n = 4 gives 0, 1 and time
    // 0.16.
    return {n & 1, (n + 1) & 1, (float)n * step_seconds};
}

IntroSample intro_sample(float time, int i)
{
    // The fraction starts at 0 and stays below 1, so the end of the shutter interval is never
    // sampled.
    return {time + intro_shutter * (float)i / (float)intro_num_samples, (float)i / (float)intro_num_samples};
}

float intro_title_fade(float time)
{
    // Starts at the camera cut: 0 up to 6 s, 0.5 at 6.25 s, 1 from 6.5 s.
    return std::min(std::max((time - cut_time) * 2.0f, 0.0f), 1.0f);
}

// Puts counter and generator back to their starting values so that a run can be repeated. A
// particle ball already filled is left as it is.
void reset_intro_file_state()
{
    particle_step_count = 0;
    scene_rng() = scene_rng_state.make();
}

int intro_step_count() { return particle_step_count; }

IntroScene::IntroScene()
    : mb_accum_shader{0, false}, num_samples(0), shutter(0), initial_particle_data(nullptr), title_texture(0)
{
}

IntroScene::~IntroScene()
{
    unload();
    composite_shader.destroy();
    particle_shader.destroy();
    bloom_blur_shader.destroy();
    bloom_downsample_shader.destroy();
    postproc_shader.destroy();
    particle_init_shader.destroy();
    particle_update_shader.destroy();
    mb_accum_shader.destroy();
}

void IntroScene::load()
{
    // A repeated load keeps the buffer but refills it with the generator's next numbers.
    if (!initial_particle_data)
        initial_particle_data = new float[(size_t)particle_count * 4];
    fill_particle_ball(initial_particle_data, scene_rng());
    init_shaders();
}

void IntroScene::init_shaders()
{
    load_bloom_shaders("shaders/intro");
    load_init_shader("shaders/intro");
    load_update_shader("shaders/intro");
    load_point_shaders("shaders/intro");

    composite_shader.load("shaders/generic_v.glsl", nullptr, "shaders/cubes_composite2_f.glsl");
    // Units 0, 1 and 2 are the accumulated picture, the noise and the title, as render binds them.
    composite_shader.set_int("tex0", 0);
    composite_shader.set_int("tex1", 1);
    composite_shader.set_int("tex2", 2);

    mb_accum_shader.load("shaders/generic_v.glsl", nullptr, "shaders/mb_accum_f.glsl");
    mb_accum_shader.set_int("tex0", 0);
    CHECK_GL_ERROR();
}

void IntroScene::start()
{
    if (started)
        return;
    started = true;
    create_textures();
    create_framebuffers();
    create_particle_uv_buffer();
    set_particle_cloud_state();
    // Both textures are initialised because the first step reads one of them before anything has
    // been written there.
    init_particle_states(0, 0);
    init_particle_states(1, 0);
}

void IntroScene::create_textures()
{
    create_textures_noise2d(*this, *this);
    title_texture = load_texture("images/title.png", false);
    linear_sampler = create_linear_sampler();
    // Needs the array that load allocated, so start cannot come first.
    create_particle_data_textures(initial_particle_data);
    create_particle_image_textures(*this);
    glBindTexture(GL_TEXTURE_2D, 0);
    CHECK_GL_ERROR();
}

void IntroScene::create_framebuffers()
{
    create_framebuffers_basic(*this, *this);
    glGenFramebuffers(1, &particle_framebuffer);
    glGenFramebuffers(1, &post_framebuffer);
    create_quad_vbo();
}

void IntroScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    if (particle_uv_buffer)
        glDeleteBuffers(1, &particle_uv_buffer);
    // Zeroed, like the pointer below, so that the destructor can call unload again.
    particle_uv_buffer = 0;
    delete[] initial_particle_data;
    initial_particle_data = nullptr;
    release_targets();
}

void IntroScene::update() {}

void IntroScene::step_particles(int target, int n)
{
    // target ^ 1 is the other texture of the pair. GL leaves reading a texture while rendering
    // into it undefined, so the source must differ from the target.
    update_particle_states(target, particle_data_textures[target ^ 1], intro_step(n).time, false);
}

void IntroScene::render()
{
    // glClear respects the colour mask, so a channel left masked would keep the last frame's sum.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    set_particle_cloud_state();

    const int n = particle_step_count;
    // Counted once per frame, outside the sample loop, so all samples see the same pair of states.
    particle_step_count = n + 1;
    const IntroStep step = intro_step(n);
    step_particles(step.write, n);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    set_draw_buffers(1);
    glClear(GL_COLOR_BUFFER_BIT);

    num_samples = intro_num_samples;
    shutter = intro_shutter;
    for (int i = 0; i < num_samples; ++i) {
        const IntroSample sample = intro_sample(time, i);
        // The accumulation below leaves additive blending on, which would otherwise carry over
        // into the next sample.
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        set_draw_buffers(1);
        draw_sample(sample.t, sample.fraction, step.write);

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
        glViewport(0, 0, window_width, window_height);
        set_draw_buffers(1);
        mb_accum_shader.use();
        mb_accum_shader.set_float("time", sample.fraction);
        // Each sample is added at 1 / num_samples, so the sum is an average and the brightness
        // does not depend on the count.
        mb_accum_shader.set_float("scale", 1.0f / (float)num_samples);
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_CULL_FACE);
        bind_texture(0, GL_TEXTURE_2D, render_textures[6]);
        draw_quad();
        CHECK_GL_ERROR();
    }

    begin_composite(*this);
    composite_shader.set_float("tex2_fade", intro_title_fade(time));
    bind_texture(2, GL_TEXTURE_2D, title_texture);
    bind_texture(1, GL_TEXTURE_2D, noise2d_tex);
    bind_texture(0, GL_TEXTURE_2D, render_textures[0]);
    draw_quad();
    CHECK_GL_ERROR();
}

void IntroScene::draw_sample(float t, float fraction, int current)
{
    set_particle_cloud_state();

    const float aspect = (float)window_height / (float)window_width;
    // Two draws per sample, in this order, keep the sequence repeatable.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = intro_projection(intro_frustum(r1, r2, window_width, window_height));
    const Mat4 view = intro_view_matrix(t);

    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    begin_particle_points(*this, post_framebuffer, particle_output_texture);
    particle_shader.use();
    // Unit 1 gets the state just written and unit 0 the one before it, with ftime giving the
    // sample's position in the shutter interval.
    bind_texture(1, GL_TEXTURE_2D, particle_data_textures[current]);
    bind_texture(0, GL_TEXTURE_2D, particle_data_textures[current ^ 1]);
    particle_shader.set_float("time", t);
    particle_shader.set_float("ftime", fraction);
    particle_shader.set_float("aspect_ratio", aspect);
    particle_shader.set_mat4("modelview", 1, false, view.data());
    particle_shader.set_mat4("projection", 1, false, projection.data());
    draw_particle_points();

    // Ends in framebuffer 6, whose texture render adds to the sum.
    run_post_passes(*this, particle_output_texture, framebuffers[6], t);
}

static bool init_intro_scene()
{
    intro_scene = new IntroScene();
    return true;
}

// Creates the scene before main, so its constructor can only set plain values; GL work waits for
// load and start.
static const bool intro_scene_made = init_intro_scene();
