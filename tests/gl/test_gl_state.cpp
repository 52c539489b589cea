// The GL state helpers every pass uses.
#include "GlState.h"
#include "Rng.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The value starts at -1, which none of the checks here expect, so a query that GL rejects, and
// which therefore writes nothing, fails the comparison. It has room for one value only; queries
// that return several, such as GL_VIEWPORT, need their own array.
GLint get_int(GLenum name)
{
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

} // namespace

TEST(GlState, BindTextureBindsOnTheUnitAndLeavesItActive)
{
    GLuint textures[2];
    glGenTextures(2, textures);
    bind_texture(3, GL_TEXTURE_2D, textures[0]);
    bind_texture(5, GL_TEXTURE_3D, textures[1]);
    // GL answers a texture binding query for the active unit. Unit 5 has to be active here for the
    // next two checks to read its 3D binding, and to show that the 2D texture bound on unit 3 did
    // not land on it.
    EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_3D), (GLint)textures[1]);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), (GLint)textures[0]);
    bind_texture(3, GL_TEXTURE_2D, 0);
    bind_texture(5, GL_TEXTURE_3D, 0);
    // Each call leaves its unit active, so this last one puts unit 0 back for the tests that
    // follow.
    bind_texture(0, GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(GlState, DrawBuffersAreTheFirstAttachments)
{
    // Draw buffers are state of the framebuffer object, so a temporary one keeps the default
    // framebuffer's setting as it was. It needs no attachments, because the mapping is only
    // queried and nothing is drawn.
    GLuint fbo;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // With a count of 2, for example, buffers 0 and 1 must name colour attachments 0 and 1, and
    // buffers 2 and 3 must read GL_NONE.
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        set_draw_buffers(count);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(get_int(GL_DRAW_BUFFER0 + i), i < count ? GL_COLOR_ATTACHMENT0 + i : GL_NONE);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(GlState, SamplePassSetsItsStateAndClears)
{
    GLuint fbo, texture, depth;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &texture);
    glGenRenderbuffers(1, &depth);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 8, 8);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // These settings all differ from what is expected after the call, so the checks can't pass on
    // leftover state. The depth mask also matters to the clear itself, since GL clears no depth
    // while depth writes are off.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glClearColor(0.5f, 0.25f, 1.0f, 1.0f);

    // One draw buffer and a 6 by 4 viewport, smaller than the 8 by 8 attachments, so the size
    // checked below can only come from the arguments.
    begin_sample_pass(1, 6, 4);
    EXPECT_EQ(get_int(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 6);
    EXPECT_EQ(viewport[3], 4);
    EXPECT_EQ(get_int(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(get_int(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(get_int(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
    // Up to here the framebuffer was bound for drawing only; reading pixels back takes them from
    // the read binding.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    const std::vector<uint8_t> pixels = read_pixels(0, 0, 2, 2);
    // Nothing was drawn, so the pixels hold the clear colour: 0.5 * 255 = 127.5 is stored as 128,
    // and 1.0 as 255.
    EXPECT_EQ(pixels[0], 128);
    EXPECT_EQ(pixels[2], 255);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glDeleteRenderbuffers(1, &depth);
    // Back to GL's default clear colour, which is context state and would carry over into later
    // tests.
    glClearColor(0, 0, 0, 0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(GlState, UnbindingLeavesNoVertexOrIndexBuffer)
{
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    unbind_vertex_buffers();
    // Checked before the buffers are deleted, because deleting a bound buffer resets its binding
    // to 0 by itself.
    EXPECT_EQ(get_int(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(get_int(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    glDeleteBuffers(2, buffers);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(GlState, SamplersSetTheirFilters)
{
    const struct {
        GLuint sampler;
        GLint min_filter, mag_filter;
    } cases[] = {
        // The linear sampler sets magnification only: minification keeps GL's default.
        {create_linear_sampler(), GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
        {create_nearest_sampler(), GL_NEAREST, GL_NEAREST},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.sampler, 0u);
        EXPECT_TRUE(glIsSampler(c.sampler));
        GLint min_filter = -1, mag_filter = -1, wrap = -1;
        glGetSamplerParameteriv(c.sampler, GL_TEXTURE_MIN_FILTER, &min_filter);
        glGetSamplerParameteriv(c.sampler, GL_TEXTURE_MAG_FILTER, &mag_filter);
        glGetSamplerParameteriv(c.sampler, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(min_filter, c.min_filter);
        EXPECT_EQ(mag_filter, c.mag_filter);
        // GL_REPEAT is the default wrap mode of a sampler object, so this holds as long as neither
        // function sets another.
        EXPECT_EQ(wrap, GL_REPEAT);
        glDeleteSamplers(1, &c.sampler);
    }
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

namespace {

// Finite values of every kind (signed zeros, subnormals, the largest) as raw
// bits of a 32- or 16-bit float.
uint32_t finite_float_bits(Rng& rng, bool half)
{
    // Draws again until the exponent field is not all ones, the pattern of infinities and NaNs,
    // whose bits need not survive a transfer. As a half, 0x7bff (65504) is kept and 0x7c00
    // (infinity) refused; as a 32-bit float, 0x7f7fffff is kept and 0x7f800000 refused.
    for (;;) {
        const uint32_t bits = (uint32_t)rng.next_u64();
        if (half) {
            if (((bits >> 10) & 0x1f) != 0x1f)
                return bits & 0xffff;
        } else if (((bits >> 23) & 0xff) != 0xff) {
            return bits;
        }
    }
}

} // namespace

// The state passes' copy: a region of one texture into the same place of
// another, every bit kept, nothing else touched, whatever the scissor says.
TEST(GlState, TextureRegionCopiesBitForBit)
{
    const struct {
        GLenum internal_format, format, type;
        int channels, bytes;
    } formats[] = {{GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 4},
                   {GL_RGB32F, GL_RGB, GL_FLOAT, 3, 4},
                   {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 3, 2}};
    // The region covers x 3 to 7 and y 1 to 6, leaving texels on all four sides that must not
    // change. Its offsets and sizes all differ, so swapped arguments show up.
    const int w = 16, h = 8, x0 = 3, y0 = 1, cw = 5, ch = 6;
    Rng rng = scene_rng_state.make();
    for (const auto& f : formats) {
        SCOPED_TRACE(f.internal_format);
        const size_t texel = (size_t)f.channels * f.bytes;
        std::vector<uint8_t> data[2];
        GLuint textures[2];
        glGenTextures(2, textures);
        for (int i = 0; i < 2; ++i) {
            data[i].resize(texel * w * h);
            for (size_t k = 0; k < data[i].size(); k += f.bytes) {
                const uint32_t bits = finite_float_bits(rng, f.bytes == 2);
                // For the half format this copies the first two bytes of the word, which are the
                // low 16 bits on a little-endian machine.
                std::memcpy(&data[i][k], &bits, f.bytes);
            }
            create_nearest_texture(textures[i], f.internal_format, w, h);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            // The data is packed without row padding. Rows of 256, 192 and 96 bytes would also fit
            // the default alignment of 4, but a width such as 5 with 6-byte texels would not.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, f.format, f.type, data[i].data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glEnable(GL_SCISSOR_TEST);
        // A one-pixel scissor outside the region: a framebuffer blit obeys the scissor, so a copy
        // made with it left on would write nothing.
        glScissor(0, 0, 1, 1);

        copy_texture_region(textures[0], textures[1], x0, y0, cw, ch);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        EXPECT_EQ(get_int(GL_DRAW_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(get_int(GL_READ_FRAMEBUFFER_BINDING), 0);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

        std::vector<uint8_t> copied(data[1].size());
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reads back the whole destination, so that stray writes outside the region are seen too.
        glGetTexImage(GL_TEXTURE_2D, 0, f.format, f.type, copied.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= x0 && x < x0 + cw && y >= y0 && y < y0 + ch;
                const size_t at = texel * ((size_t)y * w + x);
                // The 30 texels inside must equal the source, the other 98 what the destination
                // held before. They are counted, so a bad copy gives one failure instead of up to
                // 128.
                wrong += std::memcmp(&copied[at], &data[inside ? 0 : 1][at], texel) != 0;
            }
        EXPECT_EQ(wrong, 0);
        glDeleteTextures(2, textures);
    }
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// What main checks beyond OpenGL 3.0: the shading language's version, and
// whether a float format can be rendered into.
TEST(GlState, StartUpChecksReadTheContext)
{
    // The number is major * 100 + minor, read from the start of the text: "4.50 ..." gives 450.
    // Text that doesn't begin with a number gives 0, even when a version follows later, as in the
    // ES string; so do empty and null.
    const struct {
        const char* text;
        int number;
    } versions[] = {{"4.50 (Compatibility Profile) Mesa 22.3.6", 450},
                    {"3.30 NVIDIA via Cg compiler", 330},
                    {"1.50", 150},
                    {"1.30 - Build 8.15.10.2696", 130},
                    {"", 0},
                    {"OpenGL ES GLSL ES 3.00", 0},
                    {nullptr, 0}};
    for (const auto& v : versions)
        EXPECT_EQ(glsl_version_number(v.text), v.number) << (v.text ? v.text : "null");
    EXPECT_GE(glsl_version_number((const char*)glGetString(GL_SHADING_LANGUAGE_VERSION)), 330);

    // GL_RGB9_E5 shares one exponent among its channels; it can be sampled, but core OpenGL
    // doesn't require it to be renderable, and here the answer must be false.
    const struct {
        GLenum format;
        bool renderable;
    } formats[] = {{GL_RGB16F, true}, {GL_RGB32F, true}, {GL_RGBA16F, true}, {GL_RGB9_E5, false}};
    GLuint fbo = 0, texture = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &texture);
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        // Both bindings are made non-zero before each call, so the zeros checked afterwards show
        // that the call itself cleared them. Binding on unit 0 also makes it the active unit.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        bind_texture(0, GL_TEXTURE_2D, texture);
        EXPECT_EQ(colour_renderable(f.format), f.renderable);
        EXPECT_EQ(get_int(GL_DRAW_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), 0);
        // Checked for each format, so that the refused one too must leave no GL error pending.
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
}
