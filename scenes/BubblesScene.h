// Three layers of soap-bubble sprites drifting towards the camera, with a
// creature growing in four steps in front of them.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>

constexpr int bubbles_num_sets = 3;
constexpr int bubbles_max_points = 1024;
constexpr int bubbles_max_indices = 3072;
constexpr int bubbles_candidates = 200;
constexpr float bubbles_switch_view_time = 11.656f;
constexpr float bubbles_near = 1.9626105f;

// Points of each set and the sprite radius of each layer.
extern const uint16_t bubbles_set_sizes[bubbles_num_sets];
extern const float bubbles_layer_radii[bubbles_num_sets];

// The camera of a sample at time ts: the offset D along the view axis,
// the small shake about y, and the modelview they make.
float bubbles_camera_offset(float ts, bool background);
float bubbles_shake_angle(float ts);
Mat4 bubbles_modelview(float ts, bool background);
// The jittered projection from two unit draws.
Mat4 bubbles_projection(float r1, float r2, uint32_t window_width, uint32_t window_height);

// The monster image of sample time t: image -1 (none) up to t = 0, else 0 to 3,
// with the quad's half-size in clip space.
struct BubblesMonster {
    int image;
    float half_width, half_height;
};
BubblesMonster bubbles_monster(float t);

// The foreground's focus pull around each image switch at frame time T.
struct BubblesFocus {
    float dist;       // to the nearest switch
    float coc;        // circle of confusion (fraction of the height)
    float brightness; // bokeh highlight lift
    bool dof;         // the depth-of-field path instead of the plain combination
};
BubblesFocus bubbles_focus(float T);

// The white the composite adds from 23 s on.
float bubbles_addcolour(float T);
// The chain's settings of the frame at T: the standard two-layer values, the
// foreground's focus pull and the white.
ChainSettings bubbles_chain_settings(float T);

class BubblesScene : public Scene, public RenderTargets, public SampleSource {
public:
    Vec3 bubble_positions[bubbles_num_sets][bubbles_max_points];
    uint16_t bubble_indices[bubbles_num_sets][bubbles_max_indices];
    uint16_t bubble_vertex_counts[bubbles_num_sets];
    uint16_t bubble_index_counts[bubbles_num_sets];

    ChainShaders chain_shaders; // bokeh, bokeh2, gaussblur, composite, mb_accum, bgfg
    Shader bubbles_shader;
    Shader bubbles_post_shader;
    Shader monster_shader;

    bool background_pass;
    int num_samples;
    float shutter;

    GLuint bubble_layer_framebuffer;      // framebuffers[14]
    GLuint bubble_layer_half_framebuffer; // framebuffers[15]
    GLuint bubble_layer_tex;              // render_textures[14], GL_R16F, full size
    GLuint bubble_layer_half_tex;         // render_textures[15], GL_R16F, half size
    GLuint monster_texs[4];

    BubblesScene();
    ~BubblesScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float ts) override;
    void set_background_pass(bool background) override;

    // Fills point set k (0 to 2) from its fixed seed; returns the most
    // candidates any one point drew.
    int generate_bubbles(int k);
    void init_shaders();
    void create_textures();
    void create_framebuffers();

    // Layer k alone into its single-channel target (the half-size one in the
    // background pass), with the camera draw_sample set; layer 0 of the
    // background pass draws with blending off, every other layer adds up.
    // The target stays bound, the program in use.
    void draw_layer(int k);
    void draw_bubble_set(int k);
    void draw_monster(float t);
    void post_pass(float t);
};

// The file's jitter generator back to its initial state (tests).
void reset_bubbles_file_state();

extern Scene* bubbles_scene;
