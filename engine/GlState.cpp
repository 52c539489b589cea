/*
 * Bundles short runs of OpenGL calls that set state for the next draw, create buffers, textures
 * and samplers, or query what the driver supports. The functions share the context's bindings: the
 * texture helpers act on whichever unit was activated last, and the draw buffer helper on the
 * bound draw framebuffer, so the caller binds first. CHECK_GL_ERROR reports errors left by earlier
 * calls as well, so the place it names is where an error was found, not always where it arose.
 */
#include "GlState.h"
#include "Log.h"
#include <cstdio>

void bind_texture(int unit, GLenum target, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, texture);
}

void set_draw_buffers(int count)
{
    static const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                      GL_COLOR_ATTACHMENT3};
    demo_assert(count >= 1 && count <= 4);
    // The setting is stored in the bound framebuffer object. With framebuffer 0 bound, colour
    // attachment names are an error, so the window's own buffer must not be set up through here.
    glDrawBuffers(count, buffers);
}

void begin_sample_pass(int draw_buffers, GLsizei width, GLsizei height)
{
    set_draw_buffers(draw_buffers);
    glViewport(0, 0, width, height);
    CHECK_GL_ERROR();
    // This must come before the clear, which skips depth while the mask is off, as the full-screen
    // passes leave it.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The colour is whatever glClearColor was last given; accumulate_samples sets it before it
    // asks for samples.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CHECK_GL_ERROR();
}

void set_texture_sampling(GLenum target, GLint wrap, GLint filter)
{
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    // GL's default minification filter expects mipmaps. The same value serves magnification, so
    // filter can only be GL_NEAREST or GL_LINEAR.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
}

// The element buffer binding belongs to the bound vertex array object, so this changes that object
// too.
void unbind_vertex_buffers()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void create_static_buffers(GLuint& vbo, GLuint& ibo, const void* vertices, size_t vertex_bytes, const void* indices,
                           size_t index_bytes)
{
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // GL copies the data during the call, so the caller's arrays may go afterwards.
    glBufferData(GL_ARRAY_BUFFER, vertex_bytes, vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, index_bytes, indices, GL_STATIC_DRAW);
    unbind_vertex_buffers();
    CHECK_GL_ERROR();
}

void create_nearest_texture(GLuint texture, GLenum internal_format, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    set_texture_sampling(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
    // Immutable storage can be given to a texture only once; another size or format needs a new
    // texture name.
    glTexStorage2D(GL_TEXTURE_2D, 1, internal_format, width, height);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void copy_texture_region(GLuint source, GLuint target, int x, int y, int width, int height)
{
    // Framebuffer objects are not shared between contexts, so these names hold only in the context
    // that was current on the first call.
    static GLuint read_fbo = 0, draw_fbo = 0;
    if (!read_fbo) {
        glGenFramebuffers(1, &read_fbo);
        glGenFramebuffers(1, &draw_fbo);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    set_draw_buffers(1);
    // A blit is clipped by the scissor box, which could cut off part of the region.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Detached, so a later delete of either texture leaves nothing attached here.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    CHECK_GL_ERROR();
}

bool colour_renderable(GLenum internal_format)
{
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    set_texture_sampling(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
    // The null pointer only reserves the 4 x 4 texels. If GL rejects the format there is no image
    // to attach, and the framebuffer is reported incomplete.
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)internal_format, 4, 4, 0, GL_RGB, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    return complete;
}

int glsl_version_number(const char* text)
{
    int major = 0, minor = 0;
    // Both numbers must be read: "3.30" gives 330, while "4" alone or text before the digits gives
    // 0.
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0)
        return 0;
    return 100 * major + minor;
}

// Minification stays at the default, which uses mipmaps, and wrapping at GL_REPEAT. While bound to
// a unit, a sampler overrides the texture's own filters and wrapping.
GLuint create_linear_sampler()
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    CHECK_GL_ERROR();
    return sampler;
}

GLuint create_nearest_sampler()
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    CHECK_GL_ERROR();
    return sampler;
}
