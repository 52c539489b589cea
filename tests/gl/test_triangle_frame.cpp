// The triangle scene's frames as GL receives them, recorded: the samples of
// each frame (ink or flight by the sample's own time), the state of each
// layer, the ink view and strands, the flight's camera, terrain, strip,
// tetrahedra and clouds on their clocks, the cloud generation and the
// white, held against figures worked out by hand.
#include "Rng.h"
#include "TriangleScene.h"
#include "gl_context.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Height over width, 0.5625. The view spans -1 to 1 across and -aspect to aspect up, so vertical
// figures are scaled by this number.
constexpr float aspect = 180.0f / 320.0f; // the GL tests' window

// One recorded frame and the figures that hold for the whole of it. What differs from sample to
// sample is in FrameSample.
struct TriangleFrame {
    double time;
    int samples;
    bool clouds_generated;
    float white; // the composite's "addcolour2"
    int frame_num;
    // With 900 trail points the strip takes indices 0, 3, ... 897, which is 300 vertices, and the
    // head makes 301. At 12.99 s the count of 343 means 342 trail points, the last at index 1023,
    // so the trail is then shorter than the frame number. Zero where the frame draws no ink.
    int strip_vertices; // of each strand: every third trail point and the head
};

// The times fall on either side of the switches at c = 13 (ink to flight) and c = 14 (clouds),
// with a late one for the white. They run in rising order on one runner, so the scene carries its
// state from one to the next.
const TriangleFrame frames[] = {
    {9.0, 8, false, 0.0f, 900, 301},      // sliding sideways; 900 trail points
    {12.99, 8, false, 0.0f, 1299, 343},   // three ink samples, then five flight ones
    {14.5, 2, true, 0.0f, 1450, 0},       // tipping up over the flashing strip, clouds drawn
    {33.5, 2, true, 0.25f, 3350, 0},      // climbing, banking, the white rising
};

// One sample: ink (zoom, offset, sweep) or flight (s = c - 13, distance,
// height, angles, flash).
struct FrameSample {
    // Matched against TriangleFrame::time with an exact comparison, so both tables must write the
    // same literal.
    double frame;
    int i;
    // The sample's own time, frame + i / 35 / samples. For sample 3 of 8 at 12.99 s that is 12.99
    // + 3 / 280 = 13.000714, already past the switch to the flight.
    float c;
    bool flight;
    // Read for ink rows only; flight rows leave them at zero.
    float zoom, offset, sweep;
    // Read for flight rows only. H is the camera's height and d its distance along y, both
    // subtracted from world points. The flash column agrees with 1 - (3x^2 - 2x^3) for x = s / 5:
    // at s = 1.5, x = 0.3 and 1 - 0.216 = 0.784.
    float s, d, H, pitch1, pitch2, roll2, flash;
};

// A selection, not one row for each sample: the 8-sample frames list their first and last, and
// 12.99 s also samples 2 and 3, the pair on either side of 13. A sample without a row still gets
// the order and accumulation checks.
const FrameSample samples[] = {
    // frame i  c            ink: zoom     offset     sweep
    {9.0, 0, 9.0f, false, 1, 0, 0.01685185f, 0, 0, 0, 0, 0, 0, 0},
    {9.0, 7, 9.025f, false, 1, 0, 0.01721408f, 0, 0, 0, 0, 0, 0, 0},
    {12.99, 0, 12.99f, false, 16.136706f, 40.83487f, 0.06499946f, 0, 0, 0, 0, 0, 0, 0},
    {12.99, 2, 12.997143f, false, 16.173022f, 41.3808f, 0.06499996f, 0, 0, 0, 0, 0, 0, 0},
    //                           flight:   s         d          H       pitch1      pitch2 roll2       flash
    {12.99, 3, 13.000714f, true, 0, 0, 0, 0.0007143f, 0.0f, 0.95f, -1e-7f, 0, 0, 1},
    {12.99, 7, 13.015f, true, 0, 0, 0, 0.0149994f, 0.000169f, 0.95f, -0.0000631f, 0, 0, 0.9999731f},
    {14.5, 0, 14.5f, true, 0, 0, 0, 1.5f, 1.6875f, 0.95f, -0.4746094f, 0, 0, 0.784f},
    {14.5, 1, 14.514286f, true, 0, 0, 0, 1.514286f, 1.719797f, 0.95f, -0.4821572f, 0, 0, 0.7803902f},
    {33.5, 0, 33.5f, true, 0, 0, 0, 20.5f, 300.0f, 5.075f, -1.5f, -0.4f, -0.0896f, 0},
    {33.5, 1, 33.514286f, true, 0, 0, 0, 20.514286f, 300.38572f, 5.085715f, -1.5f, -0.4f, -0.0890456f, 0},
};

