// The closing scene: grey squares unfold into box-like shapes on a white
// ground, seen from above, then the credits fade in and the picture fades
// to black.
#pragma once
#include "FrameChain.h"
#include "Mat.h"
#include "RenderTargets.h"
#include "Scene.h"
#include "Shader.h"
#include <cstdint>

// One square of a fold pattern.
struct UnfoldPanel {
    float start_time; // pattern time from which it is drawn and turns
    float end_time;   // its turn ends (not set for a root)
    int edge;         // hinge edge 0 to 3; -1 for a root
    float angle_from; // turn at start_time, radians (not set for a root)
    float angle_to;   // turn at end_time: 0 (not set for a root)
    Vec3 corners[4];  // at rest
};

// The border order of the corners, repeated: edge e joins the corners at
// positions e and e + 1; the one at e + 3 lies off the edge.
extern const int edge_ring[7];

constexpr int unfolding_max_panels = 1024;
constexpr float unfolding_two_pi = 6.2831855f;     // 2 pi as a float
constexpr float unfolding_branch_delay = 0.63661975f; // 2 / pi

// The corners c turned by angle about the line of edge e.
void rotate_about_edge(const Vec3 c[4], int e, float angle, Vec3 out[4]);
// One fold: out turns out of parent across edge (mod 4) by angle, the short
// way (upper) or the long way round, from time start, lasting
// |angle_from| / divisor.
void make_panel_step(const UnfoldPanel& parent, UnfoldPanel& out, int edge, bool upper, float angle, float start,
                     float divisor);
// The corners of a panel at pattern time x; false when it is not drawn yet.
bool panel_corners_at(const UnfoldPanel& panel, float x, Vec3 out[4]);
// normalise((c1 - c0) x (c2 - c0)).
Vec3 panel_normal(const Vec3 c[4]);

// The 45-degree turn about y that every pattern is laid out with.
Mat4 unfolding_pattern_matrix();
// The tilted orthographic projection of a sample, jittered by two draws.
Mat4 unfolding_projection(float r1, float r2, uint32_t window_width, uint32_t window_height);
Mat4 unfolding_modelview();

// A credit quad in clip space.
struct CreditQuad {
    float x0, x1, y0, y1;
};
CreditQuad credit_quad(Vec2 centre, uint32_t window_width, uint32_t window_height);
// The credit's "alpha" at scene time t: 0 before start, 1 from 2/3 s after.
float credit_alpha(float t, float start);
// The composite's "fade" and "addcolour" at scene time t.
float unfolding_fade(float t);
float unfolding_addcolour(float t);

class UnfoldingScene : public Scene, public RenderTargets, public SampleSource {
public:
    int num_samples;
    float shutter;
    Shader unfolding_shader;
    Shader mb_accum_shader;
    Shader composite_shader;
    Shader credit_shader;
    UnfoldPanel panels[unfolding_max_panels];
    UnfoldPanel* panel_end;
    GLuint credit_textures[3];   // gfx, code, music
    Vec2 credit_centres[3];
    float credit_start_times[3]; // scene time

    UnfoldingScene();
    ~UnfoldingScene() override;

    void load() override;
    void start() override;
    void render() override;
    void update() override;
    void unload() override;

    // SampleSource
    void draw_sample(float t) override;

    void init_shaders();
    void create_textures();
    void create_framebuffers();
    // The credits' places and times and the five patterns' panels. No GL.
    void build_layout();

    // Appends the root and the panels of the pattern text.
    void add_pattern(const char* text, Vec3 origin, float start, const Mat4& matrix);
    // Appends the panels of one sequence or branch, folding out of parent
    // from pattern time x; cursor moves past what it reads.
    void parse_pattern(const UnfoldPanel& parent, float x, const char*& cursor);
    void draw_panel(const UnfoldPanel& panel, float x);
    int num_panels() const { return (int)(panel_end - panels); }

private:
    void draw_credits(float t);
};

extern Scene* unfolding_scene;
