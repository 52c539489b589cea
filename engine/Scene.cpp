/*
 * Draws rectangles from client-memory arrays and gives each scene its window-sized textures and a
 * two-step downsample. Drawing follows a fixed order: enable the attributes, draw the indexed
 * strip, disable the attributes. Textures and downsampling both take their size from window_width
 * and window_height, so these must be set first.
 */
#include "Scene.h"
#include "GlState.h"
#include "Log.h"

const float quad_positions[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
const float quad_coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
// Strip order: triangle 3-0-2 is the upper left half and 0-2-1 the lower right, sharing the
// diagonal from 0 to 2.
const unsigned char quad_indices[4] = {3, 0, 2, 1};

void enable_quad_attributes(const float* positions, const float* coords)
{
    // The arrays and indices live in client memory.
    unbind_vertex_buffers();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
}

void disable_quad_attributes()
{
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
}

void draw_quad_indices()
{
    glDrawRangeElements(GL_TRIANGLE_STRIP, 0, 3, 4, GL_UNSIGNED_BYTE, quad_indices);
}

void draw_quad()
{
    enable_quad_attributes();
    draw_quad_indices();
    disable_quad_attributes();
}

Scene::Scene()
    : downsample_shader{0, false}, frame_num(0), window_width(0), window_height(0), time(0),
      music_time(0), start_time(0), started(false)
{
}

Scene::~Scene()
{
    downsample_shader.destroy();
}

void Scene::create_render_texture(GLuint texture, GLenum internal_format, uint32_t divisor)
{
    // The size comes from an integer division, so a zero divisor would trap and a zero window side
    // would make glTexStorage2D fail.
    demo_assert(divisor != 0);
    demo_assert(window_width != 0);
    demo_assert(window_height != 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexStorage2D(GL_TEXTURE_2D, 1, internal_format, window_width / divisor, window_height / divisor);
    CHECK_GL_ERROR();
}

namespace {

void unbind_side_units()
{
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void set_downsample_target(GLuint fbo, GLsizei width, GLsizei height)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    set_draw_buffers(1);
    glViewport(0, 0, width, height);
    CHECK_GL_ERROR();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
}

} // namespace

// With a 1280 x 720 window the first pass fills 640 x 360 pixels of half_fbo and the second fills
// 320 x 180 of quarter_fbo. half_texture must be the colour attachment of half_fbo. On return
// quarter_fbo, its small viewport and the disabled depth test and depth writes remain set, so the
// caller sets its own state before drawing on.
void Scene::downsample(GLuint src_texture, GLuint half_fbo, GLuint half_texture, GLuint quarter_fbo)
{
    static const float lower_left_quarter[8] = {-1, -1, 0, -1, 0, 0, -1, 0};
    static const float quarter_coords[8] = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};

    set_downsample_target(half_fbo, window_width, window_height);
    // Built on first use; loaded becomes true even after a failed build, so a broken shader is not
    // rebuilt on each call.
    if (!downsample_shader.loaded) {
        downsample_shader.load("shaders/generic_v.glsl", nullptr, "shaders/downsample_f.glsl");
        downsample_shader.set_int("tex0", 0);
    }
    downsample_shader.use();
    unbind_side_units();
    glBindTexture(GL_TEXTURE_2D, src_texture);
    enable_quad_attributes(lower_left_quarter, quad_coords);
    draw_quad_indices();
    disable_quad_attributes();

    set_downsample_target(quarter_fbo, window_width >> 2, window_height >> 2);
    downsample_shader.use();
    unbind_side_units();
    glBindTexture(GL_TEXTURE_2D, half_texture);
    // Coordinates stop at 0.5 because the first pass filled only the lower-left quarter of
    // half_texture.
    enable_quad_attributes(quad_positions, quarter_coords);
    draw_quad_indices();
    disable_quad_attributes();
}
