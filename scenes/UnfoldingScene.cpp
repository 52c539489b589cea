/*
 * Builds five fold patterns from short text codes and draws them unfolding, then blends three
 * credits over them. load runs build_layout, which turns each text into a run of panels holding
 * their rest corners, hinge and turn times; after that the panels are only read. For each frame,
 * render has draw_sample called at several times within the shutter, adds up the results and
 * composites them with noise, fade and an opening flash. A panel's position is worked out afresh
 * from the sample time, so drawing keeps no animation state. start must have made the textures and
 * framebuffers before render runs.
 */
#include "UnfoldingScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include "Texture.h"
#include <cctype>
#include <cmath>

Scene* unfolding_scene = nullptr;

namespace {

Rng& scene_rng()
{
    // Made on the first draw; later calls continue the same sequence, so the order of draws
    // matters.
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// Half extents of a credit quad, in 1/720 of clip space.
const float credit_half_width = 135;
const float credit_half_height = 265;

// The index k here also picks the centre and start time set in build_layout, so the three lists
// must stay in step.
const char* const credit_paths[3] = {"images/gfx.png", "images/code.png", "images/music.png"};

struct PatternEntry {
    const char* text;
    Vec3 origin;
    float start;
};

// A letter names the hinge edge, its case the direction of the turn, and the digit after it the
// angle. Braces enclose a branch that folds out of the panel before it. Starts are in pattern
// time, which runs 1.5 times as fast as scene time.
const PatternEntry show_patterns[5] = {
    {"{B0d1C1}A0c1D1", {0, 0, 0}, 0.5f},
    {"D0b1D0", {5, 0, 0}, 1.5f},
    {"D0b1{a1}C1", {10, 0, 0}, 2.5f},
    {"D0{c2a1B1d0}a1C0A1c0A1", {15, 0, 2}, 3.5f},
    {"D0b1d0b1d0b1", {20, 0, 0}, 4.5f},
};

const Vec3 root_corners[4] = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};

// The vector must not have zero length, or the division yields no usable direction.
Vec3 normalise(Vec3 v) { return v * (1.0f / length(v)); }

int edge_of_letter(char c)
{
    switch (std::toupper((unsigned char)c)) {
    case 'B':
        return 1;
    case 'C':
        return 2;
    case 'D':
        return 3;
    default:
        return 0;
    }
}

// Angle between the parent and the unfolded panel: 0 stands a panel upright at a quarter turn, 1
// lays it flat beyond the edge at a half turn, 2 is three quarters.
float angle_of_digit(char c)
{
    switch (c) {
    case '0':
        return 1.5707964f;
    case '1':
        return 3.1415927f;
    case '2':
        return 4.712389f;
    default:
        return 0.0f;
    }
}



} // namespace

const int edge_ring[7] = {0, 1, 3, 2, 0, 1, 3};

// Panels and patterns.

void rotate_about_edge(const Vec3 c[4], int e, float a, Vec3 out[4])
{
    const Vec3 p0 = c[edge_ring[e]], p1 = c[edge_ring[e + 1]], q = c[edge_ring[e + 3]];
    // u runs along the hinge, n is the panel's normal and b lies in its plane, pointing away from
    // the panel. The corners on the hinge have y = z = 0 and so stay put.
    const Vec3 u = normalise(p1 - p0);
    const Vec3 n = normalise(cross(u, q - p0));
    const Vec3 b = normalise(cross(u, n));
    const float ca = std::cos(a), sa = std::sin(a);
    // Collected separately so that out may be the same array as c.
    Vec3 turned[4];
    for (int k = 0; k < 4; ++k) {
        const Vec3 r = c[k] - p0;
        const float x = dot(r, u), y = dot(r, b), z = dot(r, n);
        turned[k] = p0 + x * u + y * (b * ca + n * sa) + z * (n * ca - b * sa);
    }
    for (int k = 0; k < 4; ++k)
        out[k] = turned[k];
}

