// The standard render targets and the frame chain on a real context.
#include "FrameChain.h"
#include "RenderTargets.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The four floats are declared in r, g, b, a order with nothing between them, because the clear
// colour test copies them into settings as a run of four starting at r.
struct Rgba {
    float r, g, b, a;
};

// Paints a rectangle of the currently bound draw framebuffer without a shader: the scissor box
// limits glClear, which the viewport would not do. The colour replaces what was there, with no
// blending. The scissor test is off again afterwards, but the clear colour stays at c, so a later
// clear that sets no colour of its own would use it.
void fill(int x, int y, int w, int h, Rgba c)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// A scene whose samples are painted with scissored clears.
class ChainTestScene : public Scene, public RenderTargets, public SampleSource {
public:
    // Selects the texture builder and the framebuffer builder together. Both dof layouts get
    // framebuffer 12 and the spare target; depth_dof also gets 3D noise and a depth texture on the
    // second colour attachment of framebuffer 6.
    enum class Layout { noise2d_basic, noise2d_dof, depth_dof };

    ChainShaders shaders;
    // Handed to the chain on every call, so a test can change a setting between two frames of the
    // same scene.
    ChainSettings settings;
    // Paints one sample: which layer, index of the sample within the layer.
    std::function<void(bool background, int index)> paint = [](bool, int) {};
    // Times and events pile up over successive frames until a test clears them.
    std::vector<float> sample_times;
    std::vector<std::string> events;
    // Samples clear to black, or to whatever clear colour the chain left.
    bool samples_clear_black = true;

    // noise3d_size counts for depth_dof alone; the other layouts ignore it, so a case may pass 0
    // there.
    ChainTestScene(uint32_t width, uint32_t height, Layout layout, int noise3d_size = 16)
    {
        // The size comes first because the builders are given nothing but the scene and its
        // targets, and take the texture sizes from it.
        window_width = width;
        window_height = height;
        if (layout == Layout::depth_dof)
            create_textures_noise3d_depth(*this, *this, noise3d_size);
        else
            create_textures_noise2d(*this, *this);
        // Framebuffers follow the textures, since they attach the names the texture builder has
        // just given storage.
        if (layout == Layout::noise2d_basic)
            create_framebuffers_basic(*this, *this);
        else if (layout == Layout::noise2d_dof)
            create_framebuffers_dof(*this, *this);
        else
            create_framebuffers_dof_depth(*this, *this);
        // The flag is true for the layouts that have the depth of field targets, so the shaders
        // loaded match the passes the layout can run.
        shaders.load(*this, layout != Layout::noise2d_basic);
    }
    // Tests build several scenes on one shared context, so each scene gives its GL objects back.
    // The renderbuffers are deleted here by hand, after the targets; GL ignores a zero name in the
    // list.
    ~ChainTestScene() override
    {
        release_targets();
        glDeleteRenderbuffers(16, renderbuffers);
    }

    // The tests drive the chain directly through one_layer and two_layer, so the ordinary scene
    // hooks have nothing to do.
    void load() override {}
    void start() override {}
    void render() override {}
    void update() override {}
    void unload() override {}

