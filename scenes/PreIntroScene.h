// The opening scene: glass tetrahedra wrapped in chains above a noise
// terrain, rising and spinning away from 50 s on.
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

struct Chain {
    int tetrahedron;      // chain c wraps tetrahedron c / 16
    float segment_length; // rest distance of neighbouring points
    std::vector<Vec3> points;
};

struct Spark {
    int tetrahedron;
    double pos[3];
    double prev_pos[3]; // at the end of the last rendered frame
    double vel[3];      // per 10 ms update
    double drag;
};

struct Creature {
    bool stopped;
    float phase;
    float speed;
    Vec3 origin;
    Vec2 position;
    Vec2 heading;
    float half_width;
    float half_length;
};

constexpr int pre_intro_num_tetrahedra = 4;
constexpr int pre_intro_num_chains = 64;
constexpr int pre_intro_chains_per_tetrahedron = 16;
constexpr int pre_intro_chain_points = 64;
constexpr int pre_intro_history_length = 4;
constexpr int pre_intro_sparks_per_chain = 16;
constexpr int pre_intro_num_creatures = 1024;
constexpr int pre_intro_line_max_vertices = 4096;
constexpr int pre_intro_line_max_indices = 12288;
constexpr float pre_intro_znear = 0.98130524f;
constexpr float pre_intro_zfar = 1024.0f;

// Face planes of the tetrahedron in its local frame: the four normal x,
// the four normal y, the four normal z, the four offsets.
extern const float tetrahedron_face_planes[16];

// The scan for the face nearest to a local point: inside when no face value
// is above 0; face is -1 when outside or when every value is at or below floor.
struct FaceScan {
    bool inside;
    int face;
    float value;
};
FaceScan nearest_tetrahedron_face(Vec3 local, float floor);

// One wrapping step of a chain point in the tetrahedron's local frame.
Vec3 wrap_chain_point(Vec3 local);
// The push of a relaxed chain point that lies inside the tetrahedron.
Vec3 push_out_chain_point(Vec3 local, int face, float value);

// The camera of a sample: V = R_y(e) R_x(d) T(tx, -1.5, -3.5) R_x(a) R_y(b).
struct PreIntroCamera {
    float tx, a, b, d, e;
};
PreIntroCamera pre_intro_camera(float t);
Mat4 pre_intro_view_matrix(float t);
float pre_intro_background_fade(float t);
Vec3 pre_intro_background_colour(float t);

// The jittered near-plane rectangle (left, right, bottom, top) from two draws.
struct PreIntroFrustum {
    float left, right, bottom, top;
};
PreIntroFrustum pre_intro_frustum(float r1, float r2, uint32_t window_width, uint32_t window_height);
Mat4 pre_intro_projection(const PreIntroFrustum& f);

// The file's generator and update clock, back to their initial states (tests).
void reset_pre_intro_file_state();
double pre_intro_update_count();

class PreIntroScene : public Scene, public RenderTargets, public SampleSource {
public:
    static constexpr int max_particles = 4096;
    static constexpr int mountains_max_vertices = 4096;
    static constexpr int mountains_max_indices = 8192;

    Creature creatures[pre_intro_num_creatures];
    Spark sparks[max_particles];
    int num_particles;
    Chain chain_history[pre_intro_history_length][pre_intro_num_chains]; // newest first
    Chain chains[pre_intro_num_chains];
    uint32_t creature_indices[6 * pre_intro_num_creatures];
    Vec3 creature_corners[4 * pre_intro_num_creatures];
    Vec2 creature_coords[4 * pre_intro_num_creatures];
    Vec3 mountain_vertices[mountains_max_vertices];
    uint16_t mountain_indices[mountains_max_indices];
    uint16_t mountain_num_vertices;
    uint16_t mountain_num_indices;
    GLuint mountain_vbo;
    GLuint mountain_ibo;
    NoiseTable noise_table;
    Vec3 line_vertices[pre_intro_line_max_vertices];
    Vec2 line_coords[pre_intro_line_max_vertices];
    uint16_t line_indices[pre_intro_line_max_indices];
    uint16_t line_vertex_count;
    uint16_t line_index_count;

    Shader glass2_shader;
    ChainShaders chain_shaders; // bokeh, bokeh2, gaussblur, composite, mb_accum, bgfg
    Shader lines_chain_shader;
    Shader preintro_bg_shader;
    Shader mountains_shader;
    Shader creature_shader;

    Mesh tetrahedron_mesh;
    Mesh cube_mesh;
    Mesh cubes_mesh;

    Vec3 tetrahedra_pos[pre_intro_num_tetrahedra];
    Mat4 tetrahedra_mats[pre_intro_num_tetrahedra];
    Mat4 tetrahedra_mats_inv[pre_intro_num_tetrahedra];
    bool tetrahedra_falling[pre_intro_num_tetrahedra];

    bool background_pass;
    int num_samples;
    float shutter;
    float sample_time;
    float sample_fraction;
    float background_fade;
    Vec3 background_colour;

    GLuint tet_texture;
    GLuint creature_ibo;

    PreIntroScene();
    ~PreIntroScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;
    void sample_drawn(int i, int n) override;
    void set_background_pass(bool background) override;

    void init_shaders();
    void build_scene();
    // The CPU half of build_scene: meshes, boxes, noise table, chains and
    // their history, terrain and creature arrays. No GL.
    void build_simulation();

    void build_chains();
    void relax_chains(int tetrahedron);
    void shift_chain_history();
    void build_boxes();
    void build_mountains();
    void init_creatures();
    float mountain_height(float u, float v) const;
    void update_creatures(float t);

    void draw_chains();
    void draw_sparks();
    void draw_terrain_and_boxes(const Mat4& view);
    void draw_glass(const Mat4& view, const PreIntroFrustum& frustum);
    void draw_lines(const Mat4& view);
    void draw_creatures(float t);

private:
    void upload_mountains();
    void upload_creatures();
    Vec3 to_local(int tetrahedron, Vec3 p) const;
    Vec3 to_world(int tetrahedron, Vec3 p) const;
    void rise(int tetrahedron, float d);
    void throw_sparks(int tetrahedron);
    void move_sparks();
    void draw_line_strip(float radius);
};

extern Scene* pre_intro_scene;
