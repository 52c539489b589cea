// The tunnel scene's frames as GL receives them, recorded, on its clock 5 s
// ahead: the passes of each motion-blur sample in order and the state each
// draws with, the camera, field of view and tetrahedron matrices each pass is
// fed, the burn-up effects placed on the burning tetrahedron, the clock each
// pass reads, and the random draws behind the jitter and the ray offsets,
// held against figures worked out by hand.
#include "TunnelScene.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float aspect = 180.0f / 320.0f; // the GL tests' window

// One frame at scene time `time` (the runner's time + 5 s).
struct TunnelFrame {
    float time;
    int camera_tet;
    bool burning;
    float burn_time;        // time - the burning tetrahedron's switch time
    int background_samples; // spans 0 .. background_samples - 1; the foreground's follow
    int frame_num;
    long first_draw; // the frame's first draw of the file's generator
};

// Each background sample draws r1, r2 and the tunnel's "rayjitter"; each
// foreground one r1, r2, the glass's and the tunnel's, and while burning the
// cloud's: 2 x 3 + 7 x 4 = 34 draws a frame, 3 + 5 = 8 while burning.
const TunnelFrame frames[] = {
    // time  tet burning  e       bg  frame_num first draw
    {5.0f, 0, false, 0, 2, 0, 0},          // the first frame, the camera on its target
    {12.5f, 0, true, 0.8690004f, 1, 750, 34},      // the first burn-up
    {15.5f, 1, false, 0, 2, 1050, 42},     // easing back onto tetrahedron 1
    {35.5f, 2, true, 0.5820007f, 1, 3050, 76},     // the third burn-up, glass heated
    {44.0f, 3, false, 0, 2, 3900, 84},     // the view widening
};

// A sample of a frame (its span) at time t: the camera point E, the view
// V = T(0, 0, -2.5) R_x(pitch) R_y(yaw), the near distance n, the tunnel's
// step z_offset = floor(E.z / 8) * 8 and remainder fmod(E.z, 8), its "fade",
// the glass's "burn_up" and, in the foreground, the four tetrahedra's places.
struct TunnelSampleFigures {
    float frame;
    size_t span;
    float t;
    Vec3 eye;
    float yaw, pitch, znear;
    float z_offset, z_rest;
    float fade, burn_up;
    Vec3 places[4];
};

