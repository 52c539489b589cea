// The room scene's frames as GL receives them, recorded: the two samples of
// each frame with their passes in order and the state each draws with; the
// camera of the last music event passed, the flashes on the frame's time,
// the text objects on the swaying camera, the logo and the accumulation's
// uniforms on the sample's time; the composite's white. Held against
// figures worked out by hand.
#include "RoomScene.h"
#include "Rng.h"
#include "gl_context.h"
#include "gl_recorder.h"
#include "logo_text_draws.h"
#include "pass_state.h"
#include "recorded_frame.h"
#include "scene_runner.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

const float none = NAN;
constexpr double pi = 3.14159265358979323846;

// One frame: its clock, the composite's white, and the flashes, which
// follow the frame's time (the same for both samples): each slot's factor
// from the beats around it, and the fade at the end.
struct RoomFrame {
    double time;
    int frame_num;
    float addcolour; // (1 - time)^2 over the first second
    float slot[3];   // 1 while the slot's beat is ahead, fading within 1/3 s after it
    float fade;
};

const RoomFrame frames[] = {
    // 0.1818 s past beat 0, beat 1 ahead, no beat for slot 2 yet
    {0.5, 50, 0.25f, {0.0060105f, 1, 0}, 1},
    // beats 40 and 41 (11.2727, 11.4545 s) past, 42 ahead; straddles e2
    {11.59, 1159, 0, {1, 0.0067406f, 0.6388119f}, 1},
    // beats 82 and 83 past, 84 ahead; straddles e4
    {23.22, 2322, 0, {1, 0.0129687f, 0.6662289f}, 1},
    // beats 107, 108 past, 109 ahead; the invitation
    {30.5, 3050, 0, {0.6348610f, 1, 0.0060105f}, 1},
    // the logo flying in, the name fading in; the flashes at 0.1 (1 - smoothstep(0.725))
    {35.9, 3590, 0, {0, 0.1128700f, 1}, 0.0185281f},
    // the logo in place; the flashes at 0.1 (1 - smoothstep(0.9))
    {36.6, 3660, 0, {0, 0.9284365f, 1}, 0.0028000f},
};

// The camera motion of the table row the sample is in.
enum class Motion {
    turning,  // M0 R_x(0.25 u) R_y(0.2 u)
    drifting, // M0 T(0, 0, 0.75 - 0.05 u) R_z(0.05 u)
    swinging, // R_z(90 degrees) R_x(b) M0 T(0, 0, 0.2), b = (1 - u / (u + 0.5)) pi / 2
};

struct RoomSample {
    double frame;
    int i;
    float t;          // the frame's time + i / 70
    float brightness; // sqrt(clamp(2 m)), m the distance to the nearest event
    int kal;
    int event_index;  // events before t: the flash colours' row
    Motion motion;
    int since;        // u = t - e_since (0: u = t)
    float invite_s, invite_turn; // the invitation's travel and turn (from 30 s)
    float name_colour;           // 0.75 smoothstep(t - 35.5) (from 35.5 s)
    float logo_time;             // 4 (t - 31.5) (from 31.5 s)
};

const RoomSample samples[] = {
    // frame  i  t            bright.   kal ev motion           since invite s, turn      name        logo
    {0.5, 0, 0.5f, 1, 0, 0, Motion::turning, 0, none, none, none, none},
    {0.5, 1, 0.514285743f, 1, 0, 0, Motion::turning, 0, none, none, none, none},
    {11.59, 0, 11.5900002f, 0.1183213f, 0, 1, Motion::drifting, 1, none, none, none, none},
    {11.59, 1, 11.6042862f, 0.1207151f, 1, 2, Motion::drifting, 2, none, none, none, none},
    {23.22, 0, 23.2199993f, 0.1548891f, 2, 3, Motion::drifting, 3, none, none, none, none},
    {23.22, 1, 23.2342854f, 0.0676864f, 3, 4, Motion::turning, 4, none, none, none, none},
    {30.5, 0, 30.5f, 1, 0, 5, Motion::swinging, 5, 0.0429688f, 0.9273092f, none, none},
    {30.5, 1, 30.514286f, 1, 0, 5, Motion::swinging, 5, 0.0453412f, 0.9233676f, none, none},
    {35.9, 0, 35.9000015f, 1, 0, 5, Motion::swinging, 5, 1, 0, 0.2640016f, 17.6000061f},
    {35.9, 1, 35.9142876f, 1, 0, 5, Motion::swinging, 5, 1, 0, 0.2795181f, 17.6571503f},
    {36.6, 0, 36.5999985f, 1, 0, 5, Motion::swinging, 5, 1, 0, 0.75f, 20.3999939f},
    {36.6, 1, 36.6142845f, 1, 0, 5, Motion::swinging, 5, 1, 0, 0.75f, 20.4571381f},
};

