// The descent scene: a camera sinking through thirteen bands of randomly
// parameterised solids past three-dimensional labels, the logo shattering
// into its Voronoi cells at the start and a bounce on the beat at the end.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "Mesh.h"
#include "ParamObjects.h"
#include "ParamSequence.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include "TextObjects.h"
#include "VoronoiLogo.h"
#include <cstdint>

// The scene time a frame is drawn at: 1.75 times as fast through the first
// second, then 0.75 s ahead.
float descent_time(float time);

// The jittered projection of a sample from two draws r1, r2: 54 degrees
// across, near 1.9626105, far 1024, shifted by up to 3 pixels' worth.
Mat4 descent_projection(float r1, float r2, uint32_t window_width, uint32_t window_height);

// The camera's height at sample time t before the bounce: 7 - 6t.
float descent_camera_y(float t);

// The bounce at the end: five segments of music time, each moving the camera
// between two of six heights around the height it has at 279.579 s of music
// (unremapped); the last one keeps falling.
struct DescentBounce {
    static constexpr int segments = 5;
    float heights[segments + 1];
    float starts[segments];  // music times
    float lengths[segments]; // up to the next start (the fifth's end 280.215)
};
DescentBounce descent_bounce(float start_time);
// The camera's height at sample time t in a frame at music time mt.
float descent_camera_height(float t, float mt, const DescentBounce& bounce);

// Whether an instance is drawn at this camera height in this pass: its
// layer, and its band within 30 (background) or 10 (foreground) of the camera.
bool descent_band_visible(ParamStep& step, bool background_pass, float camera_y);

enum class DescentSolid { icosahedron, tetrahedron, octahedron };
// "geom" rounded half up: 1 the tetrahedron, 2 the octahedron, else the icosahedron.
DescentSolid descent_solid(float geom);

struct DescentLabel {
    const char* key; // the text object's name begins with it
    float x, y;
    bool heading, accent, bright;
};
constexpr int descent_label_count = 20;
extern const DescentLabel descent_labels[descent_label_count];
// translate(x, y, -14) view scale(1.25) R_x(90 degrees).
Mat4 descent_label_modelview(const DescentLabel& label, const Mat4& view, const Mat4& label_scale,
                             const Mat4& label_rotation);

// The shattering logo at sample time t, u = 4 - t: the cells' scale (1 to
// t = 2, 0.9 at t = 4), and how far a cell starting at cell_start still
// holds to its place (1 in place, 0 carried off).
float descent_logo_scale(float t);
float descent_logo_pull(float t, float cell_start);

// The thirteen bands: nine of foreground solids, four of background ones.
constexpr int descent_section_count = 13;
void add_descent_description(ParamSequence& sequence);

class GemdrakeScene : public Scene,
                      public RenderTargets,
                      public TextObjects,
                      public VoronoiLogo,
                      public SampleSource {
public:
    ParamSequence param_sequence;
    Shader forrest_shader;
    ChainShaders chain_shaders; // bokeh, bokeh2, gaussblur, composite, mb_accum, bgfg
    Shader text_shader;
    Shader room_logo_shader;
    bool background_pass;
    int num_samples;
    float shutter;
    float sample_time;
    Mesh icosahedron_mesh;
    Mesh tetrahedron_mesh;
    Mesh octahedron_mesh;
    float real_time; // the frame's scene time before the remap

    GemdrakeScene();
    ~GemdrakeScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;
    void set_background_pass(bool background) override;

    void init_shaders();
    // The description, its expansion and the three solids with their normals. No GL.
    void build_instances();
    Mesh& solid_mesh(float geom);
    // The instances of the current layer near the camera, seen through view.
    void draw_instances(ParamSequence& sequence, const Mat4& view, float camera_y);
    // Sets "colour" on text_shader and draws the text object of the key.
    void draw_text_object(const char* key, bool heading, bool accent, bool bright);
    // The logo's triangles at sample time t, spanning left to right. No GL.
    void build_voronoi_logo(float t, float left, float right);
    void draw_voronoi_logo(float t);
};

extern Scene* gemdrake_scene;
