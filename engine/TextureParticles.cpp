/*
 * Keeps particle states in float textures and advances them by drawing a quad over them, then
 * draws the particles as points and adds a bloom. A scene creates the textures, buffers and
 * shaders first, then starts or uploads the states, updates them, draws the points into an image
 * and hands that image to run_post_passes. The passes share two framebuffers whose colour
 * attachment is swapped before each draw. Blend, mask and viewport settings stay as the last
 * method left them, so each pass sets those it relies on.
 */
#include "TextureParticles.h"
#include "GlState.h"
#include "Log.h"
#include <string>
#include <vector>

namespace {

// As a strip the first four corners, (1,0), (1,1), (0,0), (0,1), cover the unit square; the vertex
// shaders receive positions from 0 to 1, not clip coordinates.
const float unit_square[16] = {1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0};

// Replaces whatever colour texture fbo had before and leaves fbo bound for drawing.
void attach_colour(GLuint fbo, GLuint texture)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

// A state, reduction or blur pass: target attached to fbo, drawn in its
// lower-left width x height region, source on unit 0.
void begin_pass(GLuint fbo, GLuint target, GLuint source, GLsizei width, GLsizei height)
{
    attach_colour(fbo, target);
    glViewport(0, 0, width, height);
    set_draw_buffers(1);
    bind_texture(0, GL_TEXTURE_2D, source);
}

void begin_state_pass(GLuint fbo, GLuint target, GLuint source)
{
    begin_pass(fbo, target, source, particle_texture_size, particle_texture_size);
}

} // namespace

// Writes four floats for each particle: a position inside a ball of radius 2 and a random fourth
// value in [0, 1]. states must hold 4 * particle_count floats.
void fill_particle_ball(float* states, Rng& rng)
{
    // All the fourth values are drawn before the first position; merging the loops would give
    // different particles from the same generator state.
    for (int i = 0; i < particle_count; ++i)
        states[4 * i + 3] = rng.unit();
    for (int i = 0; i < particle_count; ++i) {
        float x, y, z;
        // Points are drawn in the cube from -1 to 1 until one lies within the unit ball, which
        // keeps the density even. About 52% of tries succeed, so the number of values taken from
        // rng varies.
        do {
            x = (rng.unit() - 0.5f) * 2;
            y = (rng.unit() - 0.5f) * 2;
            z = (rng.unit() - 0.5f) * 2;
        } while (x * x + y * y + z * z > 1);
        states[4 * i + 0] = 2 * x;
        states[4 * i + 1] = 2 * y;
        states[4 * i + 2] = 2 * z;
    }
}

// Particles run along rows: the one at index particle_texture_size + 3 gets column 3, row 1, each
// divided by the size. The result is the corner of its texel, not the centre.
void fill_particle_uvs(Vec2* uvs)
{
    for (int i = 0; i < particle_count; ++i)
        uvs[i] = {(float)(i % particle_texture_size) / particle_texture_size,
                  (float)(i / particle_texture_size) / particle_texture_size};
}

// Sets up additive drawing without depth. Overlapping particles then sum up, which makes the
// result independent of their order.
void set_particle_cloud_state()
{
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // Destination alpha is kept, by clears as well as draws.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glClearColor(0, 0, 0, 0);
}

void create_particle_state_texture(GLuint texture)
{
    create_nearest_texture(texture, GL_RGBA32F, particle_texture_size, particle_texture_size);
}

// The texture must already have its storage, and states must hold four floats for every texel.
// Texture unit binding ends at 0.
void upload_particle_states(GLuint texture, const float* states)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // Set explicitly because the alignment is global and load_texture changes it to 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, particle_texture_size, particle_texture_size, GL_RGBA, GL_FLOAT,
                    states);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Zero names make no GL calls, so an object can be built before a context exists. A
// particle_uv_buffer still at 0 also selects the attribute-free path in draw_particle_points.
TextureParticles::TextureParticles()
    : particle_update_shader{0, false}, particle_init_shader{0, false}, postproc_shader{0, false},
      bloom_downsample_shader{0, false}, bloom_blur_shader{0, false}, particle_shader{0, false},
      composite_shader{0, false}, quad_vbo(0), particle_framebuffer(0), post_framebuffer(0),
      particle_uv_buffer(0), linear_sampler(0), particle_data_textures{0, 0, 0, 0}, particle_output_texture(0),
      half_texture(0), quarter_texture(0)
{
}

