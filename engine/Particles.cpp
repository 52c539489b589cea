/*
 * Keeps particle positions and velocities in two texture pairs and advances them half a grid at a
 * time. init() fills both pairs with the same state; update() reads the current pair, renders one
 * half into the other pair and swaps the names; draw() shows whichever pair is then current.
 * grid_size and spawn_scale have to be set before init(), and matrices before update() or draw(),
 * which dereference it. Start positions come from one generator shared by all callers, so they
 * depend on the order of the calls.
 */
#include "Particles.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Shader.h"
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

Rng start_rng = particle_start_rng_state.make();

// The half-screen strip: vertices 0-3 cover x in [0, 1], 2-5 x in [-1, 0].
const float strip_vertices[12] = {1, -1, 1, 1, 0, -1, 0, 1, -1, -1, -1, 1};
// Shared by all instances and made on first use in update(), when a GL context is sure to be
// needed anyway.
GLuint strip_buffer = 0;

// data holds n * n tightly packed float triples. A row is 12n bytes, so the default unpack
// alignment of 4 adds no padding.
void create_state_texture(GLuint texture, GLenum internal_format, int n, const float* data)
{
    create_nearest_texture(texture, internal_format, n, n);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, n, n, GL_RGB, GL_FLOAT, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void create_state_framebuffer(GLuint framebuffer, GLuint pos_tex, GLuint vel_tex)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, vel_tex, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pos_tex, 0);
    demo_assert(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

} // namespace

// The inverses start as zeros too and mean nothing until the setters have run.
ViewMatrices::ViewMatrices() : modelview{{0}}, projection{{0}}, inv_modelview{{0}}, inv_projection{{0}} {}

// m is copied, so the caller's array may change afterwards without effect. Writing to modelview
// directly would leave the stored inverse out of date.
void ViewMatrices::set_modelview(const float* m)
{
    std::memcpy(modelview.m, m, sizeof modelview.m);
    inv_modelview = inverse(modelview);
}

void ViewMatrices::set_projection(const float* m)
{
    std::memcpy(projection.m, m, sizeof projection.m);
    inv_projection = inverse(projection);
}

void particle_start_positions(float* out, int n, float spawn_scale)
{
    const float s = spawn_scale;
    for (int p = 0; p < n; ++p) {
        float e, d;
        // Points are drawn in a unit square around 0 and rejected outside the circle of radius
        // 0.5, which keeps the density even over the disc. The number of draws per particle
        // therefore varies.
        do {
            e = start_rng.unit() - 0.5f;
            d = start_rng.unit() - 0.5f;
        } while (e * e + d * d > 0.25f);
        float r = start_rng.unit();
        // Only the extents scale, not the base height of 80 or the z offset of -5. With s = 2, x
        // spans -40 to 40, y 80 to 336 and z -45 to 35.
        out[3 * p + 0] = 40 * s * e;
        out[3 * p + 1] = 128 * s * r + 80;
        out[3 * p + 2] = 40 * s * d - 5;
    }
}

void reset_particle_start_rng()
{
    start_rng = particle_start_rng_state.make();
}

// Makes no GL calls, so an instance may be constructed before the context exists.
Particles::Particles()
    : particle_pos_tex(0), particle_vel_tex(0), depth_tex(0), update_program(0), draw_program(0),
      grid_size(32), framebuffer(0), matrices(nullptr), view_mv_location(0), view_p_location(0),
      inv_view_mv_location(0), inv_view_p_location(0), modelview_location(0), projection_location(0),
      viewport_width(0), viewport_height(0), particle_scale(1), particle_scale_location(0),
      gravity_scale(1), gravity_scale_location(0), spawn_scale(1), frame(0), back_pos_tex(0),
      back_vel_tex(0), back_framebuffer(0)
{
}

void Particles::init()
{
    const int n = grid_size;
    // The default grid of 32 gives 1024 particles and 3072 floats of data.
    const size_t count = (size_t)n * n;

    // Both pairs start from the same state, so either may be read first.
    std::vector<float> data(count * 3);
    particle_start_positions(data.data(), (int)count, spawn_scale);
    glGenTextures(1, &particle_pos_tex);
    glGenTextures(1, &back_pos_tex);
    create_state_texture(particle_pos_tex, GL_RGB32F, n, data.data());
    create_state_texture(back_pos_tex, GL_RGB32F, n, data.data());
    CHECK_GL_ERROR();

    // The position buffer is reused for the velocities, which start at rest. It must not be
    // cleared before both position textures are uploaded.
    std::fill(data.begin(), data.end(), 0.0f);
    glGenTextures(1, &particle_vel_tex);
    glGenTextures(1, &back_vel_tex);
    create_state_texture(particle_vel_tex, GL_RGB16F, n, data.data());
    create_state_texture(back_vel_tex, GL_RGB16F, n, data.data());
    CHECK_GL_ERROR();

    glGenFramebuffers(1, &framebuffer);
    glGenFramebuffers(1, &back_framebuffer);
    create_state_framebuffer(framebuffer, particle_pos_tex, particle_vel_tex);
    create_state_framebuffer(back_framebuffer, back_pos_tex, back_vel_tex);
    CHECK_GL_ERROR();

    // A program that failed to build is 0: it has no uniforms to look up.
    update_program = build_program("shaders/pm_v.glsl", nullptr, "shaders/pm_f.glsl");
    // The glUniform calls ignore location -1, whereas 0 could be a real uniform.
    view_mv_location = view_p_location = inv_view_mv_location = inv_view_p_location = -1;
    gravity_scale_location = -1;
    if (update_program) {
        // These units have to match the bind_texture() calls in update(): depth on 0, positions on
        // 1, velocities on 2. glUniform1i acts on the program in use, so build_program() is relied
        // on to leave the new one current.
        glUniform1i(glGetUniformLocation(update_program, "depth_tex"), 0);
        glUniform1i(glGetUniformLocation(update_program, "particle_pos_tex"), 1);
        glUniform1i(glGetUniformLocation(update_program, "particle_vel_tex"), 2);
        view_mv_location = glGetUniformLocation(update_program, "view_mv");
        view_p_location = glGetUniformLocation(update_program, "view_p");
        inv_view_mv_location = glGetUniformLocation(update_program, "inv_view_mv");
        inv_view_p_location = glGetUniformLocation(update_program, "inv_view_p");
        gravity_scale_location = glGetUniformLocation(update_program, "gravity_scale");
    }
    glUseProgram(0);
    CHECK_GL_ERROR();

    draw_program = build_program("shaders/particle_v.glsl", "shaders/particle_g.glsl", "shaders/particle_f.glsl");
    modelview_location = projection_location = particle_scale_location = -1;
    if (draw_program) {
        glUniform1i(glGetUniformLocation(draw_program, "positions_tex"), 0);
        modelview_location = glGetUniformLocation(draw_program, "modelview");
        projection_location = glGetUniformLocation(draw_program, "projection");
        particle_scale_location = glGetUniformLocation(draw_program, "particle_scale");
    }
    glUseProgram(0);
    CHECK_GL_ERROR();
}

