// A cubic single-channel volume that a shader regenerates on the GPU, layer
// by layer, from its previous generation, and the full-screen pass that
// draws from it. Two GL_R16 volumes take turns: each generation reads one and
// writes the other, so no layer reads what the same call has written.
#pragma once
#include "Scene.h"
#include "Shader.h"
#include "gl.h"

// Both volumes size^3 GL_R16, zero-filled (without data their texels would be
// undefined), linear filtering, wrap_st on s and t and wrap_r on r.
void create_cloud_volumes(GLuint current, GLuint next, int size, GLint wrap_st, GLint wrap_r);

// One generation with gen_shader (its other uniforms set by the caller):
// into framebuffer, layer i of `next` as colour attachment 0, red only, with
// "layer" = i and "layerf" = i / size; unit 1 noise3d_tex, unit 0 `current`
// through `sampler`. Then `current` and `next` swap names. The layer order
// (reversed or not) does not change the result.
void generate_cloud_layers(GLuint framebuffer, int size, const Shader& gen_shader, GLuint noise3d_tex,
                           GLuint sampler, GLuint& current, GLuint& next, bool reversed = false);

// The volume drawn over the bound target with (GL_SRC_ALPHA,
// GL_ONE_MINUS_SRC_ALPHA): unit 2 the pass's 2D texture, unit 1 noise3d_tex,
// unit 0 the volume; the quad's index strip over `positions` (attribute 0).
void draw_cloud_pass(const Shader& render_shader, GLuint texture_2d, GLuint noise3d_tex, GLuint volume,
                     const float* positions = quad_positions);
