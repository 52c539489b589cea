/*
 * Shows the descent in two layers, with everything the camera and the logo do computed directly
 * from time, so neither carries state from one frame to the next. load prepares the cells, text
 * and shaders; start then uploads the text, expands the band table into param_sequence once and
 * builds the three solids that later frames reuse. render remaps the scene time and passes the
 * scene to the two-layer renderer as its sample source. For each sample draw_sample jitters the
 * projection, draws the layer's solids, and in the foreground adds labels and logo over the depth
 * they left. All jitter comes from one generator shared by the whole file.
 */
#include "GemdrakeScene.h"
#include "GlState.h"
#include "Log.h"
#include "Rng.h"
#include <cmath>
#include <vector>

// The null is a constant initialiser, so it is in place before any dynamic one runs and cannot
// wipe out the pointer that init_gemdrake_scene stores later.
Scene* gemdrake_scene = nullptr;

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;
constexpr float half_pi = 1.5707964f;

// The projection's fixed terms: 2n for n = cot 27 degrees (54 degrees
// across), and the depth terms of a far plane at 1024.
constexpr float frustum_two_near = 3.9252210f;
// With n = 1.9626105 and f = 1024 this is -(f + n) / (f - n), and the next one is -2fn / (f - n).
// All three terms depend on n, so a new field of view or near plane means recomputing them
// together.
constexpr float frustum_p10 = -1.0038406f;
constexpr float frustum_p14 = -3.9327583f;

// Music times at which the bounce's segments begin, and the end of the last.
constexpr float bounce_starts[DescentBounce::segments + 1] = {279.579f, 279.665f, 279.84f, 280.025f, 280.117f,
                                                              280.215f};
// Equals bounce_starts[0], but in double, so that descent_bounce subtracts the start time before
// rounding to float. Keep the two in step.
constexpr double bounce_music_time = 279.579;

// How far behind (background layer) and in front of the camera a band is drawn.
constexpr float back_margin = 30.0f;
constexpr float front_margin = 10.0f;

// Made on the first call and returned by reference, so each draw advances the same sequence.
// Returning a copy would repeat the same numbers.
Rng& scene_rng()
{
    static Rng rng = scene_rng_state.make();
    return rng;
}

float random_unit() { return scene_rng().unit(); }

// The bands' description: per section its band, distance scale and count,
// and its weighted variants of named ranges (low = high for a constant).
struct RangeRow {
    // Becomes the key in the variant's ranges, and code such as draw_instances looks values up by
    // it ("geom"), so the spelling has to match the reader's.
    const char* name;
    float low, high;
};
struct VariantRow {
    float weight;
    std::vector<RangeRow> ranges;
};
struct SectionRow {
    float height_from, height_to, distance_scale;
    int count;
    std::vector<VariantRow> variants;
};

