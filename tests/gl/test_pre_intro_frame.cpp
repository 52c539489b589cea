// The opening scene's frames as GL receives them, recorded: the draws of each
// motion-blur sample in order and the state each layer draws with, the
// camera, backdrop colour and tetrahedron matrices each pass is fed, the
// chain and spark strips between their two snapshots, and the random draws
// behind the jitter, held against figures worked out by hand.
#include "PreIntroScene.h"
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
constexpr float znear = 0.98130524f;

// One frame; the tetrahedron i's model matrix is
// T(rest_i + (0, drop_i, 0)) R_x(beta_i) R_z(alpha_i), from the last update
// (entry count 100 * time - 1).
struct PreIntroFrame {
    double time;
    double previous; // a frame rendered before it (unrecorded), or -1
    float drop[4], alpha[4], beta[4];
    long first_draw; // the index of the frame's first draw of the file's generator
};

// The generator's draws: 65,536 for the noise table, one discarded, 8 for
// the rest positions and 64 for the chain angles; 23 per frame (r1, r2 for
// the background sample and r1, r2, "rayjitter" for each of 7 foreground
// ones); 768 for each tetrahedron's sparks (256 of 3 draws).
const PreIntroFrame frames[] = {
    {12.0, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 65609},
    // Tetrahedra 0 and 1 rising (d = 699, 199), after a frame at 56.9 s.
    {57.0, 56.9, {1.1256959f, 0.048681151f, 0, 0}, {-0.28816771f, -0.0033246277f, 0, 0}, {0, 0.0031934078f, 0, 0},
     65609 + 23 + 2 * 768 + 23},
    // All four (d = 2599, 2099, 1599, 1099), after a frame at 75.9 s.
    {76.0, 75.9, {30.00847f, 17.589733f, 8.9094174f, 3.489172f}, {-14.812645f, -3.9014056f, 0, 0.55998561f},
     {0, 3.7474209f, 3.3133747f, 1.6136506f}, 67191 + 23 + 2 * 768 + 23},
};

// A foreground sample (span 1 + j, at the frame time + j / 245 s): the camera
// V = R_y(e) R_x(d) T(tx, -1.5, -3.5) R_x(a) R_y(b) and the backdrop colour
// (0, green, blue) at the sample time.
struct PreIntroSample {
    double frame;
    size_t span;
    float tx, a, b, d, e;
    float green, blue;
};

const PreIntroSample samples[] = {
    // frame span tx          a           b            d            e       green         blue
    {12.0, 1, 17.5176988f, 0.2f, -0.004f, 0, 0, 0.0014080015f, 0.0022241474f},
    {12.0, 7, 17.5157007f, 0.2f, -0.0038041f, 0, 0, 0.0014413929f, 0.0022791875f},
    {57.0, 1, 1.6080417f, 0.1995031f, 0.356f, 0, 0, 0.016210586f, 0.025718108f},
    {57.0, 7, 1.6074206f, 0.1994993f, 0.3561959f, 0, 0, 0.016199109f, 0.025676792f},
    {76.0, 1, 1.6f, 0.1910873f, 0.508f, -0.1944f, -0.1f, 0.014511778f, 0.019602401f},
    {76.0, 7, 1.6f, 0.1910688f, 0.5081959f, -0.1954569f, -0.1f, 0.014524288f, 0.019647436f},
};

Mat4 view_matrix(const PreIntroSample& s)
{
    return Mat4::rotation_y(s.e) * Mat4::rotation_x(s.d) * Mat4::translation(s.tx, -1.5f, -3.5f) *
           Mat4::rotation_x(s.a) * Mat4::rotation_y(s.b);
}

bool near_all(const float* p, const Vec3& want, float tolerance)
{
    return std::fabs(p[0] - want.x) <= tolerance && std::fabs(p[1] - want.y) <= tolerance &&
           std::fabs(p[2] - want.z) <= tolerance;
}

// What the line strips are drawn from. The history and the sparks' previous
// positions are taken before the frame's updates (which leave both alone),
// the chains and sparks after its render (which leaves those alone).
struct LineSources {
    std::vector<std::vector<Vec3>> now, oldest; // chains[c], chain_history[3][c]
    std::vector<Vec3> pos, prev, vel;           // the sparks drawn (pos.y <= 8)
    std::vector<Vec3> all_prev;
    int sparks_before;