const TunnelSampleFigures samples[] = {
    {5, 1, 5.0142856f, {-0.644449f, -0.704430f, -81.39285f}, -0.3893011f, 0.3932565f, 0.7850442f, -88, -1.39285f, 1, 0, {}},
    {5, 2, 5.0f, {-0.652458f, -0.697019f, -81.15f}, -0.3936567f, 0.3888959f, 0.7850442f, -88, -1.15f, 1, 0,
     {{-0.653644f, -0.756802f, -82.0f}, {0.283662f, -0.958924f, -83.5f}, {0.960170f, -0.279415f, -85.0f},
      {0.753902f, 0.656987f, -86.5f}}},
    {5, 8, 5.0244899f, {-0.638677f, -0.709667f, -81.56633f}, -0.3861520f, 0.3963430f, 0.7850442f, -88, -1.56633f, 1,
     0,
     {{-0.638692f, -0.769463f, -82.41633f}, {0.302394f, -0.953183f, -83.91633f}, {0.965460f, -0.260552f, -85.41633f},
      {0.740887f, 0.671630f, -86.91633f}}},
    // Tetrahedron 0 at its resting place (-3.97, 0.48, -172.06); the view
    // wobbles wider.
    {12.5f, 0, 12.5f, {-3.970598f, 0.480345f, -172.05729f}, -1.3842413f, -0.1183211f, 0.7746939f, -176, -4.05729f,
     0.2579401f, 0, {}},
    {12.5f, 1, 12.5f, {-3.970598f, 0.480345f, -172.05729f}, -1.3842413f, -0.1183211f, 0.7746939f, -176, -4.05729f,
     0.2579401f, 0,
     {{-3.971245f, 0.478763f, -172.06033f}, {0.004426f, -0.999990f, -211.0f}, {0.843854f, -0.536573f, -212.5f},
      {0.907447f, 0.420167f, -214.0f}}},
    // 0.87 s after the burn-up the camera is a fifth of the way back from
    // the axis onto its target.
    {15.5f, 1, 15.514286f, {0.138308f, 0.143856f, -263.25167f}, 0.6019530f, 0.3248128f, 0.7850442f, -264, -7.25167f, 1,
     0, {}},
    {15.5f, 2, 15.5f, {0.135988f, 0.138245f, -263.02269f}, 0.6055039f, 0.3248679f, 0.7850442f, -264, -7.02269f, 1, 0,
     {{-3.971245f, 0.478763f, -172.06033f}, {0.672193f, 0.740376f, -262.0f}, {-0.259817f, 0.965658f, -263.5f},
      {-0.952953f, 0.303118f, -265.0f}}},
    {15.5f, 8, 15.524489f, {0.139920f, 0.147931f, -263.41513f}, 0.5993660f, 0.3246452f, 0.7850442f, -264, -7.41513f, 1,
     0,
     {{-3.971245f, 0.478763f, -172.06033f}, {0.657560f, 0.753402f, -262.41632f}, {-0.278685f, 0.960383f, -263.91632f},
      {-0.958708f, 0.284392f, -265.41632f}}},
    {35.5f, 0, 35.5f, {0.319179f, -3.975366f, -570.86808f}, 0.7350492f, 1.4516401f, 0.7575446f, -576, -2.86808f,
     0.1888386f, 1, {}},
    {35.5f, 1, 35.5f, {0.319179f, -3.975366f, -570.86808f}, 0.7350492f, 1.4516401f, 0.7575446f, -576, -2.86808f,
     0.1888386f, 1,
     {{-3.971245f, 0.478763f, -172.06033f}, {2.843529f, 2.813245f, -371.71234f}, {0.356603f, -3.984073f, -570.93932f},
      {0.999873f, -0.015926f, -605.0f}}},
    {44, 1, 44.014286f, {0.850216f, 0.434362f, -748.89286f}, 0.4522623f, -0.2196550f, 0.4645393f, -752, -4.89286f, 1,
     1.5175055f, {}},
    {44, 2, 44.0f, {0.855124f, 0.424617f, -748.65f}, 0.4545292f, -0.2146489f, 0.4661421f, -752, -4.65f, 1, 1.512f,
     {{-3.971245f, 0.478763f, -172.06033f}, {2.843529f, 2.813245f, -371.71234f}, {0.356603f, -3.984073f, -570.93932f},
      {0.877156f, 0.480205f, -749.5f}}},
    {44, 8, 44.02449f, {0.846641f, 0.441288f, -749.06634f}, 0.4506086f, -0.2232164f, 0.4633949f, -752, -5.06634f, 1,
     1.5214620f,
     {{-3.971245f, 0.478763f, -172.06033f}, {2.843529f, 2.813245f, -371.71234f}, {0.356603f, -3.984073f, -570.93932f},
      {0.867580f, 0.497297f, -749.91634f}}},
};

Mat4 rotation(const TunnelSampleFigures& s) { return Mat4::rotation_x(s.pitch) * Mat4::rotation_y(s.yaw); }

// The view's rotation and the place of a world point in it, compared
// separately: the rotation finely, the place to the figures' precision.
void expect_placed(const Mat4& m, const Mat4& linear, Vec3 place, float tolerance, const std::string& what)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m[4 * c + r], linear[4 * c + r], 2e-5f) << what << ", element " << 4 * c + r;
    EXPECT_NEAR(m[12], place.x, tolerance) << what;
    EXPECT_NEAR(m[13], place.y, tolerance) << what;
    EXPECT_NEAR(m[14], place.z, tolerance) << what;
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