void make_panel_step(const UnfoldPanel& parent, UnfoldPanel& out, int edge, bool upper, float angle, float start,
                     float divisor)
{
    const int e = (edge % 4 + 4) % 4;
    rotate_about_edge(parent.corners, e, angle, out.corners);
    // Both starting angles put the panel exactly on its parent, as they differ by a full turn;
    // only the direction of travel differs. With divisor 2 pi, digit 0 takes 0.25 in upper case
    // and 0.75 in lower case, digit 1 takes 0.5 either way, and digit 2 reverses the first pair.
    out.angle_from = upper ? -angle : (float)(6.283185307179586 - (double)angle);
    out.angle_to = 0;
    out.start_time = start;
    out.end_time = start + std::fabs(out.angle_from) / divisor;
    out.edge = e;
}

bool panel_corners_at(const UnfoldPanel& p, float x, Vec3 out[4])
{
    if (p.start_time > x)
        return false;
    // A root has no hinge, and -1 must not reach edge_ring. Past this test start_time <= x <
    // end_time, so the division below cannot be by zero.
    if (p.edge == -1 || x >= p.end_time) {
        for (int k = 0; k < 4; ++k)
            out[k] = p.corners[k];
        return true;
    }
    const float f = std::fmin((x - p.start_time) / (p.end_time - p.start_time), 1.0f);
    rotate_about_edge(p.corners, p.edge, p.angle_from + f * (p.angle_to - p.angle_from), out);
    return true;
}

Vec3 panel_normal(const Vec3 c[4]) { return normalise(cross(c[1] - c[0], c[2] - c[0])); }

void UnfoldingScene::add_pattern(const char* text, Vec3 origin, float start, const Mat4& matrix)
{
    demo_assert(panel_end < panels + unfolding_max_panels);
    UnfoldPanel& root = *panel_end++;
    root = UnfoldPanel{};
    // The origin is added after the turn, so the patterns keep their spacing along x while each
    // square is turned in place.
    for (int k = 0; k < 4; ++k)
        root.corners[k] = matrix.transform_point(root_corners[k]) + origin;
    root.edge = -1;
    root.start_time = start;
    const char* cursor = text;
    parse_pattern(root, start, cursor);
}

// x is passed by value and cursor by reference: a branch runs on its own clock without delaying
// the caller, which resumes after the closing brace. In "{B0d1C1}A0c1D1" from 0.5, B0 starts at
// 1.137, while A0 starts from the root at 0.5 and c1 follows at 0.75. References to parents stay
// valid because panels is a fixed array.
void UnfoldingScene::parse_pattern(const UnfoldPanel& first_parent, float x, const char*& cursor)
{
    const UnfoldPanel* parent = &first_parent;
    for (;;) {
        const char c = *cursor;
        // The terminator is not consumed, so enclosing calls see it too and return.
        if (c == '\0')
            return;
        if (c == '}') {
            ++cursor;
            return;
        }
        if (c == '{') {
            ++cursor;
            parse_pattern(*parent, x + unfolding_branch_delay, cursor);
            continue;
        }
        // A letter without its digit ends the pattern, branches and all.
        if (cursor[1] == '\0') {
            ++cursor;
            return;
        }
        demo_assert(panel_end < panels + unfolding_max_panels);
        UnfoldPanel& panel = *panel_end++;
        const bool upper = std::toupper((unsigned char)c) == (unsigned char)c;
        make_panel_step(*parent, panel, edge_of_letter(c), upper, angle_of_digit(cursor[1]), x, unfolding_two_pi);
        // The next panel in the sequence starts when this one comes to rest.
        x = panel.end_time;
        cursor += 2;
        parent = &panel;
    }
}

Mat4 unfolding_pattern_matrix()
{
    // Maps the corner (-1, 0, -1) to about (-1.414, 0, 0), so a root appears as a diamond.
    Mat4 m = {{0}};
    m[0] = 0.70710677f;
    m[2] = -0.70710677f;
    m[5] = 1;
    m[8] = 0.70710677f;
    m[10] = 0.70710677f;
    m[15] = 1;
    return m;
}