namespace {

// dir/<stage>_vertex_shader.glsl and dir/<stage>_fragment_shader.glsl, with
// the geometry stage when asked; a stage named "" is the plain pair.
void load_stages(Shader& shader, const char* dir, const std::string& stage, bool geometry)
{
    const std::string prefix = std::string(dir) + "/" + (stage.empty() ? "" : stage + "_");
    const std::string vertex = prefix + "vertex_shader.glsl", fragment = prefix + "fragment_shader.glsl";
    const std::string geometry_path = prefix + "geometry_shader.glsl";
    shader.load(vertex.c_str(), geometry ? geometry_path.c_str() : nullptr, fragment.c_str());
}

} // namespace

void TextureParticles::load_bloom_shaders(const char* dir)
{
    load_stages(bloom_blur_shader, dir, "blur", false);
    // Sampler units are stored in the program, so setting them once after loading is enough.
    bloom_blur_shader.set_int("tex", 0);
    load_stages(bloom_downsample_shader, dir, "downsample", false);
    bloom_downsample_shader.set_int("tex", 0);
}

void TextureParticles::load_point_shaders(const char* dir)
{
    load_stages(particle_shader, dir, "particle", true);
    particle_shader.set_int("particle_data_texture_size", particle_texture_size);
    // Each element of the sampler array is set by its own name; the caller binds the state
    // textures to units 0 to 3 before drawing points.
    particle_shader.set_int("particle_data_textures[0]", 0);
    particle_shader.set_int("particle_data_textures[1]", 1);
    particle_shader.set_int("particle_data_textures[2]", 2);
    particle_shader.set_int("particle_data_textures[3]", 3);
    load_stages(postproc_shader, dir, "postproc", false);
    postproc_shader.set_int("particle_output_texture", 0);
    // Unit 2 must agree with the unit run_post_passes uses for the blurred image and its sampler.
    postproc_shader.set_int("blur_texture", 2);
}

void TextureParticles::load_init_shader(const char* dir)
{
    load_stages(particle_init_shader, dir, "particle_init", false);
    particle_init_shader.set_int("particle_data_texture", 0);
}

void TextureParticles::load_update_shader(const char* dir)
{
    load_stages(particle_update_shader, dir, "", false);
    particle_update_shader.set_int("particle_data_texture", 0);
}

// All four textures start with the same states. With null states their contents are undefined
// until a pass or an upload writes them.
void TextureParticles::create_particle_data_textures(const float* states)
{
    glGenTextures(4, particle_data_textures);
    for (GLuint texture : particle_data_textures)
        create_particle_state_texture(texture);
    if (states)
        for (GLuint texture : particle_data_textures)
            upload_particle_states(texture, states);
}

// Makes three window-sized images and clears each through a temporary framebuffer. New storage has
// undefined contents, and the bloom passes write only lower-left regions, so without the clear a
// filter reading past such a region could pick up garbage.
void TextureParticles::create_particle_image_textures(const Scene& scene)
{
    GLuint* textures[3] = {&particle_output_texture, &half_texture, &quarter_texture};
    GLuint clear_fbo = 0;
    glGenFramebuffers(1, &clear_fbo);
    // glClear obeys the scissor box and the colour mask, so both are opened up first.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    for (GLuint* texture : textures) {
        glGenTextures(1, texture);
        create_nearest_texture(*texture, GL_RGB16F, scene.window_width, scene.window_height);
        attach_colour(clear_fbo, *texture);
        set_draw_buffers(1);
        glClear(GL_COLOR_BUFFER_BIT);
        CHECK_GL_ERROR();
    }
    // The default framebuffer is left bound for drawing, and the clear colour and mask keep the
    // values set above.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &clear_fbo);
    CHECK_GL_ERROR();
}

