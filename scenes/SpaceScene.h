// The space scene: a million particles precomputed while loading into four
// snapshots of a swirling cloud, turned, tilted over the top and rocked by a
// hand drawn in 330 pencil frames, spun by three flicks, gathered into a
// triangle and smeared into streaks at the end.
#pragma once
#include "Mat.h"
#include "Mesh.h"
#include "Noise.h"
#include "RenderTargets.h"
#include "Rng.h"
#include "Scene.h"
#include "Shader.h"
#include "TextObjects.h"
#include "TextureParticles.h"
#include <cstdint>

constexpr RngState triangle_rng_state = {0x2f94e10cd786b8ddULL, 0xbc539911c90f12d8ULL, 0xd3a73b9e06b209c5ULL};

// Points of the triangle (0, 0.65), (0.55, -0.65), (-0.55, -0.65), one per
// texel in row order, as (x, y, 0, 0): two draws a, b folded back into the
// triangle when a + b > 1.
void fill_space_triangle_table(float* texels, Rng& rng);

// The precompute: data texture `index` (1 to 3) gets space_pass_count(index)
// passes, step 0 the init pass, step m > 0 an update with "time" m * 0.04.
// Texture 0 keeps the raw states.
int space_pass_count(int index);
float space_step_time(int step);
struct SpaceStatePass {
    bool init;  // replaces all four channels; else adds to red, green and blue
    float time; // the update's "time"
};
SpaceStatePass space_state_pass(int step);

// The hand frame on screen for the turn's bursts: trunc((time - 24) / 0.0325),
// toward zero, unclamped (negative before 24 s).
int space_frame_number(float time);
// Whether frame k pushes the spin (three bursts of three frames).
bool space_spin_impulse(int k);
struct SpaceSpin {
    float angle;
    float velocity;
};
// One 10 ms step at scene time `time`: the impulse, the turn, the decay.
SpaceSpin space_spin_step(SpaceSpin spin, float time);

// The hand frame laid over a sample at ts: -1 up to 24 s, then the frame
// number limited to the last frame.
constexpr int space_hand_frame_count = 330;
int space_hand_frame(float ts);

// Motion-blur samples of a frame and their accumulation.
constexpr float space_shutter = 1.0f / 30.0f;
constexpr float space_smear_start = 32.7f;
int space_num_samples(float time);
float space_sample_time(float time, int i, int num_samples);
struct SpaceAccumulation {
    int passes; // 16 once the sample lies past the smear's start, else 1
    float subtime;
    float scale;
};
SpaceAccumulation space_accumulation(float ts, int i, int num_samples);
// "time" of accumulation pass j of m: seconds into the smear, or 2048 before it.
float space_accumulation_time(float ts, int j, int passes);

// The camera, from the sample time taken to whole milliseconds.
float space_quantise_time(float t);
float space_zoom(float tq);
// "cscale": sprites 21 times as wide at the start, back to 1 by 0.5 s.
float space_cscale(float tq);
// The jittered frustum from two draws r1, r2 (near 0.125 / zoom, far 20).
Mat4 space_projection(float tq, float r1, float r2, uint32_t window_width, uint32_t window_height);
// The swing over the top: an angle and its cosine and sine (constants at 2 rad).
struct SpaceTilt {
    float angle;
    float c, s;
};
SpaceTilt space_tilt(float tq);
// The sway curve at x seconds past 26.6975 s, unweighted.
float space_camera_curve(const NoiseTable& noise, float x);
// The weighted sway, frozen from 28.03 s on.
float space_sway(const NoiseTable& noise, float tq);
Mat4 space_view(const NoiseTable& noise, float tq, float spin_angle);

// The file's generators back to their initial states (tests).
void reset_space_file_state();

class SpaceScene : public Scene, public RenderTargets, public TextureParticles, public TextObjects {
public:
    Shader mb_accum_shader;
    int num_samples;
    float shutter;
    Shader hand_shader;
    Shader text_shader;
    Mesh tetrahedron_mesh; // filled by load, never drawn
    GLuint particle_triangle_tex;
    // The state a pass reads: a copy of the texture it draws into.
    GLuint particle_scratch_texture;
    NoiseTable noise_table;
    float spin_angle;
    float spin_velocity;
    GLuint hand_frame_texs[space_hand_frame_count];

    SpaceScene();
    ~SpaceScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // Load's steps, in its order.
    void load_state_shaders();
    void create_state_textures();
    void upload_triangle_table();
    void upload_initial_states();
    void precompute_particles();
    void load_hand_frames();
    void init_shaders();

    void create_textures();
    void create_framebuffers();
    void step_particles(int index, int step);
    void draw_sample(float t);
    void accumulate_sample(float ts, int i);
    void draw_hand(float ts);
    void post_process();

    // The text overlay, which nothing calls: text_mesh is never loaded.
    float camera_curve(float x) const;
    void draw_text(const Mat4& m);
    void draw_text_object_plain(const char* key);
    void draw_text_object(const char* key, bool heading, bool accent, bool bright);
};

extern Scene* space_scene;