Mat4 unfolding_projection(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    Mat4 m = {{0}};
    m[0] = (float)window_height / (float)window_width;
    // A 30-degree tilt about x. w stays 1, so there is no perspective.
    m[5] = 0.8660254f;
    m[6] = -0.5f;
    m[9] = 0.5f;
    m[10] = 0.8660254f;
    // In clip space a draw of 1 moves the image 1.5 pixels sideways, so the summed samples soften
    // the edges.
    m[12] = 3 * r1 / (float)window_width;
    m[13] = 3 * r2 / (float)window_width;
    m[15] = 1;
    return m;
}

Mat4 unfolding_modelview() { return Mat4::translation(-1.1f, 0, -0.3f) * Mat4::scale(0.1f, 0.1f, 0.1f); }

CreditQuad credit_quad(Vec2 centre, uint32_t window_width, uint32_t window_height)
{
    // The centre is scaled along with the width, so the layout keeps its proportions. At 1280 x
    // 720 the left credit spans x from about -0.527 to -0.316.
    const float aspect = (float)window_height / (float)window_width;
    return {(centre.x - credit_half_width / 720) * aspect, (centre.x + credit_half_width / 720) * aspect,
            centre.y - credit_half_height / 720, centre.y + credit_half_height / 720};
}

float credit_alpha(float t, float start) { return smoothstep01(clamp01(1.5f * (t - start))); }

// Stays 1 until 8 and reaches 0 at 11.
float unfolding_fade(float t) { return 1 - smoothstep01(clamp01((t - 8) / 3)); }

float unfolding_addcolour(float t)
{
    // Falls from 1 at time 0 through 0.5 at 0.125 to 0 at 0.5, steepest at the start.
    const float c = 1 - std::sqrt(2 * t);
    return c > 0 ? c : 0;
}

// Construction and lifecycle.

UnfoldingScene::UnfoldingScene()
    : num_samples(0), shutter(0), unfolding_shader{0, false}, mb_accum_shader{0, false},
      composite_shader{0, false}, credit_shader{0, false}, panel_end(panels), credit_textures{0, 0, 0},
      credit_centres{}, credit_start_times{}
{
    for (UnfoldPanel& p : panels)
        p = UnfoldPanel{};
}

// The shaders release their programs as members, last declared first.
UnfoldingScene::~UnfoldingScene() = default;

void UnfoldingScene::load()
{
    // A missing image is reported by the loader; its name stays 0.
    for (int k = 0; k < 3; ++k)
        credit_textures[k] = load_texture(credit_paths[k], false);
    build_layout();
    init_shaders();
}

void UnfoldingScene::build_layout()
{
    const Vec2 centres[3] = {{-0.75f, -0.7f}, {0, -0.7f}, {0.75f, -0.7f}};
    const float starts[3] = {5.5f, 6.0f, 5.0f};
    for (int k = 0; k < 3; ++k) {
        credit_centres[k] = centres[k];
        credit_start_times[k] = starts[k];
    }
    // Starting over from the first slot lets a repeated call replace the layout instead of
    // appending to it.
    panel_end = panels;
    const Mat4 matrix = unfolding_pattern_matrix();
    for (const PatternEntry& p : show_patterns)
        add_pattern(p.text, p.origin, p.start, matrix);
}

void UnfoldingScene::init_shaders()
{
    credit_shader.load("shaders/credit_v.glsl", nullptr, "shaders/credit_f.glsl");
    credit_shader.set_int("tex0", 0);
    unfolding_shader.load("shaders/unfolding/vertex.glsl", nullptr, "shaders/unfolding/fragment.glsl");
    unfolding_shader.set_int("tex0", 0);
    mb_accum_shader.load("shaders/generic_v.glsl", nullptr, "shaders/mb_accum_f.glsl");
    mb_accum_shader.set_int("tex0", 0);
    composite_shader.load("shaders/generic_v.glsl", nullptr, "shaders/cubes_composite3_f.glsl");
    composite_shader.set_int("tex0", 0);
    composite_shader.set_int("tex1", 1);
    CHECK_GL_ERROR();
}

void UnfoldingScene::start()
{
    // Keeps a second call from creating the GL objects again.
    if (started)
        return;
    started = true;
    create_textures();
    create_framebuffers();
}