void expect_sample(const GlRecorder& rec, const TunnelScene& s, const TunnelFrame& frame,
                   const TunnelSampleFigures& sample, Span span)
{
    const bool foreground = (int)sample.span >= frame.background_samples;
    const Mat4 r = rotation(sample);
    const Vec3 back = {0, 0, -2.5f};
    // V T(-p): the world point p seen from the camera.
    auto seen = [&](Vec3 p) { return back + r.transform_point(p - sample.eye); };

    const std::vector<size_t> tunnel = rec.draws_of(s.tunnel_shader, span.first, span.second);
    ASSERT_EQ(tunnel.size(), 1u);
    const size_t d = tunnel[0];
    const Mat4 p = recorded_matrix(rec.uniform_values(d, "projection"));
    const float n = sample.znear;
    EXPECT_NEAR(p[0], n, 2e-6f);
    EXPECT_NEAR(p[5], n / aspect, 4e-6f);
    EXPECT_NEAR(p[10], -(1024 + n) / (1024 - n), 1e-6f);
    EXPECT_NEAR(p[14], -2048 * n / (1024 - n), 2e-6f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_GE(p[8], 0.0f); // the jitter, up to 1.5 pixels
    EXPECT_LE(p[8], 3.0f / 320);
    EXPECT_GE(p[9], 0.0f);
    EXPECT_LE(p[9], 3.0f / 180);
    EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), sample.t);
    EXPECT_EQ(rec.uniform1(d, "background"), foreground ? 0.0f : 1.0f);
    EXPECT_NEAR(rec.uniform1(d, "fade"), sample.fade, 1e-6f);
    EXPECT_EQ(rec.uniform1(d, "z_offset"), sample.z_offset);
    // The tube follows the camera in steps of 8 units.
    const Vec3 tube_place = back - r.transform_point({sample.eye.x, sample.eye.y, sample.z_rest});
    expect_placed(recorded_matrix(rec.uniform_values(d, "modelview")), r, tube_place, 1e-4f, "tunnel modelview");
    const RecordedDraw& tube = rec.draws()[d];
    EXPECT_EQ(tube.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(tube.count, 32768 * 3);
    EXPECT_EQ(tube.state.texture(0, GL_TEXTURE_3D), s.noise3d_tex);

    const std::vector<size_t> glass = rec.draws_of(s.glass_shader, span.first, span.second);
    if (!foreground) {
        EXPECT_TRUE(glass.empty());
        return;
    }
    // The glass: every tetrahedron but the burning one, in order.
    std::vector<int> drawn;
    for (int i = 0; i < 4; ++i)
        if (!(frame.burning && i == frame.camera_tet))
            drawn.push_back(i);
    ASSERT_EQ(glass.size(), drawn.size());
    const Mat4 g = recorded_matrix(rec.uniform_values(glass[0], "modelview"));
    expect_placed(g, r, seen({0, 0, 0}), 5e-3f, "glass modelview");
    const Mat4 g_inv = recorded_matrix(rec.uniform_values(glass[0], "modelview_inv"));
    EXPECT_EQ(matrix_differences(g_inv * g, Mat4::identity(), 1e-4f), "") << "modelview_inv";
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(glass[0], "projection")), p, 0), "")
        << "glass projection";
    for (size_t k = 0; k < glass.size(); ++k) {
        const int i = drawn[k];
        SCOPED_TRACE(i);
        const Vec3 q = sample.places[i];
        const Mat4 want = Mat4::translation(q.x, q.y, q.z) * Mat4::rotation_x(i + 0.03f * sample.t) *
                          Mat4::rotation_y(0.04f * sample.t);
        expect_placed(recorded_matrix(rec.uniform_values(glass[k], "object")), want, q, 1e-3f, "object");
        EXPECT_FLOAT_EQ(rec.uniform1(glass[k], "time"), sample.t);
        EXPECT_NEAR(rec.uniform1(glass[k], "burn_up"), sample.burn_up, 2e-6f);
        EXPECT_EQ(rec.draws()[glass[k]].state.texture(1, GL_TEXTURE_2D), s.tet_texture);
        EXPECT_EQ(rec.draws()[glass[k]].state.texture(0, GL_TEXTURE_3D), s.noise3d_tex);
    }

    const std::vector<size_t> billboard = rec.draws_of(s.electric_render_shader, span.first, span.second);
    const std::vector<size_t> clouds = rec.draws_of(s.cloud_render_shader, span.first, span.second);
    if (!frame.burning) {
        EXPECT_TRUE(billboard.empty() && clouds.empty());
        return;
    }
    ASSERT_EQ(billboard.size(), 1u);
    ASSERT_EQ(clouds.size(), 1u);
    // Both centred on the burning tetrahedron: the square of half-size 3
    // facing the camera, the cloud's space the world's turned with the view.
    const Vec3 centre = seen(sample.places[frame.camera_tet]);
    expect_placed(recorded_matrix(rec.uniform_values(billboard[0], "modelview")), Mat4::scale(3, 3, 3), centre, 1e-4f,
                  "billboard modelview");
    EXPECT_NEAR(rec.uniform1(billboard[0], "time"), frame.burn_time, 1e-6f);
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(billboard[0], "projection")), p, 0), "")
        << "billboard projection";
    const Mat4 m = recorded_matrix(rec.uniform_values(clouds[0], "modelview"));
    expect_placed(m, r, centre, 1e-4f, "cloud modelview");
    const std::vector<float> origin = rec.uniform_values(clouds[0], "cam_origin");
    ASSERT_EQ(origin.size(), 3u);
    const Vec3 eye = m.transform_point({origin[0], origin[1], origin[2]});
    EXPECT_NEAR(length(eye), 0.0f, 1e-4f) << "cam_origin is the camera in the cloud's space";
    EXPECT_NEAR(rec.uniform1(clouds[0], "time"), frame.burn_time, 1e-6f);
    EXPECT_NEAR(rec.uniform1(clouds[0], "znear"), n, 2e-6f);
    const std::vector<float> frustum = rec.uniform_values(clouds[0], "frustum");
    ASSERT_EQ(frustum.size(), 4u);
    const float want_frustum[4] = {p[8] - 1, p[8] + 1, aspect * (p[9] - 1), aspect * (p[9] + 1)};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(frustum[k], want_frustum[k], 2e-6f) << "frustum " << k;

    // The screen rectangle: the wider one while tetrahedron 2 burns.
    const std::vector<float> wide = {-0.7f, -1, 0.7f, -1, 0.7f, 0.8f, -0.7f, 0.8f};
    const std::vector<float> narrow = {-0.5f, -0.65f, 0.45f, -0.65f, 0.45f, 0.7f, -0.5f, 0.7f};
    const RecordedAttribute* corners = rec.draws()[clouds[0]].attribute(0);
    ASSERT_NE(corners, nullptr);
    EXPECT_EQ(corners->data, frame.camera_tet == 2 ? wide : narrow);
    const GlDrawState& cs = rec.draws()[clouds[0]].state;
    EXPECT_EQ(cs.texture(2, GL_TEXTURE_2D), s.arc_tex);
    EXPECT_EQ(cs.texture(1, GL_TEXTURE_3D), s.noise3d_tex);
    EXPECT_EQ(cs.texture(0, GL_TEXTURE_3D), s.cloud_volume_tex);
    const GlDrawState& bs = rec.draws()[billboard[0]].state;
    EXPECT_EQ(bs.texture(1, GL_TEXTURE_2D), s.noise2d_tex);
    EXPECT_EQ(bs.texture(0, GL_TEXTURE_2D), s.arc_tex);
}

