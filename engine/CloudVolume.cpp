/*
 * Keeps a cloud density field in two single-channel 3D textures and draws it blended over the
 * bound framebuffer. Both textures start at zero; each generation reads one, renders the other
 * slice by slice, then swaps the caller's two handles, so `current` names the newest volume. That
 * is the one to hand to the drawing pass.
 */
#include "CloudVolume.h"
#include "GlState.h"
#include "Log.h"
#include <utility>
#include <vector>

namespace {

void enable_positions(const float* positions)
{
    // The positions come from client memory; with an array buffer still bound, GL would take the
    // pointer as an offset into it. The array must stay valid until the draw.
    unbind_vertex_buffers();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
}

} // namespace

void create_cloud_volumes(GLuint current, GLuint next, int size, GLint wrap_st, GLint wrap_r)
{
    // The first generation reads `current` before anything has been rendered to it, so it needs
    // defined contents.
    const std::vector<uint16_t> zeros((size_t)size * size * size, 0);
    for (GLuint volume : {current, next}) {
        glBindTexture(GL_TEXTURE_3D, volume);
        set_texture_sampling(GL_TEXTURE_3D, wrap_st, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, wrap_r);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_R16, size, size, size, 0, GL_RED, GL_UNSIGNED_SHORT, zeros.data());
        CHECK_GL_ERROR();
    }
    glBindTexture(GL_TEXTURE_3D, 0);
}

void generate_cloud_layers(GLuint framebuffer, int size, const Shader& gen_shader, GLuint noise3d_tex,
                           GLuint sampler, GLuint& current, GLuint& next, bool reversed)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size, size);
    set_draw_buffers(1);
    bind_texture(1, GL_TEXTURE_3D, noise3d_tex);
    bind_texture(0, GL_TEXTURE_3D, current);
    // A sampler object overrides the texture's own filtering and wrapping on unit 0, until it is
    // unbound below.
    glBindSampler(0, sampler);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    enable_positions(quad_positions);
    gen_shader.use();
    CHECK_GL_ERROR();

    for (int n = 0; n < size; ++n) {
        // With size 4 and reversed set, the layers run 3, 2, 1, 0 and layerf runs from 0.75 down
        // to 0; it never reaches 1.
        const int layer = reversed ? size - 1 - n : n;
        gen_shader.set_int("layer", layer);
        gen_shader.set_float("layerf", (float)layer / (float)size);
        glFramebufferTexture3D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, next, 0, layer);
        // One check is enough, as the slices share one format and size.
        if (n == 0)
            demo_assert(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
        draw_quad_indices();
    }

    glDisableVertexAttribArray(0);
    bind_texture(1, GL_TEXTURE_3D, 0);
    bind_texture(0, GL_TEXTURE_3D, 0);
    glBindSampler(0, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The handles are references, so the caller's own variables change places.
    std::swap(current, next);
    CHECK_GL_ERROR();
}

// The caller chooses framebuffer and viewport. Depth test and depth writes are left off
// afterwards, so later depth-tested drawing must enable them again.
void draw_cloud_pass(const Shader& render_shader, GLuint texture_2d, GLuint noise3d_tex, GLuint volume,
                     const float* positions)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bind_texture(2, GL_TEXTURE_2D, texture_2d);
    bind_texture(1, GL_TEXTURE_3D, noise3d_tex);
    bind_texture(0, GL_TEXTURE_3D, volume);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    enable_positions(positions);
    render_shader.use();
    draw_quad_indices();
    glDisableVertexAttribArray(0);
    bind_texture(2, GL_TEXTURE_2D, 0);
    bind_texture(1, GL_TEXTURE_3D, 0);
    bind_texture(0, GL_TEXTURE_3D, 0);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    CHECK_GL_ERROR();
}