void UnfoldingScene::create_textures()
{
    create_textures_noise2d(*this, *this, TextureStorage::mutable_storage);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void UnfoldingScene::create_framebuffers()
{
    create_framebuffers_basic(*this, *this);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CHECK_GL_ERROR();
}

void UnfoldingScene::update() {}

void UnfoldingScene::unload() {}

// Drawing.

void UnfoldingScene::draw_panel(const UnfoldPanel& panel, float x)
{
    Vec3 corners[4];
    if (!panel_corners_at(panel, x, corners))
        return;
    // Taken from the turned corners, so the shading follows the fold.
    const Vec3 n = panel_normal(corners);
    const Vec3 normals[4] = {n, n, n, n};
    const Vec3 colours[4] = {{0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}};
    // With no buffer bound, the pointers below refer to these local arrays, which GL reads during
    // glDrawArrays; the draw must happen before they go out of scope.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, corners);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, normals);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, colours);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Corners 0 to 3 are already in strip order, unlike the border order in edge_ring.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
}

void UnfoldingScene::draw_sample(float t)
{
    set_draw_buffers(1);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // Must precede glClear, which obeys the write masks: draw_credits leaves depth writes off
    // after the previous sample.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glClearColor(1, 1, 1, 0);

    // Separate statements fix which draw goes to which axis.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = unfolding_projection(r1, r2, window_width, window_height);
    const Mat4 modelview = unfolding_modelview();

    unfolding_shader.use();
    unfolding_shader.set_mat4("modelview", 1, false, modelview.data());
    unfolding_shader.set_mat4("projection", 1, false, projection.data());
    glViewport(0, 0, window_width, window_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Panels turn over as they unfold, so both faces must be drawn.
    glDisable(GL_CULL_FACE);
    bind_texture(0, GL_TEXTURE_2D, noise2d_tex);
    CHECK_GL_ERROR();

    // The first root appears at scene time 1/3, and the last fold ends at pattern time 7.75, about
    // 5.17 in scene time.
    const float x = 1.5f * t;
    for (const UnfoldPanel* p = panels; p != panel_end; ++p)
        draw_panel(*p, x);
    CHECK_GL_ERROR();

    draw_credits(t);
}

void UnfoldingScene::draw_credits(float t)
{
    static const float coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // The credits lie over the panels whatever their depth.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    credit_shader.use();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    float corners[8];
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    for (int k = 0; k < 3; ++k) {
        credit_shader.set_float("alpha", credit_alpha(t, credit_start_times[k]));
        const CreditQuad q = credit_quad(credit_centres[k], window_width, window_height);
        const float quad[8] = {q.x0, q.y0, q.x1, q.y0, q.x0, q.y1, q.x1, q.y1};
        // The attribute pointer set above still refers to corners, so refilling it in place is
        // enough for each quad.
        for (int i = 0; i < 8; ++i)
            corners[i] = quad[i];
        bind_texture(0, GL_TEXTURE_2D, credit_textures[k]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    CHECK_GL_ERROR();
}

void UnfoldingScene::render()
{
    num_samples = 8;
    shutter = 1.0f / 35.0f;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    set_draw_buffers(1);
    // Clears framebuffers[0], then draws and adds up the samples.
    accumulate_samples(*this, *this, mb_accum_shader, *this, framebuffers[0], num_samples, shutter);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, window_width, window_height);
    // Blending is switched on for the credits; the composite has to replace the back buffer, not
    // mix with it.
    glDisable(GL_BLEND);
    composite_shader.use();
    composite_shader.set_int("frame_num", (int)frame_num);
    composite_shader.set_float("fade", unfolding_fade(time));
    const float c = unfolding_addcolour(time);
    composite_shader.set_float3("addcolour", c, c, c);
    bind_texture(1, GL_TEXTURE_2D, noise2d_tex);
    bind_texture(0, GL_TEXTURE_2D, render_textures[0]);
    draw_quad();
    CHECK_GL_ERROR();
}

static bool init_unfolding_scene()
{
    unfolding_scene = new UnfoldingScene();
    return true;
}

// Its initialiser creates the scene during static initialisation, so the constructor must not need
// a GL context; GL work waits for load and start.
static const bool unfolding_scene_made = init_unfolding_scene();