    explicit LineSources(const PreIntroScene& s) : sparks_before(s.num_particles)
    {
        for (int c = 0; c < pre_intro_num_chains; ++c)
            oldest.push_back(s.chain_history[pre_intro_history_length - 1][c].points);
        for (int i = 0; i < s.num_particles; ++i)
            all_prev.push_back({(float)s.sparks[i].prev_pos[0], (float)s.sparks[i].prev_pos[1],
                                (float)s.sparks[i].prev_pos[2]});
    }
    void after_render(const PreIntroScene& s)
    {
        EXPECT_EQ(s.num_particles, sparks_before) << "sparks thrown since the previous frame";
        for (int c = 0; c < pre_intro_num_chains; ++c)
            now.push_back(s.chains[c].points);
        for (int i = 0; i < s.num_particles && i < sparks_before; ++i) {
            const Spark& k = s.sparks[i];
            if (k.pos[1] > 8)
                continue;
            pos.push_back({(float)k.pos[0], (float)k.pos[1], (float)k.pos[2]});
            prev.push_back(all_prev[i]);
            vel.push_back({(float)k.vel[0], (float)k.vel[1], (float)k.vel[2]});
        }
    }
    size_t chains_drawn() const
    {
        size_t n = 0;
        for (const std::vector<Vec3>& points : now) {
            bool any = false;
            for (const Vec3& p : points)
                any = any || p.y > -6;
            n += any;
        }
        return n;
    }
};

// The sparks then the chains, each strip between its two snapshots by the
// fraction f of the sample before.
void expect_lines(const GlRecorder& rec, const PreIntroScene& s, const LineSources& src, Span span, float f)
{
    const std::vector<size_t> lines = rec.draws_of(s.lines_chain_shader, span.first, span.second);
    ASSERT_EQ(lines.size(), src.pos.size() + src.chains_drawn());
    size_t wrong = 0;
    for (size_t i = 0; i < src.pos.size(); ++i) {
        const size_t d = lines[i];
        EXPECT_EQ(rec.uniform_values(d, "colour"), std::vector<float>({0.1f, 0.5f, 0.5f, 1})) << "spark " << i;
        EXPECT_EQ(rec.uniform_values(d, "radii"), std::vector<float>({0.001f, 0.001f})) << "spark " << i;
        const RecordedAttribute* points = rec.draws()[d].attribute(0);
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->vertices(), 2u);
        const Vec3 head = (1 - f) * src.prev[i] + f * src.pos[i];
        wrong += !near_all(points->vertex(0), head, 2e-5f) || !near_all(points->vertex(1), head - 2 * src.vel[i], 2e-5f);
    }
    EXPECT_EQ(wrong, 0u) << "spark strips of " << src.pos.size();

    wrong = 0;
    size_t d = src.pos.size();
    for (int c = 0; c < pre_intro_num_chains; ++c) {
        std::vector<Vec3> want;
        for (size_t j = 0; j < src.now[c].size(); ++j)
            if (src.now[c][j].y > -6)
                want.push_back((1 - f) * src.now[c][j] + f * src.oldest[c][j]);
        if (want.empty())
            continue;
        const size_t draw = lines[d++];
        EXPECT_EQ(rec.uniform_values(draw, "colour"), std::vector<float>({0, 0, 0, 1})) << "chain " << c;
        EXPECT_EQ(rec.uniform_values(draw, "radii"), std::vector<float>({0.0025f, 0.0025f})) << "chain " << c;
        EXPECT_EQ(rec.draws()[draw].mode, (GLenum)GL_LINE_STRIP);
        EXPECT_EQ(rec.draws()[draw].count, (GLsizei)want.size());
        const RecordedAttribute* points = rec.draws()[draw].attribute(0);
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->vertices(), want.size());
        for (size_t v = 0; v < want.size(); ++v)
            wrong += !near_all(points->vertex((GLuint)v), want[v], 2e-5f);
    }
    EXPECT_EQ(wrong, 0u) << "chain points";
}