// Each row reads height from, height to, distance scale, count, then the variants with their
// weights. The second one, for example, spreads 60 objects over heights -8 to -32 with distances
// times 10 and variants weighted 1 and 4. Bands may overlap, as -32 to -64 and -55 to -96 do. A
// row's layer comes from its "background" range, not from its place in the table.
const std::vector<SectionRow>& descent_sections()
{
    // The small glowing kind of the first bands, with two scrolling layers.
    const std::vector<RangeRow> small_layered = {
        {"distance", 0, 0.2f},      {"angle", 0, two_pi},        {"height", 0, 1},
        {"l1_brightness", 0.05f, 0.05f}, {"l2_brightness", 2, 2}, {"l2_scroll", 0.1f, 0.2f},
        {"l0_brightness", 1, 1},    {"l0_scroll", 0.1f, 0.2f},   {"sca_x", 0.4f, 0.6f},
        {"sca_y", 0.4f, 0.6f},      {"sca_z", 0.4f, 0.6f},       {"rot_x", 0, two_pi},
        {"rot_y", 0, two_pi},       {"geom", 0, 0},              {"time_scale", 1, 1},
        {"background", 0, 0},       {"section_rot_spd", 1, 1},
    };
    // The big spinning octahedra of the lower bands.
    const std::vector<RangeRow> spinning_octahedra = {
        {"distance", 0, 0.6f},  {"angle", 0, two_pi},   {"height", 0, 1},     {"sca_x", 1.5f, 2},
        {"sca_y", 1.5f, 2},     {"sca_z", 1.5f, 2},     {"rot_y", -0.4f, 0.4f}, {"time_scale", 3, 3},
        {"geom", 2, 2},         {"background", 0, 0},   {"l1_brightness", 1, 1}, {"shimmer", 1, 1},
        {"section_rot_spd", 8, 8},
    };
    static const std::vector<SectionRow> sections = {
        {0, -8, 5, 15,
         {{1,
           {{"distance", 0, 0.1f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1, 1}, {"sca_y", 1, 1},
            {"sca_z", 1, 1}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi}, {"l1_brightness", 0.6f, 0.6f},
            {"background", 0, 0}, {"section_rot_spd", 1, 1}}},
          {2, small_layered}}},
        {-8, -32, 10, 60,
         {{1,
           {{"distance", 0, 0.1f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1, 1}, {"sca_y", 1, 1},
            {"sca_z", 1, 1}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi}, {"l1_brightness", 0.6f, 0.6f},
            {"geom", 0, 0}, {"background", 0, 0}, {"section_rot_spd", 1, 1}}},
          {4, small_layered}}},
        {-32, -64, 15, 60,
         {{1,
           {{"distance", 0, 0.1f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1, 1}, {"sca_y", 1, 1},
            {"sca_z", 5, 5}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi}, {"l1_brightness", 0.6f, 0.6f},
            {"geom", 0, 0}, {"background", 0, 0}}},
          {4,
           {{"distance", 0, 0.2f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"l1_brightness", 0.05f, 0.05f},
            {"l2_brightness", 2, 2}, {"l2_scroll", 0.1f, 0.2f}, {"l0_brightness", 1, 1}, {"l0_scroll", 0.1f, 0.2f},
            {"sca_x", 0.4f, 0.6f}, {"sca_y", 0.4f, 1.6f}, {"sca_z", 0.4f, 0.6f}, {"rot_x", 0, two_pi},
            {"rot_y", 0, two_pi}, {"geom", 2, 2}, {"time_scale", 10, 10}, {"background", 0, 0}}}}},
        {-55, -96, 30, 60,
         {{1,
           {{"distance", 0, 0.1f}, {"angle", half_pi, pi}, {"height", 0, 1}, {"sca_x", 0.5f, 0.6f},
            {"sca_y", 0.5f, 0.6f}, {"sca_z", 0.5f, 0.6f}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi},
            {"rot_spd_x", 3, 4.1f}, {"rot_spd_y", 3, 4.1f}, {"l1_brightness", 0.05f, 0.05f}, {"l2_brightness", 2, 2},
            {"l2_scroll", 0.1f, 0.2f}, {"l0_brightness", 1, 1}, {"l0_scroll", 0.1f, 0.2f}, {"time_scale", 10, 10},
            {"geom", 0, 0}, {"background", 0, 0}}}}},
        {-80, -128, 25, 60,
         {{2,
           {{"distance", 0.9f, 0.1f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1, 1}, {"sca_y", 1, 1},
            {"sca_z", 1, 1}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi}, {"rot_spd_x", -0.3f, 0.3f},
            {"rot_spd_y", -0.3f, 0.3f}, {"time_scale", 3, 3}, {"geom", 1, 1}, {"background", 0, 0},
            {"ptn_thickness", 0.01f, 0.02f}, {"ptn_brightness", 0.1f, 0.3f}, {"shimmer", 1, 1}}},
          {1,
           {{"distance", 0, 0.2f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1.3f, 1.3f},
            {"sca_y", 1.3f, 1.3f}, {"sca_z", 1.3f, 1.3f}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi},
            {"rot_spd_x", -0.1f, 0.1f}, {"rot_spd_y", -0.1f, 0.1f}, {"l1_brightness", 0.05f, 0.05f},
            {"l1_scroll", 0.1f, 0.2f}, {"l2_brightness", 2, 2}, {"l2_scroll", 0.1f, 0.2f}, {"l0_brightness", 1, 1},
            {"l0_scroll", 0.1f, 0.2f}, {"time_scale", 3, 3}, {"geom", 0, 0}, {"background", 0, 0},
            {"shimmer", 1, 1}, {"ambient", 0.1f, 0.2f}}}}},
        {-100, -256, 10, 100,
         {{1,
           {{"distance", 0, 0.6f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 0.3f, 0.4f},
            {"sca_y", 0.3f, 0.4f}, {"sca_z", 0.3f, 0.4f}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi},
            {"rot_spd_x", -0.6f, 0.6f}, {"rot_spd_y", -0.6f, 0.6f}, {"time_scale", 3, 3}, {"geom", 1, 1},
            {"background", 0, 0}, {"ptn_thickness", 0.01f, 0.02f}, {"ptn_brightness", 0.05f, 0.2f},
            {"shimmer", 1, 1}}}}},
        {-140, -200, 1, 30, {{1, spinning_octahedra}}},
        {-200, -256, 1, 60, {{1, spinning_octahedra}}},
        {-200, -256, 1, 50,
         {{1,
           {{"distance", 0, 0.6f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 0.5f, 1}, {"sca_y", 0.5f, 1},
            {"sca_z", 0.5f, 1}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi}, {"time_scale", 3, 3}, {"geom", 2, 2},
            {"background", 0, 0}, {"ambient", 0.8f, 0.8f}, {"section_rot_spd", 8, 8}}}}},
        // Background bands.
        {-10, 4, 5, 10,
         {{1,
           {{"distance", 0.8f, 1}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 0.8f, 0.8f},
            {"sca_y", 0.8f, 0.8f}, {"sca_z", 0.8f, 0.8f}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi},
            {"l1_brightness", 1.5f, 1.5f}, {"geom", 1, 1}, {"background", 1, 1}}}}},
        {-50, -128, 3, 30,
         {{1,
           {{"distance", 0, 1}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1.8f, 1.8f}, {"sca_y", 1.8f, 1.8f},
            {"sca_z", 1.8f, 1.8f}, {"rot_x", 0, two_pi}, {"rot_y", 0, two_pi}, {"rot_spd_x", 1, 2.1f},
            {"rot_spd_y", 1, 2.1f}, {"l1_brightness", 2.5f, 2.5f}, {"geom", 1, 1}, {"background", 1, 1}}}}},
        {-32, -64, 30, 60,
         {{3,
           {{"distance", 0, 0.2f}, {"angle", 0, two_pi}, {"height", 0, 1}, {"l1_brightness", 0.2f, 0.2f},
            {"l2_brightness", 2, 2}, {"l2_scroll", 0.1f, 0.2f}, {"l0_brightness", 1, 1}, {"l0_scroll", 0.1f, 0.2f},
            {"sca_x", 0.4f, 0.6f}, {"sca_y", 0.4f, 1.6f}, {"sca_z", 0.4f, 0.6f}, {"rot_x", 0, two_pi},
            {"rot_y", 0, two_pi}, {"geom", 1, 1}, {"time_scale", 10, 10}, {"background", 1, 1}}}}},
        {-170, -276, 10, 40,
         {{1,
           {{"distance", 0, 1}, {"angle", 0, two_pi}, {"height", 0, 1}, {"sca_x", 1.5f, 2}, {"sca_y", 1.5f, 2},
            {"sca_z", 1.5f, 2}, {"rot_y", -0.4f, 0.4f}, {"time_scale", 3, 3}, {"geom", 2, 2},
            {"background", 1, 1}, {"l1_brightness", 1, 1}, {"shimmer", 1, 1}}}}},
    };
    return sections;
}

} // namespace