// Dereferences the global without a check, so the test asserts that it is not null before the
// first call.
TriangleScene& scene() { return *static_cast<TriangleScene*>(triangle_scene); }

// The ink has no perspective, so its jitter is a plain shift. The flight's goes into the third
// column of its projection instead, where the divide by depth turns it into a shift of the screen.
Mat4 jitter_translation(float jx, float jy) { return Mat4::translation(jx, jy, 0); }

// The ink: a face-on tetrahedron over the view S(zoom, zoom + offset, 1)
// T(sweep, 0, 0), then the seventeen strands in order, each as wide as its
// speed times the zoom.
void expect_ink(const GlRecorder& rec, const TriangleFrame& frame, const FrameSample& sample,
                std::pair<size_t, size_t> span, float jx, float jy)
{
    TriangleScene& s = scene();
    const int w = gl_window_width(), h = gl_window_height();
    // The span is half open and holds one sample's draws, so the counts below do not pick up the
    // strands of a neighbouring sample.
    const std::vector<size_t> solid = rec.draws_of(s.forrest3_shader, span.first, span.second);
    const std::vector<size_t> strands = rec.draws_of(s.lines_ink_shader, span.first, span.second);
    // A failed ASSERT leaves this helper only; the test goes on with the next sample. It also
    // guards the indexing below.
    ASSERT_EQ(solid.size(), 1u);
    ASSERT_EQ(strands.size(), 17u);

    const size_t t = solid[0];
    expect_pass_state(rec, t, {s.framebuffers[6], 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on});
    EXPECT_EQ(rec.draws()[t].state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
    // Four faces of three vertices each.
    EXPECT_EQ(rec.draws()[t].count, 12);
    EXPECT_EQ(rec.uniform_values(t, "colour"), std::vector<float>({1, 1, 1}));
    EXPECT_EQ(rec.uniform1(t, "fog"), 0.0f);
    EXPECT_EQ(rec.uniform1(t, "flash"), 1.0f);
    EXPECT_EQ(rec.uniform_values(t, "jitter"), std::vector<float>({jx, jy}));
    EXPECT_FLOAT_EQ(rec.uniform1(t, "time"), sample.c);
    const Mat4 projection = recorded_matrix(rec.uniform_values(t, "projection"));
    EXPECT_EQ(matrix_differences(projection, jitter_translation(jx, jy), 1e-7f), "") << "projection";
    // The sweep is applied first and then scaled, so it grows with the zoom: at 12.99 s, 0.065
    // becomes about 16.137 x 0.065 = 1.049 across. The offset stretches the height alone, to
    // 16.137 + 40.835 = 56.972.
    const Mat4 view = Mat4::scale(sample.zoom, sample.zoom + sample.offset, 1) * Mat4::translation(sample.sweep, 0, 0);
    const Mat4 triangle = recorded_matrix(rec.uniform_values(t, "modelview"));
    EXPECT_EQ(matrix_differences(triangle, view * Mat4::scale(aspect, 1.6f, 1), 1e-4f), "") << "triangle";

    // The halving comes after the jitter, so the strands move by jx / 2 across but by the whole
    // jy. With the factors swapped jx would stay whole and the fine tolerance below would reject
    // it.
    const Mat4 half_width = Mat4::scale(0.5f, 1, 1) * jitter_translation(jx, jy);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE("strand " + std::to_string(i));
        const size_t d = strands[i];
        const RecordedDraw& draw = rec.draws()[d];
        expect_pass_state(rec, d,
                          {s.framebuffers[6], 1, w, h, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_NONE, false, Toggle::off});
        // The width follows the zoom without the offset, so the vertical stretch does not thicken
        // a strand.
        const float radius = s.strands[i].speed * sample.zoom;
        const std::vector<float> radii = rec.uniform_values(d, "radii");
        ASSERT_EQ(radii.size(), 2u);
        EXPECT_NEAR(radii[0], radius, 2e-6f);
        // Both radii are equal; the thickening towards the head comes from the per-vertex weights.
        EXPECT_EQ(radii[1], radii[0]);
        EXPECT_EQ(rec.uniform_values(d, "colour"), std::vector<float>({0, 0, 0, 1}));
        const Mat4 strands_view = recorded_matrix(rec.uniform_values(d, "modelview"));
        EXPECT_EQ(matrix_differences(strands_view, view * Mat4::scale(0.2f, 1, 1), 1e-4f), "") << "strands";
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "projection")), half_width, 1e-7f), "")
            << "strands' projection";

        // The strip: every third trail point, oldest first, then the head,
        // thickening over the last 30 points.
        EXPECT_EQ(draw.mode, (GLenum)GL_LINE_STRIP);
        // An ASSERT, because the loop below indexes the recorded vertices and the trail by this
        // count.
        ASSERT_EQ(draw.count, frame.strip_vertices);
        const RecordedAttribute* points = draw.attribute(0);
        const RecordedAttribute* weights = draw.attribute(1);
        ASSERT_TRUE(points && weights);
        ASSERT_EQ(points->vertices(), (size_t)frame.strip_vertices);
        ASSERT_EQ(weights->vertices(), (size_t)frame.strip_vertices);
        const Strand& strand = s.strands[i];
        // The trail is read after the whole frame has been drawn, so each ink sample of a frame is
        // held against the same points.
        const int n = (int)strand.points.size();
        size_t wrong = 0;
        for (int k = 0; k < frame.strip_vertices; ++k) {
            const bool head = k == frame.strip_vertices - 1;
            const Vec2 p = head ? Vec2{strand.x, strand.y} : strand.points[3 * k];
            // With n = 900, k = 290 (point 870) gives sqrt(0) and weight 1, and k = 291 gives 1 +
            // 0.75 sqrt(0.1) = 1.237. The fmax keeps older points from taking the root of a
            // negative number. The head drops back to 1.
            const float weight = head ? 1.0f : 1 + 0.75f * std::sqrt(std::fmax((30.0f - n + 3 * k) / 30, 0.0f));
            const float* v = points->vertex(k);
            const float* wt = weights->vertex(k);
            // Positions are compared exactly, since they should be the stored ones; the weights
            // are computed, so they get a tolerance. Counting the mismatches gives one failure per
            // strand, not one per vertex.
            wrong += v[0] != p.x || v[1] != p.y || v[2] != 0 || std::fabs(wt[0] - weight) > 1e-6f || wt[1] != 1;
        }
        EXPECT_EQ(wrong, 0u);
    }
    // The last point before the head of a 900-point trail: 1 + 0.75 sqrt(27 / 30).
    if (frame.strip_vertices == 301) {
        // The weights above are checked with a formula; this holds one of them against a number
        // worked out apart from it.
        EXPECT_NEAR(rec.draws()[strands[0]].attribute(1)->vertex(299)[0], 1.7115125f, 1e-6f);
    }
}

