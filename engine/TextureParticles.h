// The million-particle clouds: states in four 1024 x 1024 float textures (one
// texel per particle), full-screen state passes through one framebuffer,
// points expanded by a geometry stage, then a half- and quarter-size bloom
// combined with the sharp image. Scenes derive from TextureParticles beside
// Scene and RenderTargets; shader paths and uniforms stay in the scene.
#pragma once
#include "Mat.h"
#include "Rng.h"
#include "Scene.h"
#include "Shader.h"
#include "gl.h"

constexpr int particle_texture_size = 1024;
constexpr int particle_count = particle_texture_size * particle_texture_size;

// Initial states, four floats per particle: first the fourth value w of every
// particle from rng.unit(), then for every particle a point by rejection
// (x, y, z each (unit - 0.5) * 2, drawn again while outside the unit ball),
// stored doubled: uniform in the ball of radius 2.
void fill_particle_ball(float* states, Rng& rng);
// Entry i is the corner of particle i's texel: ((i mod 1024) / 1024, (i div 1024) / 1024).
void fill_particle_uvs(Vec2* uvs);

// The cloud scenes' drawing state: stencil, scissor, culling, depth test and
// depth writes off; additive blending (GL_ONE, GL_ONE); red, green and blue
// written, alpha not; clear colour 0.
void set_particle_cloud_state();

// Storage and parameters of a 1024 x 1024 GL_RGBA32F texture (nearest, clamped).
void create_particle_state_texture(GLuint texture);
// The whole texture from 1024 x 1024 x 4 floats.
void upload_particle_states(GLuint texture, const float* states);

struct TextureParticles {
    Shader particle_update_shader;
    Shader particle_init_shader;
    Shader postproc_shader;
    Shader bloom_downsample_shader;
    Shader bloom_blur_shader;
    Shader particle_shader;
    Shader composite_shader;
    GLuint quad_vbo;
    GLuint particle_framebuffer; // the state passes; colour 0 switched per pass
    GLuint post_framebuffer;     // the point and reduction passes; colour 0 switched per pass
    GLuint particle_uv_buffer;   // one texel corner per particle; 0 when points draw from no array
    GLuint linear_sampler;
    GLuint particle_data_textures[4];
    GLuint particle_output_texture;
    // Window size, but drawn and read only in the lower-left half- and
    // quarter-size regions.
    GLuint half_texture;
    GLuint quarter_texture;

    TextureParticles();

    // The cloud's programs from the files in dir ("shaders/intro" or
    // "shaders/space"), each given its sampler units: the bloom programs
    // (blur, then downsample), the point and post programs (particle, then
    // postproc), and each state program.
    void load_bloom_shaders(const char* dir);
    void load_point_shaders(const char* dir);
    void load_init_shader(const char* dir);
    void load_update_shader(const char* dir);

    // The four data textures, each given every state when states is not null.
    void create_particle_data_textures(const float* states);
    // particle_output_texture, half_texture and quarter_texture at the window
    // size (GL_RGB16F, nearest, clamped), cleared to black: passes draw only
    // their regions, so nothing else is ever written.
    void create_particle_image_textures(const Scene& scene);
    // The 64-byte unit-square buffer: (1, 0), (1, 1), (0, 0), (0, 1), (1, 1), (0, 1), (1, 0), (0, 0).
    void create_quad_vbo();
    // particle_uv_buffer from a temporary array of fill_particle_uvs.
    void create_particle_uv_buffer();

    // quad_vbo as attribute 0 (two floats), enabled.
    void bind_quad_vbo() const;
    // Its first four vertices as a strip.
    void draw_quad_vbo() const;

    // Replaces all four channels of particle_data_textures[target] by
    // particle_init_shader's output, with source (0 for none) on unit 0.
    void init_particle_states(int target, GLuint source) const;
    // particle_update_shader with "time" over particle_data_textures[target],
    // reading source on unit 0: red, green and blue become its output, or get
    // it added when additive; alpha keeps its value. source must be another
    // texture (a pass never reads the texture it draws into).
    void update_particle_states(int target, GLuint source, float time, bool additive) const;

    // Binds fbo for the point pass (colour_texture attached as colour 0 when
    // not 0), additive blending, red, green and blue only, the window
    // viewport, and clears it.
    void begin_particle_points(const Scene& scene, GLuint fbo, GLuint colour_texture) const;
    // Draws the 1,048,576 points with the program in use: from
    // particle_uv_buffer at attribute 4, or from no vertex array when it is 0.
    void draw_particle_points() const;

    // Starts the composite into the window: framebuffer 0 with its back
    // buffer and viewport, blending off, all four channels written (the
    // window gets an opaque alpha; the frame's is never written), and
    // composite_shader in use with "frame_num". The caller binds its units
    // and draws.
    void begin_composite(const Scene& scene) const;

    // The five post passes: source halved into half_texture, quartered into
    // quarter_texture, blurred along x ("axis" (1, 0), into half_texture) and
    // y ((0, 1), back into quarter_texture), then postproc_shader with "time",
    // source on unit 0 and the blurred image on unit 2 through
    // linear_sampler, into target_fbo at the window size. source must not be
    // target_fbo's texture.
    void run_post_passes(const Scene& scene, GLuint source, GLuint target_fbo, float time) const;
};
