// Base of every scene, the full-screen quad and downsampling.
#pragma once
#include "Shader.h"
#include "gl.h"
#include <cstdint>

extern const float quad_positions[8];
extern const float quad_coords[8];
extern const unsigned char quad_indices[4];

// Points attributes 0 and 1 at the quad arrays (client memory) and enables them.
void enable_quad_attributes(const float* positions = quad_positions, const float* coords = quad_coords);
void disable_quad_attributes();
// The strip of the four quad indices, attributes already set.
void draw_quad_indices();
// The whole sequence: enable, draw, disable.
void draw_quad();

class Scene {
public:
    Shader downsample_shader;
    uint32_t frame_num;
    uint32_t window_width;
    uint32_t window_height;
    float time;
    float music_time;
    float start_time;
    bool started;

    Scene();
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    virtual void load() = 0;
    virtual void start() = 0;
    virtual void render() = 0;
    virtual void update() = 0;
    virtual void unload() = 0;

    // An immutable one-level 2D texture of the window size / divisor.
    void create_render_texture(GLuint texture, GLenum internal_format, uint32_t divisor);
    // src at half size into the lower-left quarter of half_fbo, then that
    // quarter into the quarter-size target of quarter_fbo.
    void downsample(GLuint src_texture, GLuint half_fbo, GLuint half_texture, GLuint quarter_fbo);
};
