// The frost scene: a slowly turning block of eight icy slabs over which ten
// crawlers etch glowing frost lines, two lightning bolts branching behind it,
// and from 5.7 s the block opening on a vertical cut while the tower of the
// next scene flies in between its halves.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "Noise.h"
#include "ParamSequence.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>
#include <deque>
#include <vector>

constexpr int frost_num_slabs = 8;
constexpr int frost_num_crawlers = 10;
constexpr int frost_max_trail = 4000;       // points a trail keeps
constexpr int frost_trail_capacity = 4096;  // the client-memory trail arrays
constexpr int frost_spare_floats = 99505;
constexpr int lightning_max_vertices = 2048;
constexpr int lightning_strip_points = 65;  // points of one branch's strip
constexpr int frost_lattice_size = 64;

// The time the block starts to open and the tower to fly in.
constexpr float frost_opening_time = 5.7f;

struct FrostSlab {
    Vec3 half_extents; // always (0.5, 0.2, 0.5)
    Mat4 transform;    // slab space to block space
    Mat4 inverse;
};

struct FrostCrawler {
    std::deque<Vec3> trail; // past positions, oldest first
    Vec3 position;
    Vec3 velocity; // the last step's displacement, turned
    float steps_taken;
};

typedef FrostSlab FrostSlabs[frost_num_slabs];

// The smooth minimum of the eight boxes rounded by 0.1.
float slab_distance(const FrostSlabs& slabs, Vec3 p);
// Its forward-difference gradient (step 0.001, times 1000); the second form
// takes the distance at p already found.
Vec3 slab_gradient(const FrostSlabs& slabs, Vec3 p);
Vec3 slab_gradient(const FrostSlabs& slabs, Vec3 p, float d);

// The 64^3 lattice of value_noise, filled on first use; [z][y][x].
extern float frost_lattice[frost_lattice_size][frost_lattice_size][frost_lattice_size];
extern bool frost_lattice_unfilled;
// Trilinear value noise of period 64 in [0, 1].
float value_noise(float x, float y, float z);
// Three octaves: 0.5, 0.25 and 0.125 of value_noise at 1, 2 and 4 times p.
float fbm_noise(float x, float y, float z);

// The id of the next lightning branch made (both bolts share it), and the
// noise clock of the last drawn foreground sample (50 a second).
extern int next_branch_id;
extern int lightning_frame;

// Flushes one strip of `count` points from the lightning arrays.
typedef void (*LightningStripDraw)(uint16_t count);
void draw_lightning_strip(uint16_t count);

struct LightningBranch {
    float length;
    int32_t id;
    bool parent; // grown from another branch; a root is never drawn
    float angle; // from +x in the x-y plane
    std::vector<LightningBranch> children;

    // Replaces the children with a fresh subtree `depth` levels deep.
    void grow(int depth);
    // Regrows every branch `level` levels down with `depth` new levels.
    void extend(int level, int depth);
    // This branch from (x, y) and its descendants `levels` further down;
    // depth is this branch's depth below the root.
    void draw(int levels, float x, float y, float level, int depth, uint16_t& num_vertices, Vec2* positions,
              Vec3* colours, LightningStripDraw strip_draw = draw_lightning_strip) const;
    // The 65 warped points and colours of this branch's strip from (x, y).
    void strip(float x, float y, float level, int depth, uint16_t& num_vertices, Vec2* positions,
               Vec3* colours) const;
};

struct LightningBolt {
    float origin_x, origin_y;
    LightningBranch root;
    float level;
    int grown_levels;

    // A bare root of length 160 at (-200, 0), taking the next branch id.
    LightningBolt();
    // Follows a new level: regrows what it rises into again.
    void set_level(float new_level);
};

// The growth level of bolt k at a noise clock.
float lightning_level(int frame, int bolt);

// Frame values.
float frost_white_flash(float time);            // composite "addcolour" level
void frost_clear_colour(float time, float out[4]);
float frost_fov(float t, bool background_pass); // horizontal field of view
Mat4 frost_projection(float r1, float r2, uint32_t window_width, uint32_t window_height, float t,
                      bool background_pass);
Mat4 frost_view(float t);
float frost_swing(float t); // how far the halves have opened, 0 to 1
// The half of the block on `side` (+1 or -1) seen through view.
Mat4 frost_half_modelview(const Mat4& view, float t, float side);
float frost_lightning_drop(float t);
int frost_lightning_frame(float t);
// The tower fly-in at a sample time: how far out the objects are, and the
// tower's own clock.
float frost_tower_fade(float t);
float frost_tower_clock(float t);

class FrostScene : public Scene, public RenderTargets, public SampleSource {
public:
    FrostSlab slabs[frost_num_slabs];
    FrostCrawler crawlers[frost_num_crawlers];
    NoiseTable noise_table;
    Vec3 trail_positions[frost_trail_capacity];
    uint16_t trail_indices[frost_trail_capacity];
    uint16_t num_trail_vertices;
    uint16_t num_trail_indices;
    Vec2 lightning_positions[lightning_max_vertices];
    Vec3 lightning_colours[lightning_max_vertices];
    Shader forrest4_shader;
    ChainShaders chain_shaders; // bokeh, bokeh2, gaussblur, composite, mb_accum, bgfg
    Shader lines_frost_shader;
    Shader lines_lightning_shader;
    Shader forrest2_shader;
    Mesh slab_mesh;
    Mesh icosahedron_mesh;
    bool background_pass;
    int num_samples;
    float shutter;
    float sample_time;
    float spare_vertices[frost_spare_floats];
    LightningBolt bolts[2];

    FrostScene();
    ~FrostScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;
    void set_background_pass(bool background) override;

    void init_shaders();
    // The noise table, crawlers, slabs and meshes. No GL.
    void build();
    void place_slabs();
    void init_crawlers();
    void update_crawlers();
    void append_trail_point(FrostCrawler& c);
    void step_crawler(FrostCrawler& c, int i);
    // The bolts' levels and growth for one step.
    void grow_lightning();
    void build_line_pattern();

    void draw_slabs(const Mat4& view, float t);
    void draw_frost(const Mat4& view, float t);
    void draw_trails();
    void draw_lightning(float t);
    void draw_tower(float t);
    void draw_tower_instances(ParamSequence& sequence, const Mat4& view, float y);
};

extern Scene* frost_scene;