// The columns are key, x, y, heading, accent and bright. descent_label_count has to equal the
// number of rows: a surplus row does not compile, and a missing one would leave a null key for
// draw_sample to pass on.
const DescentLabel descent_labels[descent_label_count] = {
    {"party_hall", -9.6f, -10, false, false, false},
    {"kickass", 7.8f, -17.2f, false, false, false},
    {"bigscreen", -7.2f, -24.4f, false, false, false},
    {"in-house", 10.8f, -31.6f, false, false, false},
    {"bbq", -9.6f, -38.8f, false, false, false},
    {"large_outdoor", 9.6f, -46, false, false, false},
    {"a_team_that_cares", -9.6f, -76, false, true, false},
    {"old_&_newschool_competitions", 8.4f, -147.6f, true, false, false},
    {"graphics", 8.4f, -152.4f, false, false, false},
    {"photo", 8.4f, -155.4f, false, false, false},
    {"music", 8.4f, -158.4f, false, false, false},
    {"demo", 8.4f, -161.4f, false, false, false},
    {"gravedigger", 8.4f, -164.4f, false, false, false},
    {"wild", 8.4f, -167.4f, false, false, false},
    {"live_events", -8.4f, -183.6f, true, false, false},
    {"varnobel", -8.4f, -186.6f, false, false, false},
    {"fennimoss", -8.4f, -190.2f, false, false, false},
    {"rillquist", -8.4f, -193.8f, false, false, false},
    {"and_more", -8.4f, -217.8f, false, false, false},
    {"join_us", 8.4f, -251.4f, false, false, true},
};

