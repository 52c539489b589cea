/*
 * Keeps the logo's cells and a triangle list in fixed member arrays and draws that list straight
 * from client memory. A rebuild begins with clear_logo, then add_logo_vertex returns the indices
 * that add_logo_triangle takes, and draw_logo submits whatever the two counters cover. The texture
 * has to be loaded beforehand, while the GL context exists.
 */
#include "VoronoiLogo.h"
#include "GlState.h"
#include "Log.h"
#include "Texture.h"

// The leading :: selects the free function, which this method's own name would otherwise hide.
void VoronoiLogo::build_voronoi_cells()
{
    ::build_voronoi_cells(voronoi_cells, num_voronoi_cells, max_voronoi_cells);
}

void VoronoiLogo::load_logo_texture() { logo_texture = load_texture("images/logo.png", false); }

void VoronoiLogo::release_logo_texture()
{
    if (logo_texture)
        glDeleteTextures(1, &logo_texture);
    // Zeroing the name makes a repeated release harmless and allows a later load.
    logo_texture = 0;
}

// Resetting the counters is enough, since old array contents beyond them are not drawn.
void VoronoiLogo::clear_logo()
{
    num_voronoi_vertices = 0;
    num_voronoi_indices = 0;
}

int VoronoiLogo::add_logo_vertex(Vec2 position, Vec2 coord)
{
    demo_assert(num_voronoi_vertices<max_voronoi_vertices);
    voronoi_positions[num_voronoi_vertices] = position;
    voronoi_coords[num_voronoi_vertices] = coord;
    return num_voronoi_vertices++;
}

void VoronoiLogo::add_logo_triangle(int a, int b, int c)
{
    for (int n : {a, b, c}) {
        demo_assert(num_voronoi_indices<max_voronoi_indices);
        voronoi_indices[num_voronoi_indices++] = (uint16_t)n;
    }
}

// Blends linearly between the borders: (0.5, 0.5) with left -1 and right 1 gives (0, 0), and py =
// 0 gives y = -0.35.
Vec2 VoronoiLogo::logo_point(float px, float py, float left, float right)
{
    return {(1 - px) * left + px * right, (1 - py) * -logo_half_height + py * logo_half_height};
}

void VoronoiLogo::draw_logo(const Shader& shader, float time) const
{
    const Mat4 identity = Mat4::identity();
    bind_texture(0, GL_TEXTURE_2D, logo_texture);
    shader.use();
    shader.set_mat4("modelview", 1, false, identity.data());
    shader.set_mat4("projection", 1, false, identity.data());
    shader.set_float("time", time);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With a vertex or index buffer bound, GL would read the array pointers below as offsets into
    // that buffer.
    unbind_vertex_buffers();
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, voronoi_positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, voronoi_coords);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // The range's end is inclusive, hence the last vertex index rather than the count.
    glDrawRangeElements(GL_TRIANGLES, 0, num_voronoi_vertices - 1, num_voronoi_indices, GL_UNSIGNED_SHORT,
                        voronoi_indices);
    // The attributes still point into this object, so they must not stay enabled for later draws.
    // The depth and blend settings, by contrast, are left changed.
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    bind_texture(0, GL_TEXTURE_2D, 0);
}