// The four tetrahedra, in order, each drawn with its own matrix, all four
// and their inverses in the arrays.
void expect_glass(const GlRecorder& rec, const PreIntroScene& s, const PreIntroFrame& frame, Span span)
{
    const std::vector<size_t> glass = rec.draws_of(s.glass2_shader, span.first, span.second);
    ASSERT_EQ(glass.size(), 4u);
    static const char* const mats[4] = {"tetrahedra_mats", "tetrahedra_mats[1]", "tetrahedra_mats[2]",
                                        "tetrahedra_mats[3]"};
    static const char* const invs[4] = {"tetrahedra_mats_inv", "tetrahedra_mats_inv[1]", "tetrahedra_mats_inv[2]",
                                        "tetrahedra_mats_inv[3]"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Vec3 rest = s.tetrahedra_pos[i];
        const Mat4 want = Mat4::translation(rest.x, rest.y + frame.drop[i], rest.z) *
                          Mat4::rotation_x(frame.beta[i]) * Mat4::rotation_z(frame.alpha[i]);
        const size_t d = glass[i];
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "object")), want, 1e-4f), "") << "object";
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, mats[i])), want, 1e-4f), "") << mats[i];
        const Mat4 inverse_object = recorded_matrix(rec.uniform_values(d, invs[i]));
        EXPECT_EQ(matrix_differences(inverse_object * want, Mat4::identity(), 1e-4f), "") << invs[i];
        const RecordedDraw& draw = rec.draws()[d];
        EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(draw.count, 12);
        EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_INT);
        EXPECT_EQ(draw.state.texture(1, GL_TEXTURE_2D), s.tet_texture);
        EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_3D), s.noise3d_tex);
        EXPECT_EQ(rec.uniform1(d, "background"), 0.0f);
        EXPECT_EQ(rec.uniform1(d, "znear"), znear);
    }
}

// The camera, projection and backdrop colour of a foreground sample, fed to
// every pass that draws with them.
void expect_camera(const GlRecorder& rec, const PreIntroScene& s, const PreIntroSample& sample, Span span)
{
    const Mat4 view = view_matrix(sample);
    const std::vector<size_t> backdrop = rec.draws_of(s.preintro_bg_shader, span.first, span.second);
    ASSERT_EQ(backdrop.size(), 1u);
    const Mat4 p = recorded_matrix(rec.uniform_values(backdrop[0] + 1, "projection")); // the glass draw after it
    EXPECT_NEAR(p[0], znear, 1e-6f);
    EXPECT_NEAR(p[5], 1.7445426f, 2e-6f);
    EXPECT_NEAR(p[10], -1.0019185f, 1e-6f);
    EXPECT_NEAR(p[14], -1.9644931f, 2e-6f);
    EXPECT_EQ(p[11], -1.0f);
    // The jitter moves the near plane by up to 3 pixels.
    EXPECT_GE(p[8], 0.0f);
    EXPECT_LE(p[8], 3.0f / 320);
    EXPECT_GE(p[9], 0.0f);
    EXPECT_LE(p[9], 3.0f / 180);

    for (const Shader* shader : {&s.preintro_bg_shader, &s.glass2_shader, &s.mountains_shader,
                                 &s.lines_chain_shader, &s.creature_shader}) {
        const std::vector<size_t> draws = rec.draws_of(*shader, span.first, span.second);
        ASSERT_FALSE(draws.empty());
        const std::string name = rec.program_name(shader->program);
        for (size_t d : {draws.front(), draws.back()})
            EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), view, 3e-5f), "")
                << name << " modelview";
        if (shader != &s.preintro_bg_shader) {
            EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(draws.back(), "projection")), p, 0), "")
                << name << " projection";
        }
    }
    const size_t glass = rec.draws_of(s.glass2_shader, span.first, span.second).front();
    const Mat4 modelview_inv = recorded_matrix(rec.uniform_values(glass, "modelview_inv"));
    EXPECT_EQ(matrix_differences(modelview_inv * view, Mat4::identity(), 1e-5f), "") << "modelview_inv";

    // Both ray-marching passes get the near-plane rectangle of the projection.
    const std::vector<float> want_frustum = {p[8] - 1, p[8] + 1, aspect * (p[9] - 1), aspect * (p[9] + 1)};
    for (size_t d : {backdrop[0], glass}) {
        const std::vector<float> frustum = rec.uniform_values(d, "frustum");
        ASSERT_EQ(frustum.size(), 4u);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(frustum[k], want_frustum[k], 2e-6f) << "frustum " << k;
    }
    EXPECT_EQ(rec.uniform1(backdrop[0], "znear"), znear);

    const std::vector<float> colour = {0, sample.green, sample.blue};
    const size_t terrain = rec.draws_of(s.mountains_shader, span.first, span.second).front();
    for (size_t d : {backdrop[0], terrain}) {
        const std::vector<float> c = rec.uniform_values(d, "colour");
        ASSERT_EQ(c.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], colour[k], 2e-8f) << rec.program_name(rec.draws()[d].state.program) << " colour " << k;
    }
}

