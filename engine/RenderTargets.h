// The standard render-target set of a scene and its builders.
#pragma once
#include "Scene.h"
#include "gl.h"
#include "Rng.h"

// Scenes derive from this beside Scene, so the arrays read as their own members.
struct RenderTargets {
    GLuint framebuffers[16];
    GLuint render_textures[16];
    GLuint renderbuffers[16];

    // Aliases of array entries.
    GLuint noise3d_tex;     // render_textures[7]
    GLuint depth_tex;       // render_textures[8]
    GLuint noise2d_tex;     // render_textures[11]
    GLuint dof_tex0;        // render_textures[12]
    GLuint dof_tex1;        // render_textures[13]
    GLuint dof_framebuffer; // framebuffers[12]

    // A full-size target outside the arrays (scenes lay out all 16 names as
    // they like): the two-layer chain composes into it, then it swaps places
    // with render_textures[0] / framebuffers[0].
    GLuint spare_texture;
    GLuint spare_framebuffer;

    RenderTargets();
    // Deletes the 16 texture and 16 framebuffer names and the spare target
    // (renderbuffers stay).
    void release_targets();
};

// Makes the spare target (full size, GL_RGBA16F); the depth-of-field
// framebuffer builders call it, scenes with their own layout call it before
// using the two-layer chain.
void create_spare_target(Scene& scene, RenderTargets& rt);

// How the noise image is stored: immutable (glTexStorage2D), or mutable
// (glTexImage2D) for a scene that asks for it.
enum class TextureStorage { immutable, mutable_storage };

void create_textures_noise2d(Scene& scene, RenderTargets& rt,
                             TextureStorage noise_storage = TextureStorage::immutable);
// As create_textures_noise3d_depth without the depth texture.
void create_textures_noise3d(Scene& scene, RenderTargets& rt, int noise3d_size);
void create_textures_noise3d_depth(Scene& scene, RenderTargets& rt, int noise3d_size);
// The one-layer set: the six textures without the depth-of-field pair
// (dof_tex0 and dof_tex1 stay 0), then noise3d_tex and noise2d_tex drawn from
// the caller's generator (the scene file's own) in that order.
void create_textures_noise3d_basic(Scene& scene, RenderTargets& rt, int noise3d_size, Rng& rng);
void create_framebuffers_basic(Scene& scene, RenderTargets& rt);
void create_framebuffers_dof(Scene& scene, RenderTargets& rt);
void create_framebuffers_dof_depth(Scene& scene, RenderTargets& rt);
// Binds fbo for drawing, attaches colour0 and colour1 (0: none) at level 0 and
// the depth renderbuffer (0: none), asserts it is complete, binds 0 again.
void assemble_framebuffer(GLuint fbo, GLuint colour0, GLuint colour1, GLuint depth_buffer);

// The noise textures into a given texture name, drawn from rng: the n^3
// GL_RGB8 volume (repeating, linear) and the 128 x 128 GL_RGBA8 image; the
// image is left bound to GL_TEXTURE_2D.
void create_noise3d_texture(GLuint texture, int n, Rng& rng);
void create_noise2d_texture(GLuint texture, Rng& rng, TextureStorage storage = TextureStorage::immutable);

// The builders in parts, for a scene that needs names and noise textures
// while it loads and the storage when it starts:
// the 16 texture names and the aliases noise3d_tex, noise2d_tex, dof_tex0, dof_tex1;
void generate_texture_names(RenderTargets& rt);
// storage of the eight standard textures on those names;
void create_standard_textures(Scene& scene, RenderTargets& rt);
// noise3d_tex (N^3) and then noise2d_tex, one fresh noise generator for both;
void create_noise_textures(RenderTargets& rt, int noise3d_size);
// the 16 framebuffer names;
void generate_framebuffer_names(RenderTargets& rt);
// the renderbuffer names, the depth buffer and framebuffers 0, 3, 4, 5, 6, 9.
void assemble_framebuffers_basic(Scene& scene, RenderTargets& rt);

// The random bytes of the noise textures, for tests: the N^3 * 3 volume and the
// 128 * 128 * 4 RGBA texture (alpha 0), drawn from rng in that order.
void fill_noise3d_bytes(unsigned char* out, int n, Rng& rng);
void fill_noise2d_bytes(unsigned char* out, Rng& rng);
