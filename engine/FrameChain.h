// The standard frame composition: motion-blur samples, depth of field of a
// background layer, two-strength bloom and the composite to the window.
#pragma once
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"

struct ChainShaders {
    Shader mb_accum_shader;
    Shader bokeh_shader;
    Shader bokeh2_shader;
    Shader bgfg_shader;
    Shader gaussblur_shader;
    Shader composite_shader;

    ChainShaders();
    // Loads the programs and sets their samplers and "aspect_ratio";
    // the depth-of-field programs only for the two-layer form. A scene may
    // accumulate its samples with a fragment stage of its own; it gets
    // "tex0" 0 and, where it has one, "noise_tex" 1.
    void load(const Scene& scene, bool two_layer, const char* accumulation = "shaders/mb_accum_f.glsl");
    // The foreground combination alone ("tex0" 0, "tex1" 1), for one-layer
    // scenes that build it without using it.
    void load_bgfg();
};

// What a scene supplies to the chain.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Draws the scene at time t into framebuffers[6], clearing it first.
    virtual void draw_sample(float t) = 0;
    // Called after sample i of n was drawn, before it is accumulated.
    virtual void sample_drawn(int i, int n) { (void)i; (void)n; }
    // Tells the sample pass which layer it draws (two-layer form).
    virtual void set_background_pass(bool background) { (void)background; }
};

struct ChainSettings {
    int background_samples = 1;
    int foreground_samples = 7;
    float shutter = 1.0f / 35.0f;
    float coc = 0.02f;
    float bokeh_brightness = 0.2f;
    float wide_blur = 0.5f;
    float narrow_blur = 0.1f;
    bool set_addcolour = false;
    float addcolour[3] = {0, 0, 0};
    const char* addcolour_name = "addcolour"; // the composite's uniform it goes to
    // Two-layer form: the foreground laid over the background by coverage
    // (bgfg), or, when set, its own depth of field added onto the background.
    bool foreground_dof = false;
    float foreground_coc = 0.0f;
    float foreground_brightness = 0.0f;
    // Set before each layer's target is cleared and left for the samples.
    float clear_colour[4] = {0, 0, 0, 0};
};

// The two-pass separable blur at quarter window size, "tint" (1, 1, 1, 1).
void blur_pass(const Scene& scene, const Shader& gaussblur_shader, GLuint fbo_first, GLuint fbo_second,
               float spread_x, float spread_y, GLuint tex_first, GLuint tex_second);
// The same with "tint" (r, g, b, 1) in the first pass.
void blur_pass_tinted(const Scene& scene, const Shader& gaussblur_shader, float r, float g, float b,
                      float spread_x, float spread_y, GLuint fbo_first, GLuint fbo_second,
                      GLuint tex_first, GLuint tex_second);

// Samples at time + shutter * j / n, accumulated through mb_accum_shader with
// "scale" 1/n into target_fbo (cleared first to clear_colour, black when null,
// which stays set for the samples).
void accumulate_samples(Scene& scene, RenderTargets& rt, const Shader& mb_accum_shader, SampleSource& source,
                        GLuint target_fbo, int num_samples, float shutter, const float* clear_colour = nullptr);

// The two-layer chain into render_textures[0], then bloom and composite.
void render_two_layer(Scene& scene, RenderTargets& rt, ChainShaders& shaders, SampleSource& source,
                      const ChainSettings& settings);
// The one-layer form: foreground_samples into framebuffers[0], bloom, composite.
void render_one_layer(Scene& scene, RenderTargets& rt, ChainShaders& shaders, SampleSource& source,
                      const ChainSettings& settings);
// Bloom and composite of render_textures[0] to the window (steps shared by both forms).
void bloom_and_composite(Scene& scene, RenderTargets& rt, ChainShaders& shaders, const ChainSettings& settings);