// The flight: the terrain's 127 strips, the strip on the valley floor, the
// 100 tetrahedra, then (after 14 s) the clouds, from
// M = Rz(roll2) Rx(pitch2) Rx(pitch1) T(0, -d, -H).
void expect_flight(const GlRecorder& rec, const FrameSample& sample, std::pair<size_t, size_t> span, float jx,
                   float jy)
{
    TriangleScene& s = scene();
    const int w = gl_window_width(), h = gl_window_height();
    const std::vector<size_t> solids = rec.draws_of(s.forrest3_shader, span.first, span.second);
    const std::vector<size_t> clouds = rec.draws_of(s.cloud2_render_shader, span.first, span.second);
    // Terrain, strip and tetrahedra share one shader, so they can be told apart only by their
    // place in the draw order: 0 to 126, 127, and 128 to 227.
    ASSERT_EQ(solids.size(), 127u + 1 + 100);
    ASSERT_EQ(clouds.size(), sample.c > 14 ? 1u : 0u);

    // The rightmost factor acts first: the world is moved to the camera, then pitched twice, then
    // rolled.
    const Mat4 m = Mat4::rotation_z(sample.roll2) * Mat4::rotation_x(sample.pitch2) * Mat4::rotation_x(sample.pitch1) *
                   Mat4::translation(0, -sample.d, -sample.H);
    // A column-major frustum with near distance n = 0.72654245, left and right at jx - 1 and jx +
    // 1, bottom and top at jy - aspect and jy + aspect. The width of 2 makes element 0 equal n and
    // element 8 equal jx; the height of 2 aspect gives the divisions by aspect. Elements 10 and 14
    // fit a far distance of 4096.
    Mat4 projection = {{0}};
    projection[0] = 0.72654245f;
    projection[5] = 0.72654245f / aspect;
    projection[8] = jx;
    projection[9] = jy / aspect;
    projection[10] = -1.0003549f;
    projection[11] = -1;
    projection[14] = -1.4533428f;

    for (size_t n = 0; n < solids.size(); ++n) {
        const size_t d = solids[n];
        const RecordedDraw& draw = rec.draws()[d];
        SCOPED_TRACE("draw " + std::to_string(n));
        expect_pass_state(rec, d, {s.framebuffers[6], 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on});
        EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), s.noise2d_tex);
        EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), sample.c);
        EXPECT_EQ(rec.uniform_values(d, "jitter"), std::vector<float>({jx, jy}));
        EXPECT_EQ(rec.uniform1(d, "fog"), 1.0f);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "projection")), projection, 2e-6f), "")
            << "projection";
        // The terrain and the strip are drawn with the view as it is; the tetrahedra replace this
        // below.
        Mat4 modelview = m;
        std::vector<float> colour = {0, 0, 0};
        if (n < 127) {
            // Terrain strip r: 256 indices from byte 512 r over vertices 128 r to 128 r + 255.
            EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLE_STRIP);
            EXPECT_EQ(draw.count, 256);
            EXPECT_EQ(draw.start, 128 * n);
            EXPECT_EQ(draw.end, 128 * n + 255);
            // An offset into the bound index buffer, passed as a pointer. 256 indices in 512 bytes
            // are 16-bit ones, which suffice: the last strip ends at vertex 128 x 126 + 255 =
            // 16383.
            EXPECT_EQ(draw.indices, (const void*)(512 * n));
            ASSERT_NE(draw.attribute(0), nullptr);
            EXPECT_EQ(draw.attribute(0)->buffer, s.mountain_vbo);
        } else {
            EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
            // Checked for the strip and the tetrahedra, not for the terrain.
            EXPECT_NEAR(rec.uniform1(d, "flash"), sample.flash, 2e-6f);
            colour = {1, 1, 1};
            if (n > 127) {
                // Tetrahedron k of the row at x: every 5 from y = 3, the left row first.
                const int k = (int)(n - 128) / 2;
                const float x = (n - 128) % 2 ? 3.0f : -3.0f;
                // Draws 128 and 129 are the pair at y = 3, left then right; draw 227 has k = 49
                // and stands on the right at y = 248.
                modelview = m * Mat4::translation(x, 3 + 5.0f * (float)k, 0) * Mat4::scale(0.5f, 0.5f, 0.5f);
                colour = {4, 4, 4};
                EXPECT_EQ(draw.count, 12);
            }
        }
        EXPECT_EQ(rec.uniform_values(d, "colour"), colour);
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), modelview, 2e-4f), "")
            << "modelview";
    }

    if (clouds.empty())
        return;
    // The clouds over the sample, alpha-blended, on the flight's own clock s.
    const size_t c = clouds[0];
    const GlDrawState& state = rec.draws()[c].state;
    expect_pass_state(rec, c,
                      {s.framebuffers[6], 1, w, h, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_NONE, false, Toggle::off});
    EXPECT_EQ(state.texture(2, GL_TEXTURE_2D), s.noise2d_tex);
    EXPECT_EQ(state.texture(1, GL_TEXTURE_3D), s.noise3d_tex);
    EXPECT_EQ(state.texture(0, GL_TEXTURE_3D), s.cloud_volume_tex);
    // The solids read c and the clouds s, so at 14.5 s the two "time" uniforms are 14.5 and 1.5.
    EXPECT_NEAR(rec.uniform1(c, "time"), sample.s, 2e-6f);
    EXPECT_FLOAT_EQ(rec.uniform1(c, "znear"), 0.7265425f);
    const std::vector<float> frustum = rec.uniform_values(c, "frustum");
    ASSERT_EQ(frustum.size(), 4u);
    // The same four edges the projection above is built from, so the rays of the cloud pass line
    // up with the solids.
    EXPECT_FLOAT_EQ(frustum[0], jx - 1);
    EXPECT_FLOAT_EQ(frustum[1], jx + 1);
    EXPECT_NEAR(frustum[2], jy - aspect, 1e-7f);
    EXPECT_NEAR(frustum[3], jy + aspect, 1e-7f);
    // GL may drop a uniform that a linked program does not need, so this one is checked only where
    // it is in use.
    if (uses_uniform(rec, c, "modelview")) {
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(c, "modelview")), m, 2e-4f), "")
            << "clouds' modelview";
    }
    const Mat4 inverse_view = recorded_matrix(rec.uniform_values(c, "modelview_inv"));
    // The product is compared with the identity, which ties the inverse to the view the solids
    // were drawn with.
    EXPECT_EQ(matrix_differences(inverse_view * m, Mat4::identity(), 1e-4f), "") << "clouds' inverse";
}

} // namespace