void Particles::update()
{
    // Without a working program the state stays as it is.
    if (!update_program)
        return;
    const int n = grid_size;

    glUseProgram(update_program);
    glUniformMatrix4fv(view_mv_location, 1, GL_FALSE, matrices->modelview.m);
    glUniformMatrix4fv(view_p_location, 1, GL_FALSE, matrices->projection.m);
    glUniformMatrix4fv(inv_view_mv_location, 1, GL_FALSE, matrices->inv_modelview.m);
    glUniformMatrix4fv(inv_view_p_location, 1, GL_FALSE, matrices->inv_projection.m);
    glUniform1f(gravity_scale_location, gravity_scale);

    const int k = frame;
    ++frame;
    // first is 0 on even steps and 2 on odd ones; four vertices from there cover the right or the
    // left half, opposite to the columns copied below.
    const int first = 2 * (k % 2);

    // Carry the half this step leaves alone into the other pair. For an odd
    // size the middle column is copied too; the draw below overwrites it if
    // it rasterises there.
    const int left_end = (n + 1) / 2; // columns [0, left_end) on even steps
    const int right_start = n / 2;    // columns [right_start, n) on odd steps
    // With n = 32 an even step copies columns 0 to 15 and an odd one 16 to 31. With n = 5 both
    // copy three columns, 0 to 2 or 2 to 4, and share column 2.
    const int x0 = k % 2 == 0 ? 0 : right_start;
    const int columns = k % 2 == 0 ? left_end : n - right_start;
    // The other pair still holds this half as it was before the previous step advanced it. Without
    // the copy, the swap at the end would undo that advance.
    copy_texture_region(particle_pos_tex, back_pos_tex, x0, 0, columns, n);
    copy_texture_region(particle_vel_tex, back_vel_tex, x0, 0, columns, n);

    // Write the other pair, so nothing sampled is also rendered to.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back_framebuffer);
    set_draw_buffers(2);
    // One pixel per particle texel. Neither the viewport nor the framebuffer binding is restored
    // on return, so the caller sets its own before draw().
    glViewport(0, 0, n, n);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    // Blending would mix old texels into the new state, and a closed colour mask would drop
    // components of it.
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    bind_texture(2, GL_TEXTURE_2D, particle_vel_tex);
    bind_texture(1, GL_TEXTURE_2D, particle_pos_tex);
    bind_texture(0, GL_TEXTURE_2D, depth_tex);

    if (!strip_buffer) {
        glGenBuffers(1, &strip_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, strip_buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof strip_vertices, strip_vertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, strip_buffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, first, 4);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();

    // The pair just written is the current state.
    std::swap(particle_pos_tex, back_pos_tex);
    std::swap(particle_vel_tex, back_vel_tex);
    // The framebuffer must swap along with its textures, because init() fixed its attachments.
    // Otherwise the next step would render into the textures it samples.
    std::swap(framebuffer, back_framebuffer);
}

void Particles::draw()
{
    if (!draw_program)
        return;
    glEnable(GL_DEPTH_TEST);
    // The scene's depth hides sprites behind it, but sprites do not hide each other. With the
    // additive blend below, their order then makes no difference and no sorting is needed.
    glDepthMask(GL_FALSE);

    glUseProgram(draw_program);
    glUniformMatrix4fv(modelview_location, 1, GL_FALSE, matrices->modelview.m);
    glUniformMatrix4fv(projection_location, 1, GL_FALSE, matrices->projection.m);
    glUniform1f(particle_scale_location, particle_scale);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, particle_pos_tex);
    // One point per texel of the state; no vertex array is set up here, as the positions come from
    // the texture.
    glDrawArrays(GL_POINTS, 0, grid_size * grid_size);

    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    // Clearing the depth buffer obeys this mask, so leaving it off would make later depth clears
    // do nothing.
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
}
