// The tunnel: a flight down an endless noise-patterned tunnel behind four
// glass tetrahedra spiralling along its axis; one after another slows down,
// drifts to the wall and burns up in electric arcs and a glowing cloud.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>

constexpr int tunnel_num_tetrahedra = 4;
constexpr int tunnel_arc_size = 512;
constexpr int tunnel_arc_pixels = tunnel_arc_size * tunnel_arc_size;
constexpr int tunnel_cloud_size = 64;
constexpr float tunnel_burn_length = 3.0f; // a burn-up lasts this long from its switch time
constexpr float tunnel_zfar = 1024.0f;

// Weight k (0 .. 15) of the camera target's window.
float tunnel_smoothing_weight(int k);
// The glass shader's "burn_up" at scene time t.
float tunnel_burn_up(float t);

// What one sample draws with: its random values, projection and camera.
struct TunnelSample {
    float r1, r2;          // jitter draws
    float glass_rayjitter; // foreground only
    float tunnel_rayjitter;
    float cloud_rayjitter; // foreground while burning only
    float jx, jy;          // jitter of the near-plane rectangle
    float fov;             // F, radians
    float znear;           // n
    float frustum[4];      // left, right, bottom, top at the near plane
    Mat4 projection;
    Vec3 target;           // P, the smoothed path point
    Vec3 eye;              // E
    float yaw, pitch;
    Mat4 rotation;         // R_x(pitch) R_y(yaw)
    Mat4 view;             // V = T(0, 0, -2.5) R
    float fade;            // the tunnel's "fade"
};

class TunnelScene : public Scene, public RenderTargets, public SampleSource {
public:
    Shader glass_shader;
    ChainShaders chain_shaders; // bokeh, bokeh2, gaussblur, composite, mb_accum, bgfg
    Shader tunnel_shader;
    Shader cloud_gen_shader;
    Shader cloud_render_shader;
    Shader electric_shader;
    Shader electric_render_shader;

    Mesh tetrahedron_mesh;
    Mesh tunnel_mesh;

    float tet_switch_times[tunnel_num_tetrahedra];
    Mat4 tetrahedra_mats[tunnel_num_tetrahedra];
    bool background_pass;
    int num_samples;
    float shutter;
    float travel_speed;
    float burn_duration;
    int camera_tet;
    float previous_burn_end;

    uint16_t arc_images[3][tunnel_arc_pixels];
    GLuint arc_image_textures[3];
    GLuint arc_tex;
    GLuint arc_framebuffer;
    GLuint cloud_volume_tex;
    // The volume generate_clouds writes; it then takes cloud_volume_tex's place.
    GLuint cloud_volume_next_tex;
    GLuint cloud_framebuffer;
    GLuint nearest_sampler;
    float burn_start_time;
    GLuint tet_texture;
    bool is_burning;

    TunnelScene();
    ~TunnelScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;
    void set_background_pass(bool background) override;

    // The CPU half of load: switch times, growth images and meshes. No GL.
    void build_scene_data();
    void init_shaders();
    void create_textures();
    void create_framebuffers();

    // Paths: no GL.
    Vec3 tet_helix_position(int a, float t) const;
    Vec3 tet_burn_position(int a, float t0, float t) const;
    Vec3 tet_position(int a, float t) const;
    Vec3 smoothed_tet_position(int a, float t) const;

    // The frame's schedule from time: camera_tet, previous_burn_end,
    // is_burning and, while burning, burn_start_time. No GL.
    void schedule();
    // Samples of a pass of this frame.
    int samples_in_pass(bool background) const;
    // A sample's random draws (in the order the passes take them), projection
    // and camera at sample time t; sets travel_speed and burn_duration. No GL.
    TunnelSample sample_setup(float t);

    void copy_arc_images();
    void generate_clouds(float e);
    void draw_arc_pattern(float e);
    void draw_clouds();

private:
    void draw_glass(const TunnelSample& s, float t);
    void draw_tunnel(const TunnelSample& s, float t);
    void draw_electric_billboard(const TunnelSample& s, float t);
    void draw_cloud_pass(const TunnelSample& s, float t);
};

// Draws from the file's scene generator so far (tests).
uint64_t tunnel_random_draws();

extern Scene* tunnel_scene;