// Appends to whatever sections the sequence already holds, so a second call on the same sequence
// would double every band.
void add_descent_description(ParamSequence& sequence)
{
    // One variant is reused for every row: its weight is overwritten each time and its ranges are
    // emptied after each push.
    ParamVariant variant;
    for (const SectionRow& row : descent_sections()) {
        ParamSection section;
        for (const VariantRow& v : row.variants) {
            // A name listed twice in one variant keeps the later range, since the assignment
            // replaces the earlier one.
            for (const RangeRow& r : v.ranges)
                variant.ranges[r.name] = {r.low, r.high};
            variant.weight = v.weight;
            section.variants.push_back(variant);
            // Has to follow the push, which stores the filled variant. Without it, names set by
            // one variant would leak into the next: the plain variants would hand their ranges to
            // those that leave them out.
            variant.ranges.clear();
        }
        section.height_from = row.height_from;
        section.height_to = row.height_to;
        section.distance_scale = row.distance_scale;
        section.count = row.count;
        sequence.sections.push_back(section);
    }
}

// Both branches give 1.75 at time 1, so the camera does not jump there. Time 0.5 becomes 0.875,
// and time 5 becomes 5.75.
float descent_time(float time) { return time < 1 ? time * 1.75f : (time - 1) + 1.75f; }

Mat4 descent_projection(float r1, float r2, uint32_t window_width, uint32_t window_height)
{
    // The half width is 1 and the half height is a, so both axes use the same unit. That is why
    // the vertical jitter is divided by the width too.
    const float a = (float)window_height / (float)window_width;
    const float jx = 3 * r1 / (float)window_width;
    const float jy = 3 * r2 / (float)window_width;
    // Opposite edges move by the same amount, so the jitter shifts the picture without changing
    // its size. At a width of 1920, r1 = 1 gives jx = 0.0015625 and edges -0.9984375 and
    // 1.0015625.
    return Mat4::frustum_terms(jx - 1, jx + 1, jy - a, jy + a, frustum_two_near, frustum_p10, frustum_p14);
}

float descent_camera_y(float t) { return 7 - 6 * t; }

// Turns the music time of the first beat into scene time by subtracting start_time, then takes the
// falling camera's height there as the base. With start_time 230 the base is 7 - 6 * 49.579 =
// -290.474, and the camera swings between that and 10 units above it.
DescentBounce descent_bounce(float start_time)
{
    const float base = (float)(7 - 6 * (bounce_music_time - start_time));
    const DescentBounce b = {
        {base, base + 10, base, base + 10, base, base - 4},
        {bounce_starts[0], bounce_starts[1], bounce_starts[2], bounce_starts[3], bounce_starts[4]},
        {bounce_starts[1] - bounce_starts[0], bounce_starts[2] - bounce_starts[1], bounce_starts[3] - bounce_starts[2],
         bounce_starts[4] - bounce_starts[3], bounce_starts[5] - bounce_starts[4]},
    };
    return b;
}

float descent_camera_height(float t, float mt, const DescentBounce& bounce)
{
    // Holds as long as no segment has begun, which is for any mt up to and including the first
    // start.
    float y = descent_camera_y(t);
    // Does not stop at the first match: the starts ascend, so the last segment already begun
    // overwrites the earlier ones. Putting them out of order would select the wrong segment.
    for (int k = 0; k < DescentBounce::segments; ++k)
        if (mt > bounce.starts[k]) {
            // Not clamped at 1. Inside the list the next segment takes over at that point, but the
            // fifth has no successor, so the line is extended: one more length of 0.098 s past its
            // end, u is 2 and the height is base - 8. Halfway through the first segment u is 0.5
            // and the height base + 5.
            const float u = (mt - bounce.starts[k]) / bounce.lengths[k];
            y = (1 - u) * bounce.heights[k] + u * bounce.heights[k + 1];
        }
    return y;
}