// The flash colours by event index (rows) and slot.
const Vec3 warm = {2.9f, 2.9f, 2.32f}, blue = {1.45f, 1.74f, 2.9f}, orange = {2.9f, 2.32f, 1.45f},
           deep_blue = {0.87f, 1.16f, 2.32f};
const Vec3 flash_colours[6][3] = {
    {warm, warm, warm}, {warm, warm, warm}, {blue, warm, orange},
    {orange, blue, warm}, {warm, warm, deep_blue}, {warm, warm, warm},
};

// The music events, in seconds of music.
const float events[room_num_events] = {202.0665f, 207.884f, 213.7015f, 219.519f, 225.3365f};

// The room's passes into the sample target, culling back faces; the volume
// is marched on the proxy's far faces (clockwise in front). The text objects
// draw in the state the passes before them leave: the room's until the logo
// comes (31.5 s), the logo's from then on.
std::vector<NamedPassState> room_layers(GLuint target, bool logo)
{
    const int w = gl_window_width(), h = gl_window_height();
    const PassState solid = {target, 1, w, h, GL_NONE, GL_NONE, GL_LEQUAL, true, Toggle::on};
    const PassState over = {target, 1, w, h, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_NONE, false, Toggle::on};
    PassState volume = solid;
    volume.front_face = GL_CW;
    if (logo)
        return {{"volume", volume}, {"room", solid}, {"logo", over}, {"text", over}};
    return {{"volume", volume}, {"room", solid}, {"text", solid}};
}

// The swaying camera M0 at t: a shake dying as 1/t and a fine tremor.
Mat4 sway(double t)
{
    const double a1 = 0.3 * std::cos(3 * t) / t * 0.03;
    const double a2 = 0.01 * std::cos(15 * t) / 128;
    const double a3 = 0.01 * std::sin(17 * t) / 128 + 0.3 * std::cos(7 * t) / t * 0.06;
    return Mat4::precise_rotation_z(a1) * Mat4::precise_rotation_y(a2) * Mat4::precise_rotation_x(a3) *
           Mat4::translation(0, 0, -1);
}

Mat4 camera(const RoomSample& sample, const Mat4& m0, float start_time)
{
    const double u = sample.since ? sample.t - (double)(events[sample.since - 1] - start_time) : sample.t;
    switch (sample.motion) {
    case Motion::turning:
        return m0 * Mat4::precise_rotation_x(0.25 * u) * Mat4::precise_rotation_y(0.2 * u);
    case Motion::drifting:
        return m0 * Mat4::translation(0, 0, (float)(0.75 - 0.05 * u)) * Mat4::precise_rotation_z(0.05 * u);
    case Motion::swinging:
        break;
    }
    const double b = (1 - u / (u + 0.5)) * pi / 2;
    return Mat4::precise_rotation_z(pi / 2) * Mat4::precise_rotation_x(b) * m0 * Mat4::translation(0, 0, 0.2f);
}

std::vector<float> values(Vec3 v) { return {v.x, v.y, v.z}; }

void expect_near3(const std::vector<float>& actual, Vec3 expected, const char* what)
{
    ASSERT_EQ(actual.size(), 3u) << what;
    const float e[3] = {expected.x, expected.y, expected.z};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], e[k], 1e-5f * std::fabs(e[k]) + 1e-7f) << what << " " << k;
}

