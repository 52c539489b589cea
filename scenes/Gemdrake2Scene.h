// The tower scene: forty tumbling icosahedra round a vertical axis in two
// depth layers, GPU particles raining among them, the objects dropping one
// after another from 15 s, and a fade to white at the end.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "ParamObjects.h"
#include "ParamSequence.h"
#include "Particles.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>

// The tower this scene generates in its load; the frost scene draws it too.
// Null until then.
extern ParamSequence* gemdrake2_tower;

constexpr int tower_object_count = 40;
// The object that never falls, and its spin factor.
constexpr int tower_steady_object = 27;
constexpr float tower_steady_spin = 0.96f;

// The tower's description: one section (heights -4 to 4, distances x5, 40
// objects) of a background variant (weight 1) and a foreground one (weight 3).
void add_tower_description(ParamSequence& sequence);

// Per-object maths of the tower, shared with the frost scene's fly-in.
float tower_glow(float t);       // e^(-4t) for t > 0, else 0
// How far behind (background layer) and in front of the viewer a band is drawn.
constexpr float tower_back_margin = 40.0f;
constexpr float tower_front_margin = 10.0f;
// Whether the step belongs to the layer being drawn and its section's band
// is within reach of a viewer at height y (the two margins above).
bool tower_object_visible(ParamStep& step, bool background_pass, float y);
// The pattern brightness factor: background objects fade in over 2 s.
float tower_layer_fade(float t, bool background_pass);

struct TowerFall {
    float drop; // how far the object has fallen
    float spin; // factor on its rotation speeds
};
// Object i drops 0.9 m^2 with m = max(t - 15 - 0.1 i, 0); object 27 never
// drops and turns at 0.96.
TowerFall tower_fall(int index, float t);

// R_y(as) T(position_scale * p) R_z(az) R_y(ay) R_x(ax) S: the object's place
// and tumble at time t, before the camera.
Mat4 tower_object_matrix(ParamStep& step, int index, float t, float position_scale = 1.0f);

// The visible objects of the sequence with shader and mesh, through view,
// each falling and turning as tower_fall says; callers give the drawing the
// tower's margins.
void draw_tower_objects(const Shader& shader, Mesh& mesh, ParamSequence& sequence, const Mat4& view,
                        const ParamLayerDrawing& drawing);

// The jittered projection of a sample (horizontal field of view 54 degrees)
// from two draws r1, r2.
Mat4 tower_projection(float r1, float r2, uint32_t window_width, uint32_t window_height);
// The trembling camera backing off 55 (background) or 45 units, approaching
// at 0.2 units a second.
Mat4 tower_first_view(float t, bool background_pass);

// The later camera stages of the tower scene.
struct Gemdrake2Camera {
    bool second_view; // after 6 s: the fixed closer viewpoint
    bool turning;     // after 10 s
    bool full_turn;   // the turn has reached its end (from 20 s)
    float turn;       // rotation about y from 10 s, down to -0.175
    float slide;      // along the view axis from 10 s
};
Gemdrake2Camera gemdrake2_camera(float t);
Mat4 gemdrake2_view(float t, bool background_pass);
// The composite's "addcolour" level: c^2 with c = clamp(time - 22.4, 0, 1).
float gemdrake2_white_fade(float time);

class Gemdrake2Scene : public Scene, public RenderTargets, public SampleSource {
public:
    static constexpr int particle_grid = 512;
    static constexpr int noise3d_size = 32;

    ParamSequence param_sequence;
    Particles particles;
    ViewMatrices view_matrices;
    Shader forrest2_shader;
    ChainShaders chain_shaders; // bokeh, bokeh2, gaussblur, composite, mb_accum, bgfg
    Shader lines_shader;
    bool background_pass;
    int num_samples;
    float shutter;
    float sample_time;
    Mesh object_mesh;

    Gemdrake2Scene();
    ~Gemdrake2Scene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;
    void set_background_pass(bool background) override;

    void init_shaders();
    // The tower description, its expansion, gemdrake2_tower and the mesh. No GL.
    void build_tower();
    // The objects of the current layer at sample_time, seen through view.
    void draw_instances(ParamSequence& sequence, const Mat4& view, float y);
};

extern Scene* gemdrake2_scene;