// Applies the same two margins that draw_instances puts in its layer, so the answer is for the
// reach used in drawing.
bool descent_band_visible(ParamStep& step, bool background_pass, float camera_y)
{
    return param_band_visible(step, background_pass, camera_y, back_margin, front_margin);
}

DescentSolid descent_solid(float geom)
{
    // The cast drops the fraction, so 0.5 to just under 1.5 gives 1. From 2.5 on, the result is 3
    // or more and falls through to the icosahedron.
    const int k = (int)(geom + 0.5f);
    if (k == 1)
        return DescentSolid::tetrahedron;
    if (k == 2)
        return DescentSolid::octahedron;
    return DescentSolid::icosahedron;
}

Mat4 descent_label_modelview(const DescentLabel& label, const Mat4& view, const Mat4& label_scale,
                             const Mat4& label_rotation)
{
    // The label is turned upright and enlarged about its own origin before it is moved, so its
    // position is not scaled. draw_sample's view is a pure translation, so the depths add up: -20
    // and -14 put a label at -34.
    return Mat4::translation(label.x, label.y, -14) * view * label_scale * label_rotation;
}

float descent_logo_scale(float t)
{
    // Counts down to the moment t = 4 and goes negative after it.
    const float u = 4 - t;
    // The blend has no lower stop: 0.95 at t = 3, 0.9 at t = 4, and about 0.6 when the logo is
    // last drawn just before t = 10.
    return u / 2 < 1 ? u / 2 + (1 - u / 2) * 0.9f : 1.0f;
}

float descent_logo_pull(float t, float cell_start)
{
    const float u = 4 - t;
    const float d = u - cell_start;
    // Close to 1 while the countdown is far above cell_start, falling steeply to 0 as it gets
    // there. Cells with a larger cell_start therefore come loose earlier.
    const float g = d > 0 ? d / (d + 0.15f) : 0.0f;
    float l = u * 0.05f, m = 1 - l;
    // Reached only for t at or below -16, where the cell is held completely.
    if (l >= 1) {
        l = 1;
        m = 0;
    }
    // For cell_start 1 at t = 0, u = 4, g = 3 / 3.15 = 0.952 and l = 0.2, giving 0.962. At t = 3 g
    // is 0 and only l = 0.05 is left. After t = 4 l is negative, so a loose cell's value drops
    // below 0 and its drift weight in build_voronoi_logo exceeds 1.
    return l + m * g;
}

// Construction and lifecycle.

GemdrakeScene::GemdrakeScene()
    : forrest_shader{0, false}, text_shader{0, false}, room_logo_shader{0, false}, background_pass(false),
      num_samples(0), shutter(1.0f / 35.0f), sample_time(0), icosahedron_mesh(32, 32), tetrahedron_mesh(16, 16),
      octahedron_mesh(16, 16), real_time(0)
{
}

GemdrakeScene::~GemdrakeScene() { unload(); }

// Has to run before start, which uploads the text mesh read here. The cells built here are what
// build_voronoi_logo walks for each sample.
void GemdrakeScene::load()
{
    build_voronoi_cells();
    load_logo_texture();
    load_text_mesh("meshes/kestromel_text.obj");
    init_shaders();
}

void GemdrakeScene::init_shaders()
{
    room_logo_shader.load("shaders/room_logo_v.glsl", nullptr, "shaders/room_logo_f.glsl");
    // Ties the sampler to texture unit 0.
    room_logo_shader.set_int("tex0", 0);
    text_shader.load("shaders/text_v.glsl", nullptr, "shaders/text_f.glsl");
    forrest_shader.load("shaders/forrest_v.glsl", nullptr, "shaders/forrest_f.glsl");
    chain_shaders.load(*this, true);
    CHECK_GL_ERROR();
}

void GemdrakeScene::start()
{
    // A second pass through here would append the bands to param_sequence again and create the
    // textures and framebuffers anew.
    if (started)
        return;
    started = true;
    upload_text_mesh();
    create_textures_noise2d(*this, *this);
    create_framebuffers_dof(*this, *this);
    build_instances();
}