// The volume pass and the room's materials, on the event camera M; the
// flash of slot k is its colour in the sample's row times the frame's slot
// factor and fade, and a material mixes the slots by its diffuse colour.
void expect_room(const GlRecorder& rec, const RoomScene& s, const RoomFrame& frame, const RoomSample& sample,
                 Span span, const Mat4& m)
{
    Vec3 flash[3];
    for (int k = 0; k < 3; ++k)
        flash[k] = flash_colours[sample.event_index][k] * (frame.fade * frame.slot[k]);

    const std::vector<size_t> volume = rec.draws_of(s.room_shader, span.first, span.second);
    ASSERT_EQ(volume.size(), 1u);
    const size_t v = volume[0];
    const Mat4 modelview = recorded_matrix(rec.uniform_values(v, "modelview"));
    EXPECT_EQ(matrix_differences(modelview, m, 2e-6f), "");
    // inv_object undoes the camera and the room's offset (0, 0, -0.25).
    const Mat4 undone =
        recorded_matrix(rec.uniform_values(v, "inv_object")) * modelview * Mat4::translation(0, 0, -0.25f);
    EXPECT_EQ(matrix_differences(undone, Mat4::identity(), 1e-5f), "");
    EXPECT_EQ(rec.uniform_values(v, "box_min"), values(s.volume_box_min));
    EXPECT_EQ(rec.uniform_values(v, "box_max"), values(s.volume_box_max));
    expect_near3(rec.uniform_values(v, "material_colours"), flash[0], "slot 0");
    expect_near3(rec.uniform_values(v, "material_colours[1]"), flash[1], "slot 1");
    expect_near3(rec.uniform_values(v, "material_colours[2]"), flash[2], "slot 2");
    const RecordedDraw& proxy = rec.draws()[v];
    EXPECT_STREQ(proxy.call, "glDrawRangeElements");
    EXPECT_EQ(proxy.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(proxy.count, 60);
    EXPECT_EQ(proxy.end, 11u);
    EXPECT_EQ(proxy.index_type, (GLenum)GL_UNSIGNED_INT);
    ASSERT_NE(proxy.attribute(0), nullptr);
    ASSERT_NE(proxy.attribute(2), nullptr);
    EXPECT_EQ(proxy.attribute(0)->buffer, s.proxy_mesh.vbo);
    EXPECT_EQ((size_t)proxy.attribute(2)->pointer, 12u * 12);
    EXPECT_EQ(proxy.state.texture(0, GL_TEXTURE_3D), s.volume_tex);
    EXPECT_EQ(proxy.state.texture(1, GL_TEXTURE_3D), s.noise3d_tex);

    const std::vector<size_t> room = rec.draws_of(s.room_object_shader, span.first, span.second);
    ASSERT_EQ(room.size(), (size_t)s.num_materials);
    const Mat4 object = m * Mat4::translation(0, 0, -0.25f) * Mat4::scale(0.333f, 0.333f, 0.333f);
    for (size_t j = 0; j < room.size(); ++j) {
        SCOPED_TRACE(j);
        const size_t d = room[j];
        const RecordedDraw& draw = rec.draws()[d];
        const Vec3 kd = s.material_colours[j];
        expect_near3(rec.uniform_values(d, "material_colour"), flash[0] * kd.x + flash[1] * kd.y + flash[2] * kd.z,
                     "material colour");
        EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), object, 2e-6f), "");
        EXPECT_STREQ(draw.call, "glDrawRangeElements");
        EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
        EXPECT_EQ(draw.end, (GLuint)s.num_submesh_vertices - 1);
        EXPECT_EQ(draw.count, s.material_starts[j + 1] - s.material_starts[j]);
        EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_SHORT);
        EXPECT_EQ(draw.indices, (const void*)(s.submesh_indices + s.material_starts[j]));
        ASSERT_NE(draw.attribute(0), nullptr);
        ASSERT_NE(draw.attribute(3), nullptr);
        EXPECT_EQ(draw.attribute(0)->pointer, (const void*)s.submesh_vertices);
        EXPECT_EQ(draw.attribute(3)->pointer, (const void*)s.submesh_normals);
        EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_3D), s.noise3d_tex);
    }
}

