// GPU particles: the state lives in float textures (one texel per particle),
// advanced by a fragment pass and drawn as camera-facing sprites.
#pragma once
#include "Mat.h"
#include "gl.h"

// Camera matrices of the sample being drawn, with their inverses.
struct ViewMatrices {
    Mat4 modelview;
    Mat4 projection;
    Mat4 inv_modelview;
    Mat4 inv_projection;

    ViewMatrices();

    // Each stores the matrix (16 floats, column-major) and its inverse; a
    // singular matrix fails the inverse's assertion.
    void set_modelview(const float* m);
    void set_projection(const float* m);

    const float* modelview_ptr() const { return modelview.m; }
    const float* projection_ptr() const { return projection.m; }
    const float* inv_modelview_ptr() const { return inv_modelview.m; }
    const float* inv_projection_ptr() const { return inv_projection.m; }
};

// Start positions of n particles (3 floats each) from this file's own
// generator: a vertical cylinder of radius 20*s around x = 0, z = -5, from
// height 80 to 80 + 128*s. Successive calls continue the generator's stream.
void particle_start_positions(float* out, int n, float spawn_scale);
// Puts that generator back into its fixed starting state (for tests).
void reset_particle_start_rng();

class Particles {
public:
    // The current state: N x N positions (GL_RGB32F) and velocities
    // (GL_RGB16F), attached to framebuffer as colour 0 and 1.
    GLuint particle_pos_tex;
    GLuint particle_vel_tex;
    GLuint depth_tex; // the scene's linear depth (not owned)
    GLuint update_program;
    GLuint draw_program;
    int grid_size;
    GLuint framebuffer;
    ViewMatrices* matrices; // not owned
    GLint view_mv_location;
    GLint view_p_location;
    GLint inv_view_mv_location;
    GLint inv_view_p_location;
    GLint modelview_location;
    GLint projection_location;
    int viewport_width;
    int viewport_height;
    float particle_scale;
    GLint particle_scale_location;
    float gravity_scale;
    GLint gravity_scale_location;
    float spawn_scale;
    int frame; // update steps taken
    // The other state pair: each update writes it from the current pair,
    // then the two pairs trade places.
    GLuint back_pos_tex;
    GLuint back_vel_tex;
    GLuint back_framebuffer;

    Particles();
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;

    void set_spawn_scale(float s) { spawn_scale = s; }
    void set_gravity_scale(float s) { gravity_scale = s; }
    void set_particle_scale(float s) { particle_scale = s; }
    void set_depth_texture(GLuint texture) { depth_tex = texture; }
    void set_grid_size(int n) { grid_size = n; }
    void set_viewport_width(int w) { viewport_width = w; }
    void set_viewport_height(int h) { viewport_height = h; }
    void set_matrices(ViewMatrices* m) { matrices = m; }

    // Creates the textures, framebuffers and programs; needs a GL context.
    void init();
    // Advances half of the particles (right half on even steps, left half on
    // odd ones); the other half carries over unchanged.
    void update();
    // All particles as additive sprites into the bound framebuffer.
    void draw();
};
