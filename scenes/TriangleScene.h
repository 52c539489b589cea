// Ink strands falling over a white triangle, then a low flight along a
// valley between noise mountains, past glowing tetrahedra, under clouds.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "Noise.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>
#include <vector>

constexpr int triangle_num_strands = 17;
constexpr int strand_max_points = 1024;
constexpr int ink_max_vertices = 4096;
constexpr int ink_max_indices = 12288;
constexpr int tree_count = 2048;
constexpr int cloud_volume_size = 64;
constexpr float flight_start = 13.0f; // sample time at which the ink gives way to the flight
constexpr float flight_znear = 0.7265425f;

// One ink strand: its trail (oldest first) and its head.
struct Strand {
    std::vector<Vec2> points;
    float x, y;
    float speed; // fall speed, also the width factor

    Strand();
    // Appends the head to the trail while it holds fewer than 1024 points.
    void add_point();
};

// The ink part's view at sample time t: V = S(zoom, zoom + offset, 1) T(sweep, 0, 0).
struct InkView {
    double zoom;
    float offset;
    float sweep;
};
InkView ink_view(float t);
Mat4 ink_view_matrix(const InkView& view);
// The weight of the k-th point taken from a trail of n points.
float ink_weight(int n, int k);

// The sub-pixel jitter of a sample from two draws, and the window's aspect a.
struct SampleJitter {
    float jx, jy, a;
};
SampleJitter sample_jitter(float r1, float r2, uint32_t window_width, uint32_t window_height);
// The jittered perspective of a flight sample (near 0.7265425, far 4096).
Mat4 flight_projection(const SampleJitter& jitter);

// The flight at s = t - 13 seconds: distance along +y, height, and the angles.
float flight_distance(float s);
float flight_height(float s);
struct FlightAngles {
    float pitch1, pitch2, roll1, roll2;
};
FlightAngles flight_angles(const NoiseTable& noise_table, float t);
// M = Rz(roll2) Rz(roll1) Rx(pitch2) Rx(pitch1) T(0, -d, -H), rotations in double precision.
Mat4 flight_modelview(const NoiseTable& noise_table, float t);

// One motion-blur sample of the frame at `time`: its time c, "subtime" and "scale".
struct TriangleSample {
    float c;
    float subtime;
    float scale;
    bool flight; // c >= 13
};
int triangle_num_samples(float time);
TriangleSample triangle_sample(float time, int i);
// The composite's lift to white, clamp(time - 33, 0, 1)^2.
float triangle_addcolour2(float time);

// The file's generator back to its fixed state (tests).
void reset_triangle_file_state();

class TriangleScene : public Scene, public RenderTargets {
public:
    static constexpr int mountains_max_vertices = 16384;
    static constexpr int mountains_max_indices = 32768;

    Strand strands[triangle_num_strands];
    Vec3 mountain_vertices[mountains_max_vertices];
    uint16_t mountain_indices[mountains_max_indices];
    uint16_t mountain_num_vertices;
    uint16_t mountain_num_indices;
    GLuint mountain_vbo;
    GLuint mountain_ibo;
    Vec3 tree_positions[tree_count];
    NoiseTable noise_table;
    Vec3 ink_vertices[ink_max_vertices];
    Vec2 ink_weights[ink_max_vertices];
    uint16_t ink_indices[ink_max_indices];
    uint16_t ink_vertex_count;
    uint16_t ink_index_count;

    Shader forrest3_shader;
    ChainShaders chain_shaders; // gaussblur, composite, mb_accum ("mb_accum2"), bgfg
    Shader lines_ink_shader;
    Shader cloud2_gen_shader;
    Shader cloud2_render_shader;
    Shader lines_lightning_shader;

    int num_samples;
    float shutter;
    double zoom;

    Mesh icosahedron_mesh;
    Mesh tetrahedron_mesh;
    Mesh octahedron_mesh;
    Mesh grid_mesh;

    // The volume the clouds are drawn from, and the one the next generation
    // is written into (render_textures[3] and [10], swapped each generation).
    GLuint cloud_volume_tex;
    GLuint cloud_volume_back;
    GLuint cloud_framebuffer;
    GLuint nearest_sampler;

    TriangleScene();
    ~TriangleScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    void init_shaders();
    void create_textures();
    void create_framebuffers();

    // CPU parts: the meshes of load; the noise table, terrain, trees and strands of start.
    void build_meshes();
    void build_simulation();
    void place_strands();
    void advance_strand(int i);

    float mountain_height(float u, float v) const;
    // Terrain arrays and trees (no GL); upload_mountains makes the buffers.
    void build_mountains();
    void upload_mountains();

    // Fills the ink arrays with the strip of one strand.
    void fill_ink_strip(const Strand& strand);

    void draw_sample_ink(float t);
    void draw_strands();
    void draw_sample_flight(float t);
    void draw_mountains();

    // Both volumes, zero-filled.
    void create_cloud_volumes();
    // One generation from the previous one; the layer order does not matter.
    void generate_clouds(bool reversed_layers = false);
    void draw_clouds();
};

extern Scene* triangle_scene;