// The logo from 31.5 s: the cells' fans from client memory; from 36.5 s
// (u = 20) every vertex sits where its texture coordinate says on the
// rectangle 2 x 1.6566665 h / w wide and 0.7 high.
void expect_logo(const GlRecorder& rec, const RoomScene& s, const RoomSample& sample, Span span)
{
    const std::vector<size_t> draws = rec.draws_of(s.room_logo_shader, span.first, span.second);
    if (std::isnan(sample.logo_time)) {
        EXPECT_TRUE(draws.empty());
        return;
    }
    ASSERT_EQ(draws.size(), 1u);
    // 32 centres and 16 points on each of the 172 edges; 8 triangles an edge.
    expect_logo_draw(rec, draws[0], s, sample.logo_time, 32 + 172 * 16, 172 * 8 * 3);
    const RecordedAttribute* positions = rec.draws()[draws[0]].attribute(0);
    const RecordedAttribute* coords = rec.draws()[draws[0]].attribute(1);
    ASSERT_TRUE(positions && coords && positions->vertices() == coords->vertices());
    if (sample.t < 36.5f)
        return;
    const float half_width = 1.6566665f * gl_window_height() / gl_window_width();
    size_t wrong = 0;
    for (GLuint i = 0; i < positions->vertices(); ++i) {
        const float* p = positions->vertex(i);
        const float* c = coords->vertex(i);
        wrong += std::fabs(p[0] - (-half_width + 2 * half_width * c[0])) > 2e-6f ||
                 std::fabs(p[1] - (-0.35f + 0.7f * c[1])) > 2e-6f;
    }
    EXPECT_EQ(wrong, 0u);
}

// The text objects on the swaying camera M0, not on the event camera: the
// invitation from 30 s, travelling in over 4 s as it turns to face the
// camera; the name from 35.5 s, fading in over one second.
void expect_text(const GlRecorder& rec, const RoomScene& s, const RoomSample& sample, Span span, const Mat4& m0)
{
    const std::vector<size_t> draws = rec.draws_of(s.text_shader, span.first, span.second);
    struct Text {
        const char* key;
        float colour;
        Mat4 modelview;
    };
    std::vector<Text> texts;
    const Mat4 upright = Mat4::quarter_turn_x();
    if (!std::isnan(sample.invite_s)) {
        const float k = sample.invite_s;
        texts.push_back({"brannok_invites", 0.75f,
                         Mat4::translation(1 - 1.6f * k, -0.5f + 0.7f * k, 1.5f * (1 - k)) *
                             Mat4::rotation_y(sample.invite_turn) * m0 * Mat4::scale(0.05f, 0.05f, 0.05f) * upright});
    }
    if (!std::isnan(sample.name_colour))
        texts.push_back({"selvenhof.", sample.name_colour,
                         Mat4::translation(0, -0.33f, 0) * m0 * Mat4::scale(0.06f, 0.06f, 0.06f) * upright});
    ASSERT_EQ(draws.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].key);
        const size_t d = draws[i];
        expect_text_object_draw(rec, d, s, texts[i].key);
        expect_near3(rec.uniform_values(d, "colour"), {texts[i].colour, texts[i].colour, texts[i].colour}, "colour");
        const Mat4 modelview = recorded_matrix(rec.uniform_values(d, "modelview"));
        EXPECT_EQ(matrix_differences(modelview, texts[i].modelview, 2e-7f, 2e-5f), "");
    }
}

// The jittered projection from the sample's two draws of the scene's
// generator: 90 degrees across, shifted by r1 and r2 half pixels.
void expect_projection(const std::vector<float>& values, float r1, float r2)
{
    const float w = (float)gl_window_width(), h = (float)gl_window_height();
    Mat4 p = Mat4::diagonal(1, w / h, -1.0000076f, 0);
    p.m[8] = r1 / w;
    p.m[9] = r2 / h;
    p.m[11] = -1;
    p.m[14] = -0.0078125298f;
    EXPECT_EQ(matrix_differences(recorded_matrix(values), p, 2e-7f, 1e-6f), "");
}

} // namespace

