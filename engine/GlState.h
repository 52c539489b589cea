// Small pieces of GL state that every pass sets.
#pragma once
#include "gl.h"
#include <cstddef>

// Binds texture to target on the unit and leaves that unit active.
void bind_texture(int unit, GLenum target, GLuint texture);
// Draws into colour attachments 0 .. count - 1 (count 1 to 4).
void set_draw_buffers(int count);
// The start of a scene's sample pass into the bound framebuffer: draw buffers
// 0 .. count - 1, the viewport, depth writes and the depth test (GL_LEQUAL),
// back faces culled (counter-clockwise in front), colour and depth cleared;
// GL errors checked.
void begin_sample_pass(int draw_buffers, GLsizei width, GLsizei height);
// Wrap on S and T (and R for GL_TEXTURE_3D) and both filters of the
// texture bound to target on the active unit.
void set_texture_sampling(GLenum target, GLint wrap, GLint filter);
// Unbinds the array and element buffers, so the next draw reads client memory.
void unbind_vertex_buffers();
// A vertex and an index buffer made and filled (GL_STATIC_DRAW), both left unbound.
void create_static_buffers(GLuint& vbo, GLuint& ibo, const void* vertices, size_t vertex_bytes, const void* indices,
                           size_t index_bytes);
// Immutable one-level storage with nearest filtering and edge clamping; the
// texture binding of the active unit is left at 0.
void create_nearest_texture(GLuint texture, GLenum internal_format, int width, int height);
// Copies the width x height region at (x, y) of level 0 of one 2D texture
// into the same place of another of the same format, bit for bit: a nearest
// glBlitFramebuffer between two framebuffers of this file's own (made on the
// first call, never released). The scissor test is turned off; the draw and
// read framebuffer bindings are left at 0.
void copy_texture_region(GLuint source, GLuint target, int x, int y, int width, int height);
// Whether a framebuffer with a small texture of this format as its colour is
// complete: rendering into it works. Makes and deletes its own texture and
// framebuffer; the 2D texture binding of unit 0 and the draw framebuffer
// binding are left at 0.
bool colour_renderable(GLenum internal_format);
// The shading language version as 100 * major + minor ("4.50 ..." is 450),
// 0 when the text is missing or does not start with one.
int glsl_version_number(const char* text);
// A sampler object with GL_LINEAR magnification; nothing else set.
GLuint create_linear_sampler();
// A sampler object with GL_NEAREST minification and magnification.
GLuint create_nearest_sampler();