void GemdrakeScene::build_instances()
{
    // The description comes first because generate expands the sections that are in the sequence
    // at that moment.
    add_descent_description(param_sequence);
    param_sequence.generate();
    icosahedron_mesh.make_icosahedron();
    tetrahedron_mesh.make_regular_tetrahedron();
    octahedron_mesh.make_octahedron();
    // The draw binds the normals block: fill it.
    icosahedron_mesh.compute_normals();
    tetrahedron_mesh.compute_normals();
    octahedron_mesh.compute_normals();
}

void GemdrakeScene::update() {}

void GemdrakeScene::unload()
{
    // Names are 0 until made, so a scene that never reached GL makes no GL call.
    release_logo_texture();
    release_text_mesh();
    release_targets();
}

// The frame.

void GemdrakeScene::set_background_pass(bool background)
{
    // draw_sample and draw_instances read this to choose the camera distance and the layer, so it
    // has to be set before a layer's samples are drawn.
    background_pass = background;
    num_samples = background ? 1 : 7;
    shutter = 1.0f / 35.0f;
}

void GemdrakeScene::render()
{
    // Saved before the next line overwrites time: the bounce follows the music and needs the
    // unmapped value. time is remapped in place, so it must be set afresh for each frame;
    // rendering twice from 0.5 would give 0.875 and then 1.53.
    real_time = time;
    time = descent_time(time);
    ChainSettings settings;
    render_two_layer(*this, *this, chain_shaders, *this, settings);
}

void GemdrakeScene::draw_sample(float t)
{
    // Computed on the first sample and kept, so start_time must have its final value by then.
    static const DescentBounce bounce = descent_bounce(start_time);
    static const Mat4 label_scale = Mat4::scale(1.25f, 1.25f, 1.25f);
    static const Mat4 label_rotation = Mat4::quarter_turn_x();

    sample_time = t;
    // Drawn in separate statements to fix their order; as two arguments of one call they could be
    // evaluated either way round.
    const float r1 = random_unit();
    const float r2 = random_unit();
    const Mat4 projection = descent_projection(r1, r2, window_width, window_height);
    // The music time is the frame's, not the sample's. Once the bounce has begun, all samples of a
    // frame therefore share one camera height, while before it each has its own.
    const float camera_y = descent_camera_height(t, start_time + real_time, bounce);
    const Mat4 view = Mat4::translation(0, -camera_y, background_pass ? -30.0f : -20.0f);

    begin_sample_pass(1, window_width, window_height);
    forrest_shader.set_mat4("projection", 1, false, projection.data());
    text_shader.set_mat4("projection", 1, false, projection.data());

    // Comes before the blended parts, which are tested against the depth the solids leave.
    draw_instances(param_sequence, view, camera_y);

    glUseProgram(0);
    unbind_vertex_buffers();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    // Labels and logo belong to the foreground alone; drawing them in both passes would show them
    // twice, at two camera distances.
    if (!background_pass) {
        // The labels: additive, depth-tested against the solids.
        glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, text_ibo);
        glEnableVertexAttribArray(0);
        // Reads tightly packed triples from the buffer bound to GL_ARRAY_BUFFER at this moment, so
        // text_vbo has to be bound first.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
        text_shader.use();
        for (const DescentLabel& label : descent_labels) {
            const Mat4 modelview = descent_label_modelview(label, view, label_scale, label_rotation);
            text_shader.set_mat4("modelview", 1, false, modelview.data());
            draw_text_object(label.key, label.heading, label.accent, label.bright);
        }
        glDisableVertexAttribArray(0);
        unbind_vertex_buffers();

        // t is remapped time, so the logo goes at about 9.25 s of scene time.
        if (t < 10)
            draw_voronoi_logo(t);
    }

    // glClear leaves depth untouched while depth writes are off, so they are turned on for
    // whatever clears next.
    glDepthMask(GL_TRUE);
    CHECK_GL_ERROR();
    unbind_vertex_buffers();
}

Mesh& GemdrakeScene::solid_mesh(float geom)
{
    switch (descent_solid(geom)) {
    case DescentSolid::tetrahedron:
        return tetrahedron_mesh;
    case DescentSolid::octahedron:
        return octahedron_mesh;
    default:
        return icosahedron_mesh;
    }
}