void TextureParticles::create_quad_vbo()
{
    glGenBuffers(1, &quad_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof unit_square, unit_square, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

void TextureParticles::create_particle_uv_buffer()
{
    // A temporary is enough, as glBufferData copies the data.
    std::vector<Vec2> uvs(particle_count);
    fill_particle_uvs(uvs.data());
    glGenBuffers(1, &particle_uv_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, particle_uv_buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(uvs.size() * sizeof(Vec2)), uvs.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

// Attribute 0 remembers the buffer bound at the time of glVertexAttribPointer. The method leaves
// both the buffer and the attribute enabled, so callers disable attribute 0 after their last draw.
void TextureParticles::bind_quad_vbo() const
{
    glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
}

void TextureParticles::draw_quad_vbo() const
{
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Runs the init shader over the whole state texture, replacing all four channels. source must be a
// different texture from the target.
void TextureParticles::init_particle_states(int target, GLuint source) const
{
    demo_assert(target >= 0 && target < 4);
    begin_state_pass(particle_framebuffer, particle_data_textures[target], source);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    particle_init_shader.use();
    bind_quad_vbo();
    draw_quad_vbo();
    glDisableVertexAttribArray(0);
    CHECK_GL_ERROR();
}

// Advances one state texture from source. When additive, the shader's output is added to what the
// target holds: 1.5 stored and 0.25 output give 1.75. Otherwise it replaces the old value.
void TextureParticles::update_particle_states(int target, GLuint source, float time, bool additive) const
{
    demo_assert(target >= 0 && target < 4);
    // Sampling the texture being drawn to is a feedback loop with undefined results.
    demo_assert(source != particle_data_textures[target]);
    begin_state_pass(particle_framebuffer, particle_data_textures[target], source);
    // Alpha is masked off, so the fourth value of each target state survives every update,
    // additive or not.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if (additive) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    } else {
        glDisable(GL_BLEND);
    }
    particle_update_shader.use();
    particle_update_shader.set_float("time", time);
    bind_quad_vbo();
    draw_quad_vbo();
    glDisableVertexAttribArray(0);
    CHECK_GL_ERROR();
}

// A colour_texture of 0 means that fbo is used with the attachment it already has. The clear takes
// the current clear colour, which set_particle_cloud_state makes black, and leaves alpha untouched
// because of the mask.
void TextureParticles::begin_particle_points(const Scene& scene, GLuint fbo, GLuint colour_texture) const
{
    if (colour_texture)
        attach_colour(fbo, colour_texture);
    else
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glViewport(0, 0, scene.window_width, scene.window_height);
    set_draw_buffers(1);
    glClear(GL_COLOR_BUFFER_BIT);
    CHECK_GL_ERROR();
}

// The caller has the program in use and the state textures bound. With a coordinate buffer each
// point gets its texel position in attribute 4; without one, the vertex shader has to find its
// particle from gl_VertexID.
void TextureParticles::draw_particle_points() const
{
    if (particle_uv_buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, particle_uv_buffer);
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(4);
        glDrawArrays(GL_POINTS, 0, particle_count);
        glDisableVertexAttribArray(4);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDrawArrays(GL_POINTS, 0, particle_count);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

// For a 1280 x 720 window, source is reduced to 640 x 360 in half_texture and to 320 x 180 in
// quarter_texture, blurred there, and combined with source into target_fbo at full size. source
// must be neither of the two bloom textures, since both are overwritten.
void TextureParticles::run_post_passes(const Scene& scene, GLuint source, GLuint target_fbo, float time) const
{
    const GLsizei w = scene.window_width, h = scene.window_height;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // One binding serves all five draws; only the program, target and source change between them.
    bind_quad_vbo();

    bloom_downsample_shader.use();
    begin_pass(post_framebuffer, half_texture, source, w >> 1, h >> 1);
    draw_quad_vbo();
    begin_pass(post_framebuffer, quarter_texture, half_texture, w >> 2, h >> 2);
    draw_quad_vbo();

    bloom_blur_shader.use();
    bloom_blur_shader.set_int2("axis", 1, 0);
    // The blur goes sideways into half_texture and then vertically back into quarter_texture.
    // half_texture can serve as scratch because its half-size image was already used for the
    // quarter-size one.
    begin_pass(post_framebuffer, half_texture, quarter_texture, w >> 2, h >> 2);
    draw_quad_vbo();
    bloom_blur_shader.set_int2("axis", 0, 1);
    begin_pass(post_framebuffer, quarter_texture, half_texture, w >> 2, h >> 2);
    draw_quad_vbo();
    CHECK_GL_ERROR();

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_fbo);
    glViewport(0, 0, w, h);
    set_draw_buffers(1);
    postproc_shader.use();
    postproc_shader.set_float("time", time);
    bind_texture(2, GL_TEXTURE_2D, quarter_texture);
    // A bound sampler overrides the texture's own nearest filtering, so the small blurred image
    // can be enlarged smoothly.
    glBindSampler(2, linear_sampler);
    bind_texture(0, GL_TEXTURE_2D, source);
    draw_quad_vbo();
    // Unbound again, or the sampler would override the filtering of any texture later used on unit
    // 2.
    glBindSampler(2, 0);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

// Prepares the window's back buffer for a final full-size draw; the caller binds the textures and
// draws. composite_shader must be loaded beforehand, which none of the load methods above does.
void TextureParticles::begin_composite(const Scene& scene) const
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, scene.window_width, scene.window_height);
    glDrawBuffer(GL_BACK);
    glDisable(GL_BLEND);
    // Reopens alpha, which the earlier passes leave masked.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    composite_shader.use();
    composite_shader.set_int("frame_num", (int)scene.frame_num);
}