// The 63 terrain strips of 128 indices, then the 32 boxes in one draw.
void expect_terrain(const GlRecorder& rec, const PreIntroScene& s, Span span)
{
    const std::vector<size_t> draws = rec.draws_of(s.mountains_shader, span.first, span.second);
    ASSERT_EQ(draws.size(), 64u);
    for (size_t k = 0; k < 63; ++k) {
        const RecordedDraw& d = rec.draws()[draws[k]];
        SCOPED_TRACE(k);
        EXPECT_EQ(d.mode, (GLenum)GL_TRIANGLE_STRIP);
        EXPECT_EQ(d.count, 128);
        EXPECT_EQ(d.index_type, (GLenum)GL_UNSIGNED_SHORT);
        EXPECT_EQ(d.start, 64 * k);
        EXPECT_EQ(d.end, 64 * k + 127);
        EXPECT_EQ((size_t)d.indices, 256 * k);
        ASSERT_NE(d.attribute(0), nullptr);
        EXPECT_EQ(d.attribute(0)->buffer, s.mountain_vbo);
    }
    const RecordedDraw& boxes = rec.draws()[draws[63]];
    EXPECT_EQ(boxes.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(boxes.count, 32 * 24 * 3);
    EXPECT_EQ(boxes.end, 2303u);
    EXPECT_EQ(boxes.attribute(2), nullptr); // positions only
    EXPECT_EQ(boxes.state.texture(0, GL_TEXTURE_3D), s.noise3d_tex);
}

} // namespace

