// The title scene: a million particles filling a ball, swirling open into
// streams while the camera turns about them; the title fades in at 6 s.
#pragma once
#include "Mat.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include "TextureParticles.h"
#include <cstdint>

// The view of a sample at scene time t: R_x(theta) T(x0, y0, z0) R_y(0.04 t),
// the first camera up to 6 s, the steeper one after.
Mat4 intro_view_matrix(float t);

// The jittered near-plane rectangle from two draws: the left and right edges
// widen by less than a pixel each.
struct IntroFrustum {
    float left, right, bottom, top;
};
IntroFrustum intro_frustum(float r1, float r2, uint32_t window_width, uint32_t window_height);
Mat4 intro_projection(const IntroFrustum& f);

// The update pass of rendered frame n (from 0): which data texture it reads
// and writes, and its "time".
struct IntroStep {
    int read;
    int write;
    float time;
};
IntroStep intro_step(int n);

// Motion-blur sample i of a frame at scene time `time`: its time and its
// fraction of the shutter.
struct IntroSample {
    float t;
    float fraction;
};
constexpr int intro_num_samples = 2;
constexpr float intro_shutter = 1.0f / 35.0f;
IntroSample intro_sample(float time, int i);

// "tex2_fade": the title's fade over 6 to 6.5 s.
float intro_title_fade(float time);

// The file's step counter and generator, back to their initial states (tests).
void reset_intro_file_state();
int intro_step_count();

class IntroScene : public Scene, public RenderTargets, public TextureParticles {
public:
    Shader mb_accum_shader;
    int num_samples;
    float shutter;
    float* initial_particle_data; // particle_count * 4 floats, from load
    GLuint title_texture;

    IntroScene();
    ~IntroScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    void init_shaders();
    void create_textures();
    void create_framebuffers();
    void step_particles(int target, int n);
    void draw_sample(float t, float fraction, int current);
};

extern Scene* intro_scene;