    // Called back by the chain for one sample at time t. It logs the call, sets up framebuffer 6
    // from scratch, clears it and lets paint draw. Nothing is assumed about the state the chain
    // left, apart from the clear colour when samples_clear_black is off.
    void draw_sample(float t) override
    {
        sample_times.push_back(t);
        events.push_back("draw " + std::to_string(index_in_layer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[6]);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        // A single draw buffer keeps the clear and the paint on attachment 0, even in the depth
        // layout, where attachment 1 holds the depth texture.
        glDrawBuffers(1, &buffer);
        glViewport(0, 0, window_width, window_height);
        // glClear obeys the depth mask, and the chain ends a frame with depth writes off. Without
        // this line the depth clear below would do nothing from the second frame on.
        glDepthMask(GL_TRUE);
        if (samples_clear_black)
            glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        paint(background, index_in_layer);
        // Counted after painting, so paint and the "draw" event see the same index, starting at 0.
        ++index_in_layer;
    }
    // The chain reports here after each sample is drawn. The i/n text lets a test check both the
    // sample number and the total the chain believes in.
    void sample_drawn(int i, int n) override
    {
        events.push_back("drawn " + std::to_string(i) + "/" + std::to_string(n));
    }
    // The two-layer chain announces each layer here before its samples. Resetting the index makes
    // both layers count from 0, which paint relies on to choose what it draws.
    void set_background_pass(bool b) override
    {
        background = b;
        index_in_layer = 0;
        events.push_back(b ? "background" : "foreground");
    }

    void one_layer()
    {
        // The one-layer chain announces no layer, as the event list in its test shows, so the
        // index has to be reset here. Otherwise a second frame of 7 samples would start at index 7
        // and swap the even and odd colours.
        index_in_layer = 0;
        render_one_layer(*this, *this, shaders, *this, settings);
    }
    void two_layer() { render_two_layer(*this, *this, shaders, *this, settings); }

private:
    bool background = false;
    int index_in_layer = 0;
};

// RGBA floats of a colour texture, bottom row first.
struct FloatImage {
    int width = 0, height = 0;
    std::vector<float> px;
    // Points at the four floats of a texel. In an image 320 wide, at(2, 1) is px[4 * 322], or
    // px[1288]. There is no bounds check: x and y must lie inside the image, and the pointer lasts
    // as long as px is unchanged.
    const float* at(int x, int y) const { return &px[4 * ((size_t)y * width + x)]; }
    float sum(int channel) const
    {
        // Summed in double, because a float total would lose small texels once it had grown large.
        // channel runs from 0 for red to 3 for alpha.
        double s = 0;
        for (size_t i = channel; i < px.size(); i += 4)
            s += px[i];
        return (float)s;
    }
};

// The size is asked of the texture itself, so the same helper reads full, half and quarter size
// targets.
FloatImage read_texture(GLuint texture)
{
    return {texture_level_param(texture, GL_TEXTURE_WIDTH), texture_level_param(texture, GL_TEXTURE_HEIGHT),
            read_texture_floats(texture, GL_RGBA, 4)};
}

std::vector<uint8_t> read_window()
{
    // The read binding is changed to the default framebuffer and left there; the draw binding is
    // not touched.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return read_pixels(0, 0, gl_window_width(), gl_window_height());
}

// The result points into the caller's vector, so that vector must outlive it.
const uint8_t* window_pixel(const std::vector<uint8_t>& rgba, int x, int y)
{
    return &rgba[4 * ((size_t)y * gl_window_width() + x)];
}

// The tolerance is absolute and the same for all four channels; where names the probe in a failure
// message.
void expect_colour(const float* px, Rgba want, float tolerance, const std::string& where)
{
    EXPECT_NEAR(px[0], want.r, tolerance) << where;
    EXPECT_NEAR(px[1], want.g, tolerance) << where;
    EXPECT_NEAR(px[2], want.b, tolerance) << where;
    EXPECT_NEAR(px[3], want.a, tolerance) << where;
}

GLint attachment_param(GLuint fbo, GLenum attachment, GLenum pname)
{
    GLint v = 0;
    glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, pname, &v);
    return v;
}

// Sized like the window, so a pixel of render_textures[0] and the window pixel at the same
// coordinates show the same place.
std::unique_ptr<ChainTestScene> window_scene(ChainTestScene::Layout layout)
{
    return std::make_unique<ChainTestScene>(gl_window_width(), gl_window_height(), layout);
}

int width() { return gl_window_width(); }
int height() { return gl_window_height(); }

} // namespace