TEST(RoomFrame, EachSampleDrawsItsPassesWithTheirStateUniformsAndClocks)
{
    ASSERT_NE(room_scene, nullptr);
    LoadedScenes loaded(timeline_scenes_named({"RoomScene"}));
    SceneRunner& runner = *loaded.runner(room_scene);
    runner.start();
    RoomScene& s = *static_cast<RoomScene*>(room_scene);
    const ChainShaders& chain = s.chain_shaders;

    GlRecorder rec;
    rec.name(s.room_shader, "volume");
    rec.name(s.room_object_shader, "room");
    rec.name(s.room_logo_shader, "logo");
    rec.name(s.text_shader, "text");
    name_chain_programs(rec, s, chain);

    const std::vector<NamedPassState> before_logo = room_layers(s.framebuffers[6], false);
    const std::vector<NamedPassState> with_logo = room_layers(s.framebuffers[6], true);

    // The samples' jitter: two draws each of the file's generator, in order.
    Rng jitter = scene_rng_state.make();

    for (const RoomFrame& frame : frames) {
        SCOPED_TRACE(frame.time);
        record_frame(rec, runner, frame.time);
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

        // Two samples (the volume, the room's materials, the logo, the text
        // objects, the accumulation), then bloom and composite.
        std::vector<const RoomSample*> pair;
        for (const RoomSample& sample : samples)
            if (sample.frame == frame.time)
                pair.push_back(&sample);
        ASSERT_EQ(pair.size(), 2u);
        const std::vector<std::string> order = chain_order(0, {}, 2, [&](int i) {
            std::vector<std::string> passes = {"volume", "room"};
            if (!std::isnan(pair[i]->logo_time))
                passes.push_back("logo");
            if (!std::isnan(pair[i]->invite_s))
                passes.push_back("text");
            return passes;
        });
        EXPECT_EQ(rec.run_names(0, rec.draws().size()), order);

        const std::vector<Span> spans = rec.spans_ending_with(chain.mb_accum_shader);
        ASSERT_EQ(spans.size(), 2u);
        for (const RoomSample* sample : pair) {
            SCOPED_TRACE(sample->t);
            const Span span = spans[sample->i];
            EXPECT_EQ(span_state_differences(rec, span, frame.time > 31.5 ? with_logo : before_logo), "");

            // The accumulation into framebuffers[0], additive, half each.
            const size_t accumulation = span.second - 1;
            const RecordedDraw& accumulate = rec.draws()[accumulation];
            EXPECT_EQ(accumulate.state.draw_framebuffer, s.framebuffers[0]);
            EXPECT_TRUE(accumulate.state.blend);
            EXPECT_EQ(accumulate.state.blend_src, (GLenum)GL_ONE);
            EXPECT_EQ(accumulate.state.blend_dst, (GLenum)GL_ONE);
            EXPECT_FALSE(accumulate.state.depth_test);
            EXPECT_EQ(accumulate.state.texture(0, GL_TEXTURE_2D), s.render_textures[6]);
            EXPECT_FLOAT_EQ(rec.uniform1(accumulation, "scale"), 0.5f);
            EXPECT_NEAR(rec.uniform1(accumulation, "ltime"), sample->t, 2e-6f);
            EXPECT_NEAR(rec.uniform1(accumulation, "brightness"), sample->brightness, 2e-6f);
            const RecordedUniform* kal = rec.uniform(accumulation, "kal");
            ASSERT_NE(kal, nullptr);
            EXPECT_TRUE(kal->integer);
            EXPECT_EQ(kal->value, std::vector<float>({(float)sample->kal}));

            // One projection for the room, its materials and the text.
            const float r1 = jitter.unit(), r2 = jitter.unit();
            const RecordedUniform* projection = rec.uniform(accumulation, s.room_shader.program, "projection");
            ASSERT_NE(projection, nullptr);
            expect_projection(projection->value, r1, r2);
            for (const Shader* other : {&s.room_object_shader, &s.text_shader}) {
                const RecordedUniform* p = rec.uniform(accumulation, other->program, "projection");
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->value, projection->value);
            }

            const Mat4 m0 = sway(sample->t);
            expect_room(rec, s, frame, *sample, span, camera(*sample, m0, s.start_time));
            expect_logo(rec, s, *sample, span);
            expect_text(rec, s, *sample, span, m0);
        }

        // The picture out of the white the scene before ends in.
        const std::vector<size_t> composite = rec.draws_of(chain.composite_shader);
        ASSERT_EQ(composite.size(), 1u);
        EXPECT_EQ(rec.uniform_values(composite[0], "addcolour"),
                  std::vector<float>({frame.addcolour, frame.addcolour, frame.addcolour}));
        expect_composite(rec, composite[0], frame.frame_num);
        EXPECT_EQ(rec.uniform_values(composite[0], "tint"), std::vector<float>({1, 1, 1, 1}));
    }
}
