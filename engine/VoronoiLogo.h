// The logo cut into its Voronoi cells: the cells, the triangles rebuilt from
// them on the CPU each sample, and their draw in clip space from client memory.
#pragma once
#include "Mat.h"
#include "Shader.h"
#include "Voronoi.h"
#include "gl.h"
#include <cstdint>

// Scenes derive from this beside Scene, so the members read as their own.
struct VoronoiLogo {
    static constexpr int max_voronoi_cells = 128;
    static constexpr int max_voronoi_vertices = 6144;
    static constexpr int max_voronoi_indices = 6144;
    // The unit square of the cells covers the logo: x across
    // +-logo_half_width * height / width, y across +-logo_half_height.
    static constexpr float logo_half_width = 1.6566665f;
    static constexpr float logo_half_height = 0.35f;

    Vec2 voronoi_positions[max_voronoi_vertices];
    Vec2 voronoi_coords[max_voronoi_vertices];
    int num_voronoi_vertices = 0;
    uint16_t voronoi_indices[max_voronoi_indices];
    int num_voronoi_indices = 0;
    VoronoiCell voronoi_cells[max_voronoi_cells];
    int num_voronoi_cells = 0;
    GLuint logo_texture = 0; // "images/logo.png"; 0 when missing (nothing checks it)

    VoronoiLogo() = default;
    VoronoiLogo(const VoronoiLogo&) = delete;
    VoronoiLogo& operator=(const VoronoiLogo&) = delete;

    // Appends the 32 cells (logging four lines each). No GL.
    void build_voronoi_cells();
    // The logo image, without mipmaps; and its release (no GL call while it is 0).
    void load_logo_texture();
    void release_logo_texture();

    // Empties the vertex and index arrays.
    void clear_logo();
    // Appends a vertex (asserting room) and returns its index.
    int add_logo_vertex(Vec2 position, Vec2 coord);
    // Appends one triangle's indices, asserting room before each.
    void add_logo_triangle(int a, int b, int c);

    // The clip-space point of the unit-square point (px, py), the logo
    // spanning left to right in x.
    static Vec2 logo_point(float px, float py, float left, float right);

    // Draws the triangles with logo_texture on unit 0 through the program
    // ("modelview" and "projection" the identity, "time" given), blended over
    // everything: no depth test or writes, SRC_ALPHA / ONE_MINUS_SRC_ALPHA.
    // Unit 0 is left with no texture.
    void draw_logo(const Shader& shader, float time) const;
};
