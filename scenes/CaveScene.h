// The third scene: a slow turn inside a noise-shaped funnel of rock above a
// water plane, while four small tetrahedra rise past the eye.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "Noise.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>

constexpr int cave_rows = 1024;   // rings along the tube
constexpr int cave_columns = 512; // vertices around a ring (the last repeats the first)
constexpr int cave_strips = cave_rows - 1;
constexpr int water_rows = 512;
constexpr int water_columns = 512;
constexpr int water_strips = water_rows - 1;
constexpr int cave_strip_length = 2 * cave_columns;
constexpr int cave_num_tetrahedra = 4;
constexpr int cave_noise3d_size = 32;
constexpr float cave_znear = 1.0f / 256.0f;
constexpr float cave_zfar = 1024.0f;

// s(x) = x^2 (3 - 2x).
// The camera: zoom factor of the frustum, pitch and yaw in radians.
float cave_zoom(float t);
float cave_pitch(float t);
double cave_yaw(float t);

// The jittered near-plane rectangle of a sample from its two draws.
struct CaveFrustum {
    float left, right, bottom, top;
};
CaveFrustum cave_frustum(float t, float r1, float r2, uint32_t window_width, uint32_t window_height);
Mat4 cave_projection(const CaveFrustum& f);
// R_x(pitch) T(0, -0.2, -0.75) R_y(yaw).
Mat4 cave_modelview(float t);
// Model matrix of tetrahedron i at time t.
Mat4 cave_tetrahedron_object(int i, float t);

// The file's generators back to their initial states (tests).
void reset_cave_file_state();

struct CaveSampleCamera {
    Mat4 projection;
    Mat4 modelview;
};

class CaveScene : public Scene, public RenderTargets, public SampleSource {
public:
    Shader cave_shader;
    ChainShaders chain_shaders; // gaussblur, composite, mb_accum; bgfg loaded, never used
    Shader cavewater_shader;
    Shader cavetet_shader;

    int num_samples;
    float shutter;
    Mesh tetrahedron_mesh;      // smooth normals; built, never drawn
    Mesh tetrahedron_flat_mesh; // unshared vertices, flat normals
    float tetrahedron_objects[cave_num_tetrahedra][16];

    uint32_t cave_indices[cave_strips * cave_strip_length];
    Vec3 cave_positions[cave_rows * cave_columns];
    Vec2 cave_uvs[cave_rows * cave_columns];
    Vec3 cave_normals[cave_rows * cave_columns];
    GLuint cave_vbo, cave_ibo;
    uint32_t water_indices[water_strips * 2 * water_columns];
    Vec3 water_positions[water_rows * water_columns];
    GLuint water_vbo, water_ibo;
    GLuint tet_texture;
    NoiseTable noise_table;

    CaveScene();
    ~CaveScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;

    void init_shaders();
    void create_textures();

    // The noise table from the file's generator (the first 65,536 draws).
    void fill_noise();
    // Fills the arrays and uploads them.
    void build_cave_mesh();
    void build_water_mesh();
    // The CPU halves of the two: the arrays only, no GL.
    void fill_cave_arrays();
    void fill_water_arrays();
    void build_tetrahedra();

    float periodic_noise_lookup(float x, float y, int px, int py) const;
    Vec3 cave_point(float u, float v) const;
    static Vec3 water_point(float u, float v);
    static Vec3 tetrahedron_offset(int i, float t);

    // The sample's projection (two draws of the file's generator) and modelview.
    CaveSampleCamera sample_camera(float t);
    // Writes tetrahedron_objects for time t.
    void place_tetrahedra(float t);

    void draw_cave(float t);
    void draw_tetrahedra(const Mat4& modelview, float t);
    void draw_water(float t);

private:
    void upload_cave_mesh();
    void release();
};

extern Scene* cave_scene;