TEST(RenderTargets, BuildersMakeTheStandardLayout)
{
    using Layout = ChainTestScene::Layout;
    struct Case {
        uint32_t w, h;
        Layout layout;
        int noise3d;
    };
    // The odd size shows that the divisions round down: 1279 x 719 gives quarter targets of 319 x
    // 179 and half targets of 639 x 359.
    const Case cases[] = {
        {1280, 720, Layout::noise2d_basic, 0}, {1280, 720, Layout::noise2d_dof, 0},
        {1279, 719, Layout::depth_dof, 16},    {(uint32_t)width(), (uint32_t)height(), Layout::depth_dof, 32},
    };
    const int standard[8] = {0, 2, 4, 5, 6, 9, 12, 13};
    // Paired by position with the indices above: textures 0, 2 and 6 are full size, 4, 5 and 9 a
    // quarter, 12 and 13 a half. The loop checks all eight in every layout, so 12 and 13 have
    // storage even where no framebuffer 12 is built.
    const uint32_t divisors[8] = {1, 1, 4, 4, 1, 4, 2, 2};

    for (const Case& c : cases) {
        ChainTestScene s(c.w, c.h, c.layout, c.noise3d);
        const bool dof = c.layout != Layout::noise2d_basic, depth = c.layout == Layout::depth_dof;
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " layout " +
                                  std::to_string((int)c.layout);

        for (int i = 0; i < 8; ++i) {
            GLuint t = s.render_textures[standard[i]];
            EXPECT_EQ(texture_level_param(t, GL_TEXTURE_WIDTH), (GLint)(c.w / divisors[i])) << where << " tex " << i;
            EXPECT_EQ(texture_level_param(t, GL_TEXTURE_HEIGHT), (GLint)(c.h / divisors[i])) << where;
            EXPECT_EQ(texture_level_param(t, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F) << where;
            // Immutable storage means the size and format are fixed once given, so a target cannot
            // be resized in place.
            EXPECT_EQ(texture_param(t, GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE) << where;
            EXPECT_EQ(texture_param(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR) << where;
            EXPECT_EQ(texture_param(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER) << where;
        }
        // Figures written out by hand, so that a mistake in the divisor table cannot hide: 1280 x
        // 720 gives 320 x 180 and 640 x 360.
        if (c.w == 1280) {
            EXPECT_EQ(texture_level_param(s.render_textures[4], GL_TEXTURE_WIDTH), 320);
            EXPECT_EQ(texture_level_param(s.render_textures[4], GL_TEXTURE_HEIGHT), 180);
            EXPECT_EQ(texture_level_param(s.dof_tex0, GL_TEXTURE_WIDTH), 640);
            EXPECT_EQ(texture_level_param(s.dof_tex0, GL_TEXTURE_HEIGHT), 360);
        }

        // The named members are second names for entries of render_textures, not textures of their
        // own.
        EXPECT_EQ(s.noise2d_tex, s.render_textures[11]);
        EXPECT_EQ(s.dof_tex0, s.render_textures[12]);
        EXPECT_EQ(s.dof_tex1, s.render_textures[13]);
        EXPECT_EQ(texture_level_param(s.noise2d_tex, GL_TEXTURE_WIDTH), 128) << where;
        EXPECT_EQ(texture_level_param(s.noise2d_tex, GL_TEXTURE_HEIGHT), 128) << where;
        EXPECT_EQ(texture_level_param(s.noise2d_tex, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8) << where;
        // The noise repeats, so lookups outside 0 to 1 tile it, whereas the render targets clamp
        // to their border.
        EXPECT_EQ(texture_param(s.noise2d_tex, GL_TEXTURE_WRAP_T), GL_REPEAT) << where;
        EXPECT_EQ(texture_param(s.noise2d_tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR) << where;

        if (depth) {
            EXPECT_EQ(s.noise3d_tex, s.render_textures[7]);
            EXPECT_EQ(s.depth_tex, s.render_textures[8]);
            EXPECT_EQ(texture_level_param(s.noise3d_tex, GL_TEXTURE_DEPTH), c.noise3d) << where;
            EXPECT_EQ(texture_level_param(s.noise3d_tex, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8) << where;
            EXPECT_EQ(texture_param(s.noise3d_tex, GL_TEXTURE_WRAP_R), GL_REPEAT) << where;
            // This texture is a plain one-channel float colour target, read without filtering. The
            // depth test itself works on renderbuffer 1, checked below.
            EXPECT_EQ(texture_level_param(s.depth_tex, GL_TEXTURE_WIDTH), (GLint)c.w) << where;
            EXPECT_EQ(texture_level_param(s.depth_tex, GL_TEXTURE_INTERNAL_FORMAT), GL_R32F) << where;
            EXPECT_EQ(texture_param(s.depth_tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST) << where;
            EXPECT_EQ(texture_param(s.depth_tex, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << where;
        }

        GLint rb_format = 0, rb_width = 0;
        glGetNamedRenderbufferParameteriv(s.renderbuffers[1], GL_RENDERBUFFER_INTERNAL_FORMAT, &rb_format);
        glGetNamedRenderbufferParameteriv(s.renderbuffers[1], GL_RENDERBUFFER_WIDTH, &rb_width);
        EXPECT_EQ(rb_format, GL_DEPTH_COMPONENT24) << where;
        EXPECT_EQ(rb_width, (GLint)c.w) << where;

        // Framebuffer -> colour texture of attachment 0.
        std::vector<std::pair<int, int>> fbos = {{0, 0}, {3, 2}, {4, 4}, {5, 5}, {6, 6}, {9, 9}};
        // The pairs above are not all index to same index: framebuffer 3 draws into texture 2.
        // Framebuffer 12 joins the list only where the layout builds it.
        if (dof)
            fbos.push_back({12, 12});
        for (auto [fb, tex] : fbos) {
            GLuint fbo = s.framebuffers[fb];
            EXPECT_EQ(glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE)
                << where << " fb " << fb;
            EXPECT_EQ(attachment_param(fbo, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                      (GLint)s.render_textures[tex])
                << where << " fb " << fb;
        }
        EXPECT_EQ(attachment_param(s.framebuffers[6], GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  (GLint)s.renderbuffers[1]);
        // The type is asked before the name because an empty attachment point answers GL_NONE,
        // which is what the layouts without a depth texture must give.
        EXPECT_EQ(attachment_param(s.framebuffers[6], GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
                  depth ? GL_TEXTURE : GL_NONE)
            << where;
        if (depth) {
            EXPECT_EQ(attachment_param(s.framebuffers[6], GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                      (GLint)s.depth_tex);
        }
        // The dof framebuffer writes two textures at once, 12 and 13. The spare target has the
        // format and size of texture 0, which it must share because a two-layer frame can exchange
        // the two.
        if (dof) {
            EXPECT_EQ(s.dof_framebuffer, s.framebuffers[12]);
            EXPECT_EQ(attachment_param(s.dof_framebuffer, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                      (GLint)s.dof_tex1);
            EXPECT_EQ(texture_level_param(s.spare_texture, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
            EXPECT_EQ(texture_level_param(s.spare_texture, GL_TEXTURE_WIDTH), (GLint)c.w);
            EXPECT_EQ(glCheckNamedFramebufferStatus(s.spare_framebuffer, GL_DRAW_FRAMEBUFFER),
                      (GLenum)GL_FRAMEBUFFER_COMPLETE);
            EXPECT_EQ(attachment_param(s.spare_framebuffer, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                      (GLint)s.spare_texture);
        } else {
            // Named but never assembled.
            EXPECT_FALSE(glIsFramebuffer(s.framebuffers[12])) << where;
            EXPECT_EQ(s.spare_framebuffer, 0u) << where;
        }
        // Starts at -1 so that a query that writes nothing cannot pass for the default
        // framebuffer, 0.
        GLint draw_fbo = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
        EXPECT_EQ(draw_fbo, 0);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR) << where;
    }
}

// The expected bytes are built on the CPU from fresh generators and compared with what GL holds.
// Each build starts again from the same generator state, so the number of scenes built earlier
// does not matter.
TEST(RenderTargets, NoiseTexturesComeFromTheFixedGenerator)
{
    auto texture_bytes = [](GLuint tex, GLenum format, size_t size) {
        std::vector<unsigned char> bytes(size);
        // With alignment 1 the rows come back with no padding between them, whatever the texel
        // size and width, so the bytes line up with the CPU arrays. The default of 4 is put back
        // afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(tex, 0, format, GL_UNSIGNED_BYTE, (GLsizei)size, bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return bytes;
    };
    const size_t flat_size = 128 * 128 * 4, volume_size = 16 * 16 * 16 * 3;

    std::vector<unsigned char> expect_flat(flat_size), expect_volume(volume_size), expect_flat_after(flat_size);
    Rng flat_rng = noise_texture_rng_state.make();
    fill_noise2d_bytes(expect_flat.data(), flat_rng);
    // The order of the two fills matters: the depth layout draws its 12,288 volume bytes first and
    // takes the 2D noise from the same generator afterwards, so its 2D noise is a later stretch of
    // the sequence than a flat layout's.
    Rng depth_rng = noise_texture_rng_state.make();
    fill_noise3d_bytes(expect_volume.data(), 16, depth_rng);
    fill_noise2d_bytes(expect_flat_after.data(), depth_rng);

    auto flat_a = window_scene(ChainTestScene::Layout::noise2d_dof);
    auto flat_b = window_scene(ChainTestScene::Layout::noise2d_basic);
    auto deep_a = window_scene(ChainTestScene::Layout::depth_dof);
    auto deep_b = window_scene(ChainTestScene::Layout::depth_dof);

    // Every scene built with a builder gets the same textures.
    EXPECT_EQ(texture_bytes(flat_a->noise2d_tex, GL_RGBA, flat_size), expect_flat);
    EXPECT_EQ(texture_bytes(flat_b->noise2d_tex, GL_RGBA, flat_size), expect_flat);
    for (auto* s : {deep_a.get(), deep_b.get()}) {
        EXPECT_EQ(texture_bytes(s->noise3d_tex, GL_RGB, volume_size), expect_volume);
        EXPECT_EQ(texture_bytes(s->noise2d_tex, GL_RGBA, flat_size), expect_flat_after);
    }
    // If the two were equal, the checks above could not tell which fill came first.
    EXPECT_NE(expect_flat, expect_flat_after);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(FrameChain, OneLayerAveragesTheSamples)
{
    const Rgba a = {0.9f, 0.1f, 0.4f, 1.0f}, b = {0.1f, 0.5f, 0.0f, 0.5f};
    auto s = window_scene(ChainTestScene::Layout::noise2d_basic);
    s->time = 2.0f;
    // Even samples are a and odd ones b, so the average reveals how many of each were added and
    // with what weight.
    s->paint = [&](bool, int i) { fill(0, 0, width(), height(), i % 2 ? b : a); };

    // One sample gives a alone, two give equal shares, and seven give the uneven split of 4 to 3.
    for (int n : {1, 2, 7}) {
        s->settings.foreground_samples = n;
        s->sample_times.clear();
        s->events.clear();
        // Twice: the target is cleared, not added to.
        s->one_layer();
        s->one_layer();
        const std::string where = "n=" + std::to_string(n);

        // Two frames of n samples each, since the list was cleared before both.
        ASSERT_EQ(s->sample_times.size(), 2u * n) << where;
        std::vector<std::string> events;
        for (int j = 0; j < n; ++j) {
            // Samples divide 1/35 s evenly, starting at the scene time and stopping short of the
            // end: for n = 2 they fall at 2.0 and about 2.0143, not at 2.0286.
            EXPECT_FLOAT_EQ(s->sample_times[j], 2.0f + (1.0f / 35.0f) * j / n) << where;
            events.push_back("draw " + std::to_string(j));
            events.push_back("drawn " + std::to_string(j) + "/" + std::to_string(n));
        }
        const std::vector<std::string> one_frame = events;
        // The second frame must log exactly the same events, including indices starting again from
        // 0.
        events.insert(events.end(), one_frame.begin(), one_frame.end());
        EXPECT_EQ(s->events, events) << where;

        // For n = 7, na is 4 and nb is 3, so red should be (4 * 0.9 + 3 * 0.1) / 7, about 0.557.
        // Alpha is averaged as well: (4 * 1 + 3 * 0.5) / 7, about 0.786.
        const int na = (n + 1) / 2, nb = n / 2;
        const Rgba mean = {(na * a.r + nb * b.r) / n, (na * a.g + nb * b.g) / n, (na * a.b + nb * b.b) / n,
                           (na * a.a + nb * b.a) / n};
        FloatImage image = read_texture(s->render_textures[0]);
        for (auto [x, y] : {std::pair{0, 0}, {width() / 2, height() / 3}, {width() - 1, height() - 1}})
            expect_colour(image.at(x, y), mean, 4e-3f, where);
    }
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(FrameChain, ClearColourStartsEachLayerAndStaysForItsSamples)
{
    // Alpha is zero so that the fog covers nothing: a foreground of fog alone leaves the whole
    // background showing and adds itself on top.
    const Rgba fog = {0.01f, 0.02f, 0.05f, 0.0f};
    for (bool two : {false, true}) {
        auto s = window_scene(two ? ChainTestScene::Layout::noise2d_dof : ChainTestScene::Layout::noise2d_basic);
        // The samples now clear to whatever the chain set. paint stays empty in this test, which
        // matters because fill would change the clear colour.
        s->samples_clear_black = false;
        ChainSettings defaults;
        EXPECT_EQ(std::vector<float>(defaults.clear_colour, defaults.clear_colour + 4),
                  std::vector<float>({0, 0, 0, 0}));
        std::copy(&fog.r, &fog.r + 4, s->settings.clear_colour);
        if (two)
            s->two_layer();
        else
            s->one_layer();
        // The layer's target and each sample start from the fog: it counts
        // twice a layer, and the uncovered foreground adds to the background.
        const float k = two ? 4.0f : 2.0f;
        // Blue shows the count best: 0.05 should read 0.1 after one layer and 0.2 after two.
        FloatImage image = read_texture(s->render_textures[0]);
        const std::string where = two ? "two layers" : "one layer";
        for (auto [x, y] : {std::pair{0, 0}, {width() / 2, height() / 2}})
            expect_colour(image.at(x, y), {k * fog.r, k * fog.g, k * fog.b, 0}, 1e-3f, where);
    }
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(FrameChain, TwoLayerLaysTheSharpForegroundOverTheBlurredBackground)
{
    const Rgba sky = {0.1f, 0.2f, 0.3f, 1.0f}, spark = {3.0f, 3.0f, 3.0f, 1.0f}, box = {0.2f, 0.6f, 1.0f, 1.0f};
    const int dot_x = 60, dot_y = 90, dot = 4;
    const int box_x = 200, box_y = 70, box_size = 40;
    auto s = window_scene(ChainTestScene::Layout::depth_dof);
    std::vector<int> per_layer;
    // The foreground is drawn in samples 0, 2, 4 and 6, which gives its average a coverage of 4/7.
    // The background is a flat sky with one small, very bright square to show the blur.
    s->paint = [&](bool background, int i) {
        if (background) {
            fill(0, 0, width(), height(), sky);
            fill(dot_x, dot_y, dot, dot, spark);
        } else if (i % 2 == 0) {
            fill(box_x, box_y, box_size, box_size, box); // in 4 of the 7 samples
        }
    };

    // Names are noted before the frame because the chain exchanges the texture and its framebuffer
    // with the spare pair; comparing names afterwards is how the exchange is seen.
    GLuint first_tex = s->render_textures[0], spare_tex = s->spare_texture;
    GLuint first_fbo = s->framebuffers[0], spare_fbo = s->spare_framebuffer;
    s->two_layer();
    // One background sample logs a draw and a drawn event after its heading, which puts the
    // foreground heading at position 3. With seven foreground samples the total is 2 + 2 * 8 = 18.
    EXPECT_EQ(s->events.front(), "background");
    EXPECT_EQ(s->events[3], "foreground");
    EXPECT_EQ(s->events.size(), 2u + 2 * (1 + 7));
    // The combination took the place of render_textures[0].
    EXPECT_EQ(s->render_textures[0], spare_tex);
    EXPECT_EQ(s->spare_texture, first_tex);
    EXPECT_EQ(s->framebuffers[0], spare_fbo);
    EXPECT_EQ(s->spare_framebuffer, first_fbo);
    EXPECT_EQ(attachment_param(s->framebuffers[0], GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              (GLint)s->render_textures[0]);
    FloatImage first = read_texture(s->render_textures[0]);
    const std::vector<uint8_t> first_window = read_window();

    // Partly covered box: foreground premultiplied by 4/7 over the background.
    const float k = 4.0f / 7.0f;
    // The averaged foreground already carries its 4/7, so it is added as it is and the sky is
    // scaled by the remaining 3/7. Red comes to 0.2 * 4/7 + 0.1 * 3/7, about 0.157, and alpha
    // stays 1.
    const Rgba mixed = {box.r * k + sky.r * (1 - k), box.g * k + sky.g * (1 - k), box.b * k + sky.b * (1 - k),
                        k + (1 - k)};
    expect_colour(first.at(box_x + box_size / 2, box_y + box_size / 2), mixed, 5e-3f, "box");
    // Its edges stay sharp: the foreground is not blurred.
    expect_colour(first.at(box_x, box_y + box_size / 2), mixed, 5e-3f, "box edge inside");
    expect_colour(first.at(box_x - 1, box_y + box_size / 2), sky, 5e-3f, "box edge outside");
    expect_colour(first.at(box_x - 30, 20), sky, 5e-3f, "open sky");
    expect_colour(first.at(0, 0), sky, 5e-3f, "corner");

    // The background spark is spread into a disc; its light is kept.
    const float* centre = first.at(dot_x + dot / 2, dot_y + dot / 2);
    EXPECT_LT(centre[0], 0.5f * spark.r);
    // These probes sit two pixels outside the 4 x 4 square, at x = 58, x = 65 and y = 95, where
    // unblurred sky would read 0.1.
    EXPECT_GT(first.at(dot_x - 2, dot_y + 1)[0], sky.r + 0.05f);
    EXPECT_GT(first.at(dot_x + dot + 1, dot_y + 1)[0], sky.r + 0.05f);
    EXPECT_GT(first.at(dot_x + 1, dot_y + dot + 1)[0], sky.r + 0.05f);
    double light = 0;
    // Sums the red above the sky over a 40 x 40 area around the spark, well clear of the box. The
    // unblurred square would give 16 * 2.9 = 46.4, and the total may differ from that by 7.2.
    for (int y = dot_y - 20; y < dot_y + 20; ++y)
        for (int x = dot_x - 20; x < dot_x + 20; ++x)
            light += first.at(x, y)[0] - sky.r;
    EXPECT_NEAR(light, dot * dot * (spark.r - sky.r), 0.15 * dot * dot * spark.r);

    // The next frame draws its background into the other texture and ends the same.
    s->two_layer();
    // A second exchange brings the first names back, so the names alternate from frame to frame
    // and must be read again after each one.
    EXPECT_EQ(s->render_textures[0], first_tex);
    EXPECT_EQ(s->framebuffers[0], first_fbo);
    FloatImage second = read_texture(s->render_textures[0]);
    EXPECT_EQ(second.px, first.px);
    EXPECT_LT(image_difference(read_window(), first_window), 0.5);

    // A program keeps its uniforms after drawing, so the values last fed by the chain can be read
    // back. The horizontal circle is widened by width / height to stay round in pixels: 0.02
    // becomes about 0.0356 at 320 x 180.
    GLfloat coc[2] = {0, 0}, aspect = 0;
    glGetUniformfv(s->shaders.bokeh_shader.program,
                   glGetUniformLocation(s->shaders.bokeh_shader.program, "CoC"), coc);
    glGetUniformfv(s->shaders.bokeh2_shader.program,
                   glGetUniformLocation(s->shaders.bokeh2_shader.program, "aspect_ratio"), &aspect);
    EXPECT_FLOAT_EQ(coc[0], 0.02f * width() / height());
    EXPECT_FLOAT_EQ(coc[1], 0.02f);
    EXPECT_FLOAT_EQ(aspect, (float)height() / width());
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(FrameChain, BlurSpreadsADotEvenlyAndKeepsItsLight)
{
    auto s = window_scene(ChainTestScene::Layout::noise2d_basic);
    const int qw = width() / 4, qh = height() / 4;
    const int cx = qw / 2, cy = qh / 2;
    for (const float spread : {0.1f, 0.5f}) {
        // The kernel reaches spread * height / 4 texels each way, in x as in y.
        const float span = spread * qh;
        // Two probe distances, one well inside the kernel and one just past it. With a quarter
        // height of 45, a spread of 0.5 spans 22.5 texels, so near is 8 and far is 25; 0.1 spans
        // 4.5, giving 2 and 7.
        const int near = std::max(1, (int)std::lround(span / 3)), far = (int)std::ceil(span) + 2;
        const std::string where = "spread " + std::to_string(spread);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->framebuffers[4]);
        fill(0, 0, qw, qh, {0, 0, 0, 0});
        fill(cx, cy, 1, 1, {1, 1, 1, 1});
        // Light goes from texture 4 through framebuffer 5 into texture 5, and from there through
        // framebuffer 9 into texture 9, which is read below.
        blur_pass(*s, s->shaders.gaussblur_shader, s->framebuffers[5], s->framebuffers[9], spread, spread,
                  s->render_textures[4], s->render_textures[5]);
        FloatImage out = read_texture(s->render_textures[9]);
        FloatImage source = read_texture(s->render_textures[4]);

        EXPECT_FLOAT_EQ(source.sum(0), 1.0f) << where << ": the source is not written";
        EXPECT_LT(out.at(cx, cy)[0], 0.5f) << where;
        EXPECT_NEAR(out.sum(0), 1.0f, 0.05f) << where;
        const float right = out.at(cx + near, cy)[0], left = out.at(cx - near, cy)[0];
        const float up = out.at(cx, cy + near)[0], down = out.at(cx, cy - near)[0];
        // Checked first because the tolerances that follow are fractions of this value; with an
        // all-black result they would be zero and the comparisons would pass.
        EXPECT_GT(right, 1e-4f) << where;
        EXPECT_NEAR(left, right, 0.1f * right) << where;
        // As wide across as up and down in pixels.
        EXPECT_NEAR(up, right, 0.25f * right) << where;
        EXPECT_NEAR(down, up, 0.1f * up) << where;
        // Keeps the far probe inside the image, since at() does not check its range.
        if (cx + far < qw) {
            EXPECT_LT(out.at(cx + far, cy)[0], 1e-4f) << where;
        }
    }

    // Tinted: only the first pass is tinted.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->framebuffers[4]);
    // Blurring an even white leaves the centre white, so what is read there is the tint alone.
    // Applied in both passes it would show as 0.25, 0.0625 and 4 instead.
    fill(0, 0, qw, qh, {1, 1, 1, 1});
    blur_pass_tinted(*s, s->shaders.gaussblur_shader, 0.5f, 0.25f, 2.0f, 0.1f, 0.1f, s->framebuffers[5],
                     s->framebuffers[9], s->render_textures[4], s->render_textures[5]);
    expect_colour(read_texture(s->render_textures[9]).at(cx, cy), {0.5f, 0.25f, 2.0f, 1.0f}, 4e-3f, "tinted");
    GLfloat tint[4] = {0, 0, 0, 0};
    const GLuint program = s->shaders.gaussblur_shader.program;
    glGetUniformfv(program, glGetUniformLocation(program, "tint"), tint);
    // The tint is white again after the call, so a later untinted blur with the same program is
    // not coloured by it.
    EXPECT_EQ(std::vector<float>(tint, tint + 4), std::vector<float>({1, 1, 1, 1}));
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(FrameChain, CompositeAddsBloomAroundBrightLight)
{
    // A light a tenth of the window high, probed a fifth and a half of its size outside.
    const int size = height() / 10, x0 = width() / 2 - size / 2, y0 = height() / 2 - size / 2;
    // At a height of 180 the light is 18 pixels across, and the probes lie 3 and 9 pixels outside
    // its edge.
    const int close = size / 5, off = size / 2;
    auto s = window_scene(ChainTestScene::Layout::noise2d_dof);
    s->settings.foreground_samples = 2;
    s->paint = [&](bool, int) { fill(x0, y0, size, size, {4.0f, 3.0f, 2.0f, 1.0f}); };

    s->one_layer();
    std::vector<uint8_t> plain = read_window();
    FloatImage image = read_texture(s->render_textures[0]);
    EXPECT_GE(window_pixel(plain, x0 + size / 2, y0 + size / 2)[0], 250);
    // Black in the image, lit in the window.
    for (int d : {close, off}) {
        EXPECT_EQ(image.at(x0 - d, y0 + size / 2)[0], 0.0f);
        EXPECT_GT(window_pixel(plain, x0 - d, y0 + size / 2)[0], 12) << "d=" << d;
        EXPECT_GT(window_pixel(plain, x0 + size / 2, y0 + size - 1 + d)[0], 12) << "d=" << d;
    }
    // The glow must fade with distance, which an even brightening of the whole window would not
    // do.
    EXPECT_GT(window_pixel(plain, x0 - close, y0 + size / 2)[0], window_pixel(plain, x0 - off, y0 + size / 2)[0]);
    EXPECT_LE(window_pixel(plain, 2, 2)[0], 3);

    // The added colour reaches the window even where the image is black: 0.5 in red is about 128
    // of 255 in the corner, while green stays dark.
    s->settings.set_addcolour = true;
    s->settings.addcolour[0] = 0.5f;
    s->one_layer();
    std::vector<uint8_t> flashed = read_window();
    EXPECT_NEAR(window_pixel(flashed, 2, 2)[0], 128, 4);
    EXPECT_LE(window_pixel(flashed, 2, 2)[1], 3);

    // The chain leaves its state behind for the next pass to set.
    GLint draw_fbo = -1;
    GLboolean depth_writes = GL_TRUE;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(draw_fbo, 0);
    EXPECT_FALSE(depth_writes);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    // Writes the picture without the flash to the path in this environment variable, for looking
    // at by eye; when it is unset, no file is written.
    if (const char* path = std::getenv("CHAIN_TEST_PNG"))
        write_png(path, plain, width(), height());
}

TEST(FrameChain, TwoLayerCanAddTheForegroundsDepthOfFieldInstead)
{
    // The light has zero alpha, so the standard combination takes nothing away from the sky and
    // simply adds it. That makes the two forms comparable later in the test.
    const Rgba sky = {0.1f, 0.2f, 0.3f, 1.0f}, light = {0.6f, 0.3f, 0.9f, 0.0f};
    const int box_x = 120, box_y = 60, box_size = 48;
    auto s = window_scene(ChainTestScene::Layout::noise2d_dof);
    s->paint = [&](bool background, int) {
        if (background)
            fill(0, 0, width(), height(), sky);
        else
            fill(box_x, box_y, box_size, box_size, light);
    };
    const int cx = box_x + box_size / 2, cy = box_y + box_size / 2;

    // The standard combination first, for comparison.
    s->two_layer();
    const FloatImage laid = read_texture(s->render_textures[0]);

    const float coc = 0.04f, brightness = 0.15f;
    s->settings.foreground_dof = true;
    s->settings.foreground_coc = coc;
    s->settings.foreground_brightness = brightness;
    // Unlike the standard combination, this form adds into the existing target, so the names must
    // be the same after the frame as before it.
    const GLuint tex = s->render_textures[0], fbo = s->framebuffers[0], spare = s->spare_texture;
    s->two_layer();
    EXPECT_EQ(s->render_textures[0], tex);
    EXPECT_EQ(s->framebuffers[0], fbo);
    EXPECT_EQ(s->spare_texture, spare);
    const FloatImage added = read_texture(s->render_textures[0]);

    // Red should be 0.1 + 0.6 = 0.7 at the centre, far enough from the edges for the blur to leave
    // it whole. Alpha remains the sky's.
    const Rgba sum = {sky.r + light.r, sky.g + light.g, sky.b + light.b, sky.a};
    expect_colour(added.at(cx, cy), sum, 5e-3f, "box centre");
    expect_colour(added.at(box_x - 40, 10), sky, 5e-3f, "far from the box");
    // Soft edges: light spills out and the rim inside dims.
    EXPECT_GT(added.at(box_x - 2, cy)[0], sky.r + 0.05f);
    EXPECT_LT(added.at(box_x, cy)[0], sum.r - 0.05f);
    double spilled = 0;
    // The summed area reaches 20 pixels past the box on each side to catch the spill. The total
    // should be 48 * 48 * 0.6 = 1382.4, within 5 percent: blurring moves light but does not change
    // its amount.
    for (int y = box_y - 20; y < box_y + box_size + 20; ++y)
        for (int x = box_x - 20; x < box_x + box_size + 20; ++x)
            spilled += added.at(x, y)[0] - sky.r;
    EXPECT_NEAR(spilled, box_size * box_size * light.r, 0.05 * box_size * box_size * light.r);

    // A foreground of no coverage: at a tiny circle of confusion both forms agree.
    s->settings.foreground_coc = 0.001f;
    s->two_layer();
    const FloatImage sharp = read_texture(s->render_textures[0]);
    for (auto [x, y] : {std::pair{cx, cy}, {box_x + 3, box_y + 3}, {box_x - 10, cy}, {5, 5}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sharp.at(x, y)[c], laid.at(x, y)[c], 5e-3f) << x << "," << y;

    // The next frame starts again from the background: nothing piles up.
    s->settings.foreground_coc = coc;
    // The earlier circle is put back so this frame can be compared exactly with the first one;
    // light left over from the frames between would make the pixels differ.
    s->two_layer();
    EXPECT_EQ(read_texture(s->render_textures[0]).px, added.px);

    GLfloat got_coc[2] = {0, 0}, got_brightness = 0;
    const GLuint bokeh = s->shaders.bokeh_shader.program, bokeh2 = s->shaders.bokeh2_shader.program;
    glGetUniformfv(bokeh, glGetUniformLocation(bokeh, "CoC"), got_coc);
    glGetUniformfv(bokeh2, glGetUniformLocation(bokeh2, "brightness"), &got_brightness);
    EXPECT_FLOAT_EQ(got_coc[0], coc * width() / height());
    EXPECT_FLOAT_EQ(got_coc[1], coc);
    EXPECT_FLOAT_EQ(got_brightness, brightness);
    // The foreground is added with blending, which must not stay on for whatever draws next.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}