// While burning: the cloud volume regenerated once, 64 layers, before the
// samples; the arc pattern drawn before each sample from the burning
// tetrahedron's growth image.
void expect_burn_passes(const GlRecorder& rec, const TunnelScene& s, const TunnelFrame& frame,
                        const std::vector<Span>& spans)
{
    const std::vector<size_t> layers = rec.draws_of(s.cloud_gen_shader);
    const std::vector<size_t> arcs = rec.draws_of(s.electric_shader);
    if (!frame.burning) {
        EXPECT_TRUE(layers.empty() && arcs.empty());
        return;
    }
    ASSERT_EQ(layers.size(), 64u);
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_NEAR(rec.uniform1(layers[i], "time"), frame.burn_time, 1e-6f);
        EXPECT_FLOAT_EQ(rec.uniform1(layers[i], "layerf"), i / 64.0f);
    }
    // It reads the volume as it stood, through the nearest sampler, and the
    // volume written is the one the cloud pass then draws.
    const GlDrawState& gen = rec.draws()[layers[0]].state;
    EXPECT_EQ(gen.texture(0, GL_TEXTURE_3D), s.cloud_volume_next_tex);
    EXPECT_EQ(gen.samplers[0], s.nearest_sampler);
    EXPECT_EQ(gen.texture(1, GL_TEXTURE_3D), s.noise3d_tex);

    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_LT(layers.back(), arcs[0]);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_GE(arcs[k], spans[k].first);
        EXPECT_LT(arcs[k], spans[k].second);
        EXPECT_NEAR(rec.uniform1(arcs[k], "time"), frame.burn_time, 1e-6f);
        EXPECT_EQ(rec.draws()[arcs[k]].state.texture(0, GL_TEXTURE_2D), s.arc_image_textures[frame.camera_tet]);
    }
}

} // namespace