TEST(TriangleFrame, EachSampleDrawsInkOrFlightWithItsStateUniformsAndClocks)
{
    ASSERT_NE(triangle_scene, nullptr);
    LoadedScenes loaded(timeline_scenes_named({"TriangleScene"}));
    SceneRunner& runner = *loaded.runner(triangle_scene);
    runner.start();
    TriangleScene& s = scene();
    const ChainShaders& chain = s.chain_shaders;
    const int w = gl_window_width(), h = gl_window_height();

    GlRecorder rec;
    rec.name(s.forrest3_shader, "solids");
    rec.name(s.lines_ink_shader, "ink");
    rec.name(s.cloud2_gen_shader, "cloud generation");
    rec.name(s.cloud2_render_shader, "clouds");
    name_chain_programs(rec, s, chain);

    for (const TriangleFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        // The expected jitter below starts again from scene_rng_state for each frame, so the
        // scene's own draws have to start over here too.
        reset_triangle_file_state();
        // Taken before the frame, because generating the clouds changes which texture
        // cloud_volume_tex names.
        const GLuint volume_before = s.cloud_volume_tex;
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // The clouds made again (after 13 s), the samples, bloom, composite.
        std::vector<std::string> order = chain_order(0, {}, frame.samples, [&](int i) {
            const float c = (float)frame.time + (float)i / 35 / (float)frame.samples;
            std::vector<std::string> layers = {"solids"};
            // Between 13 and 14 a sample draws solids alone. Both limits are strict: c = 13 is
            // already flight, and c = 14 has no clouds yet.
            if (c < 13)
                layers.push_back("ink");
            else if (c > 14)
                layers.push_back("clouds");
            return layers;
        });
        // The volume is made once per frame, ahead of the samples that draw from it.
        if (frame.clouds_generated)
            order.insert(order.begin(), "cloud generation");
        // Consecutive draws under one name count as one run, so the 64 cloud layers or the 17
        // strands appear as a single entry.
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        // 64 layers, each from the volume as it stood, red only, into the other volume.
        const std::vector<size_t> layers = rec.draws_of(s.cloud2_gen_shader);
        ASSERT_EQ(layers.size(), frame.clouds_generated ? 64u : 0u);
        for (size_t i = 0; i < layers.size(); ++i) {
            const size_t d = layers[i];
            const GlDrawState& state = rec.draws()[d].state;
            expect_pass_state(rec, d, {s.cloud_framebuffer, 1, 64, 64, GL_NONE, GL_NONE, GL_NONE, false, Toggle::either,
                                       Channels::red});
            EXPECT_EQ(state.texture(0, GL_TEXTURE_3D), volume_before);
            // A sampler object overrides the texture's own filtering, so the old volume is read
            // without blending neighbouring texels.
            EXPECT_EQ(state.samplers[0], s.nearest_sampler);
            EXPECT_EQ(state.texture(1, GL_TEXTURE_3D), s.noise3d_tex);
            const RecordedUniform* layer = rec.uniform(d, "layer");
            ASSERT_NE(layer, nullptr);
            EXPECT_TRUE(layer->integer);
            EXPECT_EQ(layer->value, std::vector<float>({(float)i}));
            // The factor is 1 / 64, a power of two, so the product is exact and can be compared
            // with ==. Layer 63 gives 0.984375.
            EXPECT_EQ(rec.uniform1(d, "layerf"), i * 0.015625f);
        }
        if (frame.clouds_generated) {
            EXPECT_NE(s.cloud_volume_tex, volume_before);
        } else {
            EXPECT_EQ(s.cloud_volume_tex, volume_before);
        }

        // Each sample ends with its accumulation draw, so the spans cut the frame into samples and
        // the last draw of a span is the accumulation.
        const std::vector<std::pair<size_t, size_t>> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), (size_t)frame.samples);
        Rng jitter = scene_rng_state.make();
        for (int i = 0; i < frame.samples; ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            // Two draws for each sample, r1 before r2, taken even when the sample has no row in
            // the table; skipping them would shift the jitter of the samples after it.
            const float r1 = jitter.unit(), r2 = jitter.unit();
            // Up to 3 / 320 across, which is 1.5 pixels of a view 2 units wide. The "jitter"
            // uniform is compared exactly, so the order of the arithmetic matters.
            const float jx = 3 * r1 / 320, jy = 3 * r2 * aspect / 180;
            const size_t accumulation = spans[i].second - 1;
            // The samples are added together with GL_ONE, GL_ONE, and the scale of 1 / samples
            // turns the sum into their mean.
            expect_pass_state(rec, accumulation,
                              {s.framebuffers[0], 1, w, h, GL_ONE, GL_ONE, GL_NONE, false, Toggle::either});
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), 1.0f / frame.samples);
            if (uses_uniform(rec, accumulation, "subtime")) {
                EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "subtime"), (float)i / frame.samples);
            }
            if (uses_uniform(rec, accumulation, "time")) {
                EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "time"),
                                (float)frame.time + (float)i / 35 / (float)frame.samples);
            }
            EXPECT_EQ(rec.draws()[accumulation].state.texture(1, GL_TEXTURE_2D), s.noise2d_tex);
            EXPECT_EQ(rec.draws()[accumulation].state.texture(0, GL_TEXTURE_2D), s.render_textures[6]);
            for (const FrameSample& sample : samples) {
                if (sample.frame != frame.time || sample.i != i)
                    continue;
                if (sample.flight)
                    expect_flight(rec, sample, spans[i], jx, jy);
                else
                    expect_ink(rec, frame, sample, spans[i], jx, jy);
            }
        }

        // The white on the frame's clock: clamp(time - 33, 0, 1)^2.
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        // At 33.5 s the white is 0.5 squared, 0.25; the three earlier frames clamp to zero.
        expect_composite(rec, composite[0], frame.frame_num, "addcolour2", frame.white);
        EXPECT_EQ(rec.draws()[composite[0]].state.texture(3, GL_TEXTURE_2D), s.render_textures[13]);
    }
}