TEST(PreIntroFrame, EachSampleDrawsItsLayersWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(pre_intro_scene, nullptr);
    PreIntroScene& s = *static_cast<PreIntroScene*>(pre_intro_scene);
    reset_pre_intro_file_state();
    SceneRunner runner(s, 0.0f);
    runner.load();
    runner.start();
    const ChainShaders& chain = s.chain_shaders;

    GlRecorder rec;
    rec.name(s.preintro_bg_shader, "backdrop");
    rec.name(s.glass2_shader, "glass");
    rec.name(s.mountains_shader, "terrain");
    rec.name(s.lines_chain_shader, "lines");
    rec.name(s.creature_shader, "creatures");
    name_chain_programs(rec, s, chain);

    // The foreground layers' states, in the sample target at window size
    // with both colour attachments (the image and the depth).
    const GLuint target = s.framebuffers[6];
    const int w = gl_window_width(), h = gl_window_height();
    const std::vector<NamedPassState> layers = {
        {"backdrop", {target, 2, w, h, GL_NONE, GL_NONE, GL_LEQUAL, false, Toggle::on}},
        {"glass", {target, 2, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
        {"terrain", {target, 2, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on}},
        {"lines", {target, 2, w, h, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_LEQUAL, false, Toggle::off}},
        {"creatures", {target, 2, w, h, GL_NONE, GL_NONE, GL_LEQUAL, false, Toggle::off}},
    };

    for (const PreIntroFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        if (frame.previous >= 0)
            runner.render_at(frame.previous);
        LineSources lines(s);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        lines.after_render(s);

        // The draws in order: the background sample draws nothing; its depth
        // of field; seven foreground samples of backdrop, glass, terrain and
        // boxes, sparks and chains, creatures; combination, bloom, composite.
        const int line_draws = (int)(lines.pos.size() + lines.chains_drawn());
        const std::vector<ProgramRun> order = chain_order(1, {}, 7, [&](int) {
            return std::vector<ProgramRun>{
                {"backdrop", 1}, {"glass", 4}, {"terrain", 64}, {"lines", line_draws}, {"creatures", 1}};
        });
        EXPECT_EQ(rec.program_runs(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 8u);
        for (size_t span = 0; span < spans.size(); ++span) {
            SCOPED_TRACE(span);
            EXPECT_EQ(span_state_differences(rec, spans[span], layers), "");
            EXPECT_FLOAT_EQ(rec.uniform1(spans[span].second - 1, "scale"), span == 0 ? 1.0f : 1.0f / 7);
            if (span == 0)
                continue;
            expect_glass(rec, s, frame, spans[span]);
            // Each sample reads the fraction of the one before: 0 after the
            // background pass, so samples 0 and 1 read 0 and sample 6 reads 5/7.
            expect_lines(rec, s, lines, spans[span], span <= 2 ? 0.0f : (span - 2) / 7.0f);
            const std::vector<size_t> creatures = rec.draws_of(s.creature_shader, spans[span].first, spans[span].second);
            ASSERT_EQ(creatures.size(), 1u);
            EXPECT_EQ(rec.draws()[creatures[0]].count, 6144);
            EXPECT_EQ(rec.draws()[creatures[0]].index_type, (GLenum)GL_UNSIGNED_INT);
            const std::vector<size_t> backdrop =
                rec.draws_of(s.preintro_bg_shader, spans[span].first, spans[span].second);
            ASSERT_EQ(backdrop.size(), 1u);
            EXPECT_EQ(rec.draws()[backdrop[0]].state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
        }
        expect_terrain(rec, s, spans[1]);
        for (const PreIntroSample& sample : samples)
            if (sample.frame == frame.time) {
                SCOPED_TRACE(sample.span);
                expect_camera(rec, s, sample, spans[sample.span]);
            }

        // Every sample clears both attachments of the sample target to black.
        int sample_clears = 0;
        for (const RecordedClear& c : rec.clears())
            if (c.state.draw_framebuffer == target) {
                ++sample_clears;
                EXPECT_EQ(c.mask, (GLbitfield)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
                EXPECT_EQ(c.state.draw_buffers[1], (GLenum)GL_COLOR_ATTACHMENT1);
                for (float v : c.state.clear_colour)
                    EXPECT_EQ(v, 0.0f);
            }
        EXPECT_EQ(sample_clears, 8);

        // The jitter's two draws and the glass's "rayjitter", sample after
        // sample, are the generator's draws in order.
        std::vector<float> draws;
        for (const RecordedUniform& u : rec.uniforms()) {
            if (u.program != s.glass2_shader.program)
                continue;
            if (u.name == "projection" && u.value.size() == 16) {
                draws.push_back(u.value[8] * w / 3);
                draws.push_back(u.value[9] * h / 3);
            } else if (u.name == "rayjitter") {
                draws.push_back(u.value[0]);
            }
        }
        ASSERT_EQ(draws.size(), 23u);
        EXPECT_EQ(find_draw_run(scene_rng_state, draws, 3e-5f, 70000), frame.first_draw);

        // The wide bloom, then the narrow one 0.2 wide where the standard
        // chain has 0.1: "direction" (spread x 180 / 320, 0), then (0, spread).
        const float directions[4][2] = {{0.28125f, 0}, {0, 0.5f}, {0.1125f, 0}, {0, 0.2f}};
        expect_blur_directions(rec, chain.gaussblur_shader, directions);
        const std::vector<size_t> bokeh = rec.draws_of(chain.bokeh2_shader);
        ASSERT_EQ(bokeh.size(), 1u);
        const std::vector<float> coc = rec.uniform_values(bokeh[0], "CoC");
        ASSERT_EQ(coc.size(), 2u);
        EXPECT_FLOAT_EQ(coc[0], 0.02f / aspect);
        EXPECT_FLOAT_EQ(coc[1], 0.02f);
        EXPECT_FLOAT_EQ(rec.uniform1(bokeh[0], "brightness"), 0.2f);
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        expect_composite(rec, composite[0], (int)std::lround(frame.time * 100));
    }
}