TEST(TunnelFrame, EachSampleDrawsItsPassesWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(tunnel_scene, nullptr);
    const std::vector<TimelineScene> entries = timeline_scenes_named({"TunnelScene"});
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].clock_ahead_s, 5.0f);
    LoadedScenes loaded(entries);
    SceneRunner& runner = *loaded.runner(tunnel_scene);
    runner.start();
    TunnelScene& s = *static_cast<TunnelScene*>(tunnel_scene);
    ASSERT_EQ(tunnel_random_draws(), 0u);
    const ChainShaders& chain = s.chain_shaders;

    GlRecorder rec;
    rec.name(s.glass_shader, "glass");
    rec.name(s.tunnel_shader, "tunnel");
    rec.name(s.cloud_gen_shader, "cloud_gen");
    rec.name(s.electric_shader, "arcs");
    rec.name(s.electric_render_shader, "billboard");
    rec.name(s.cloud_render_shader, "clouds");
    name_chain_programs(rec, s, chain);

    const GLuint target = s.framebuffers[6];
    const int w = gl_window_width(), h = gl_window_height();
    const std::vector<NamedPassState> passes = {
        {"glass", {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
        {"tunnel", {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
        {"clouds", {target, 1, w, h, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_NONE, false, Toggle::on}},
        // The glow, added onto the sample over everything, its alpha kept.
        {"billboard", {target, 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::on, Channels::rgb}},
        {"arcs",
         {s.arc_framebuffer, 1, 512, 512, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either, Channels::red}},
        {"cloud_gen",
         {s.cloud_framebuffer, 1, 64, 64, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either, Channels::red}},
    };

    for (const TunnelFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time - entries[0].clock_ahead_s);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        ASSERT_EQ(s.time, frame.time);

        // The draws in order: the background samples (the tunnel alone),
        // their depth of field, the foreground samples (glass, tunnel and
        // while burning the effects), the combination, bloom and composite.
        // While burning, the cloud volume first and the arc pattern before
        // each sample.
        std::vector<ProgramRun> order;
        if (frame.burning) {
            order = chain_order(1, {{"arcs", 1}, {"tunnel", 1}}, 1, [](int) {
                return std::vector<ProgramRun>{
                    {"arcs", 1}, {"glass", 3}, {"tunnel", 1}, {"billboard", 1}, {"clouds", 1}};
            });
            order.insert(order.begin(), {"cloud_gen", 64});
        } else {
            order = chain_order(2, {{"tunnel", 1}}, 7,
                                [](int) { return std::vector<ProgramRun>{{"glass", 4}, {"tunnel", 1}}; });
        }
        EXPECT_EQ(rec.program_runs(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), frame.burning ? 2u : 9u);
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE(span);
            EXPECT_EQ(span_state_differences(rec, spans[span], passes), "");
            const int n = frame.burning ? 1 : (int)span < frame.background_samples ? 2 : 7;
            EXPECT_FLOAT_EQ(rec.uniform1(spans[span].second - 1, "scale"), 1.0f / n);
        }
        for (const TunnelSampleFigures& sample : samples)
            if (sample.frame == frame.time) {
                SCOPED_TRACE(sample.t);
                expect_sample(rec, s, frame, sample, spans[sample.span]);
            }
        expect_burn_passes(rec, s, frame, spans);

        // The generator's draws in the order the passes take them: r1 and r2
        // ("projection" elements 8 and 9 are 3 r1 / 320 and 3 r2 / 180), then
        // the glass's, the tunnel's and the cloud's "rayjitter".
        std::vector<float> draws;
        for (const RecordedUniform& u : rec.uniforms()) {
            if (u.program == s.tunnel_shader.program && u.name == "projection" && u.value.size() == 16) {
                draws.push_back(u.value[8] * w / 3);
                draws.push_back(u.value[9] * h / 3);
            } else if (u.name == "rayjitter" && u.value.size() == 1) {
                draws.push_back(u.value[0]);
            }
        }
        ASSERT_EQ(draws.size(), frame.burning ? 8u : 34u);
        EXPECT_EQ(find_draw_run(scene_rng_state, draws, 3e-5f, 1000), frame.first_draw);

        // Depth of field 0.01 wide; the standard bloom; the composite.
        const std::vector<size_t> bokeh = rec.draws_of(chain.bokeh2_shader);
        ASSERT_EQ(bokeh.size(), 1u);
        const std::vector<float> coc = rec.uniform_values(bokeh[0], "CoC");
        ASSERT_EQ(coc.size(), 2u);
        EXPECT_FLOAT_EQ(coc[0], 0.01f / aspect);
        EXPECT_FLOAT_EQ(coc[1], 0.01f);
        EXPECT_FLOAT_EQ(rec.uniform1(bokeh[0], "brightness"), 0.2f);
        const float directions[4][2] = {{0.28125f, 0}, {0, 0.5f}, {0.05625f, 0}, {0, 0.1f}};
        expect_blur_directions(rec, chain.gaussblur_shader, directions);
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        expect_composite(rec, composite[0], frame.frame_num);
    }
    // The glass pass clamps the tetrahedron image.
    EXPECT_EQ(texture_param(s.tet_texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture_param(s.tet_texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
}