void GemdrakeScene::draw_instances(ParamSequence& sequence, const Mat4& view, float camera_y)
{
    // Both passes walk the same sequence, and background_pass in the layer decides which steps are
    // drawn. The callback then picks each step's mesh from its own "geom" value.
    const ParamLayerDrawing layer = {background_pass, camera_y, back_margin, front_margin, sample_time, 1.0f, 1.0f, 0,
                                     true};
    draw_param_objects(forrest_shader, sequence, view, layer, [this](ParamStep& step, int) {
        return ParamObjectShape{&solid_mesh(param_value(step, "geom")), 0.0f, 1.0f};
    });
}

void GemdrakeScene::draw_text_object(const char* key, bool heading, bool accent, bool bright)
{
    // Relies on draw_sample having bound the text buffers, put text_shader in use and set its
    // modelview.
    draw_text_label(text_shader, key, heading, accent, bright);
}

// Rebuilds the whole logo for the given time from the undisturbed cells, so samples can be taken
// in any order. Each cell becomes a fan of triangles round its site.
void GemdrakeScene::build_voronoi_logo(float t, float left, float right)
{
    const float s = descent_logo_scale(t);
    clear_logo();
    for (int i = 0; i < num_voronoi_cells; ++i) {
        const VoronoiCell& cell = voronoi_cells[i];
        const float sx = cell.site_x, sy = cell.site_y;
        const float k = descent_logo_pull(t, cell.start_time);
        const float w = 1 - k;
        // In place while held; once let go the cell drifts up, a little left
        // and out from the origin, spinning.
        const float cx = k * sx + w * (1.5f * sx - 0.2f * t);
        const float cy = k * sy + w * (1.5f * sy + 2.5f * t);
        // The cosine of the index gives each cell its own constant turning rate, between -0.5 and
        // 0.5 radians per unit of t. Cell 0 turns at 0.5; k plays no part.
        const double r = 0.5 * t * std::cos((double)i);
        const float cr = (float)std::cos(r), sr = (float)std::sin(r);
        // Turns and scales a point about the cell's site, then moves it to the cell's current
        // centre. The centre is not scaled by s, so the pieces shrink where they are and gaps open
        // between them.
        auto place = [&](float px, float py) {
            const float x = s * (cr * (px - sx) + sr * (py - sy)) + cx;
            const float y = s * (cr * (py - sy) - sr * (px - sx)) + cy;
            return logo_point(x, y, left, right);
        };

        // Each vertex carries its undisplaced point beside the moved one; for the centre that is
        // the site.
        const int c = add_logo_vertex(logo_point(cx, cy, left, right), {sx, sy});
        for (const VoronoiEdge& e : cell.edges) {
            const Vec2 mid = {0.5f * e.x1 + 0.5f * e.x0, 0.5f * e.y1 + 0.5f * e.y0};
            // An edge adds four vertices in a row: start, midpoint twice, end. The triangles count
            // on from v, so nothing may be added in between. A cell with six edges makes 25
            // vertices and 12 triangles.
            const int v = add_logo_vertex(place(e.x0, e.y0), {e.x0, e.y0});
            add_logo_vertex(place(mid.x, mid.y), mid);
            add_logo_vertex(place(mid.x, mid.y), mid);
            add_logo_vertex(place(e.x1, e.y1), {e.x1, e.y1});
            add_logo_triangle(v, v + 1, c);
            add_logo_triangle(v + 2, v + 3, c);
        }
    }
}

void GemdrakeScene::draw_voronoi_logo(float t)
{
    // Fixed by the window size at the first call. Multiplying by height over width keeps the
    // logo's proportions: at 1920 by 1080 the half width is scaled by 0.5625.
    static const float logo_left = -logo_half_width * (float)window_height / (float)window_width;
    static const float logo_right = logo_half_width * (float)window_height / (float)window_width;
    build_voronoi_logo(t, logo_left, logo_right);
    // The last argument falls from 5 at t = 0 to 1 at t = 4 and is negative after t = 5.
    draw_logo(room_logo_shader, 1 + (4 - t));
}

static bool init_gemdrake_scene()
{
    gemdrake_scene = new GemdrakeScene();
    return true;
}

// Runs during static initialisation, before main, so the constructor must not need a GL context.
// Initialisers in other source files may run earlier and still find the pointer null.
static const bool gemdrake_scene_made = init_gemdrake_scene();
