/*
 * Creates the textures and framebuffers the scenes render through, in arrays of 16 names where the
 * index fixes the role. One of the create_textures functions has to run before its
 * create_framebuffers partner, because a framebuffer is only complete once its textures have
 * storage. The dof sets need dof_tex0 and dof_tex1, which create_textures_noise3d_basic() does not
 * set, and the dof_depth set also attaches depth_tex from create_textures_noise3d_depth(). Noise
 * content depends on the order of draws from the generator, so the order of the noise calls
 * matters.
 */
#include "RenderTargets.h"
#include "Log.h"
#include <vector>

namespace {

constexpr int noise2d_size = 128;

// Standard colour textures and their size divisors, in creation order; the
// last two are the depth-of-field pair.
const int standard_textures[8] = {0, 2, 4, 5, 6, 9, 12, 13};
// Read in step with the list above: textures 4, 5 and 9 get divisor 4, textures 12 and 13 get 2,
// the others 1.
const uint32_t standard_divisors[8] = {1, 1, 4, 4, 1, 4, 2, 2};
// Counts list entries, not texture indices: the first six end with texture 9.
constexpr int textures_without_dof = 6;

// Storage of the first `count` standard textures on existing names.
void create_texture_storage(Scene& scene, RenderTargets& rt, int count)
{
    for (int i = 0; i < count; ++i)
        scene.create_render_texture(rt.render_textures[standard_textures[i]], GL_RGBA16F, standard_divisors[i]);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The aliases are plain copies of names, so this must follow glGenTextures. Ownership stays with
// render_textures, through which they are deleted.
void set_texture_aliases(RenderTargets& rt, bool with_dof)
{
    rt.noise3d_tex = rt.render_textures[7];
    rt.noise2d_tex = rt.render_textures[11];
    if (with_dof) {
        rt.dof_tex0 = rt.render_textures[12];
        rt.dof_tex1 = rt.render_textures[13];
    }
}

} // namespace

// Takes 3 * n^3 draws from rng, which moves the stream on for whatever is filled next.
void create_noise3d_texture(GLuint texture, int n, Rng& rng)
{
    std::vector<unsigned char> bytes((size_t)n * n * n * 3);
    fill_noise3d_bytes(bytes.data(), n, rng);
    glBindTexture(GL_TEXTURE_3D, texture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Storage made this way is immutable: a second call on the same name is a GL error, so texture
    // must be a fresh name.
    glTexStorage3D(GL_TEXTURE_3D, 1, GL_RGB8, n, n, n);
    // Rows of 3n bytes are not 4-aligned for every n.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With n = 3 a row is 9 bytes; at alignment 4 GL would step 12 and read past the end of bytes.
    // The previous setting is put back for other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, n, n, n, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_3D, 0);
}

// Takes three draws per texel and leaves the texture bound to GL_TEXTURE_2D. Its rows are 512
// bytes, a multiple of every unpack alignment, so that setting needs no change here.
void create_noise2d_texture(GLuint texture, Rng& rng, TextureStorage storage)
{
    std::vector<unsigned char> bytes(noise2d_size * noise2d_size * 4);
    fill_noise2d_bytes(bytes.data(), rng);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Immutable storage can be filled again but not resized or reformatted; the other branch
    // allows a later glTexImage2D on the same name.
    if (storage == TextureStorage::immutable) {
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, noise2d_size, noise2d_size);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, noise2d_size, noise2d_size, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, noise2d_size, noise2d_size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.data());
    }
    CHECK_GL_ERROR();
}

namespace {

// Needs depth_tex to be set already. The format is a one-channel float colour format, not a depth
// format, because the texture is attached as a second colour output. Nearest filtering keeps the
// depths of neighbouring surfaces from being averaged.
void create_depth_texture(Scene& scene, RenderTargets& rt)
{
    glBindTexture(GL_TEXTURE_2D, rt.depth_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, scene.window_width, scene.window_height);
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

// A colour1 or depth_buffer of 0 means that attachment is left alone. Draw buffers are not set
// here: a new framebuffer writes colour 0 only, so code that renders to colour1 has to enable it
// first.
void assemble_framebuffer(GLuint fbo, GLuint colour0, GLuint colour1, GLuint depth_buffer)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour0, 0);
    if (colour1)
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, colour1, 0);
    if (depth_buffer)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer);
    demo_assert(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

namespace {

// basic leaves out the depth-of-field and spare framebuffers, dof adds them, and dof_depth also
// gives framebuffer 6 the depth texture as colour 1.
enum class FramebufferSet { basic, dof, dof_depth };

// Renderbuffer names, the depth buffer and the set's framebuffers, on
// existing framebuffer names.
void assemble_framebuffers(Scene& scene, RenderTargets& rt, FramebufferSet set)
{
    glGenRenderbuffers(16, rt.renderbuffers);
    if (set != FramebufferSet::basic)
        rt.dof_framebuffer = rt.framebuffers[12];

    glBindRenderbuffer(GL_RENDERBUFFER, rt.renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, scene.window_width, scene.window_height);
    CHECK_GL_ERROR();
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    const GLuint* tex = rt.render_textures;
    // Framebuffer and texture indices agree except for framebuffer 3, which renders into texture
    // 2.
    assemble_framebuffer(rt.framebuffers[0], tex[0], 0, 0);
    assemble_framebuffer(rt.framebuffers[3], tex[2], 0, 0);
    assemble_framebuffer(rt.framebuffers[4], tex[4], 0, 0);
    assemble_framebuffer(rt.framebuffers[5], tex[5], 0, 0);
    // The one framebuffer here with a depth buffer, so depth-tested geometry has to be drawn into
    // it.
    assemble_framebuffer(rt.framebuffers[6], tex[6], set == FramebufferSet::dof_depth ? rt.depth_tex : 0,
                         rt.renderbuffers[1]);
    assemble_framebuffer(rt.framebuffers[9], tex[9], 0, 0);
    if (set != FramebufferSet::basic) {
        // Both textures hang on one framebuffer, so a single pass can write the two of them.
        assemble_framebuffer(rt.dof_framebuffer, rt.dof_tex0, rt.dof_tex1, 0);
        create_spare_target(scene, rt);
    }
    CHECK_GL_ERROR();
}

} // namespace

// The zeros let release_targets() run on an object that was never filled.
RenderTargets::RenderTargets()
    : framebuffers{}, render_textures{}, renderbuffers{}, noise3d_tex(0), depth_tex(0), noise2d_tex(0),
      dof_tex0(0), dof_tex1(0), dof_framebuffer(0), spare_texture(0), spare_framebuffer(0)
{
}

// Needs the GL context that made the names. The spare pair is tested separately because the basic
// set does not create it. Everything tested is zeroed afterwards, so a second call deletes
// nothing; the aliases are only cleared, as their textures went with the array.
void RenderTargets::release_targets()
{
    // Names are only ever made 16 at a time, so the first tells whether there are any.
    if (render_textures[0])
        glDeleteTextures(16, render_textures);
    if (framebuffers[0])
        glDeleteFramebuffers(16, framebuffers);
    if (spare_texture)
        glDeleteTextures(1, &spare_texture);
    if (spare_framebuffer)
        glDeleteFramebuffers(1, &spare_framebuffer);
    for (int i = 0; i < 16; ++i) {
        render_textures[i] = 0;
        framebuffers[i] = 0;
    }
    spare_texture = spare_framebuffer = 0;
    noise3d_tex = depth_tex = noise2d_tex = dof_tex0 = dof_tex1 = dof_framebuffer = 0;
}

// Keeps the low byte of each draw, one draw per byte, so the same generator state and n give the
// same bytes.
void fill_noise3d_bytes(unsigned char* out, int n, Rng& rng)
{
    const size_t count = (size_t)n * n * n * 3;
    for (size_t i = 0; i < count; ++i)
        out[i] = (unsigned char)(rng.next_u64() & 0xff);
}

void fill_noise2d_bytes(unsigned char* out, Rng& rng)
{
    for (int i = 0; i < noise2d_size * noise2d_size; ++i) {
        // Separate statements fix the order of the draws as red, green, blue. Alpha is a constant
        // and takes no draw; giving it one would change every later texel.
        out[4 * i + 0] = (unsigned char)(rng.next_u64() & 0xff);
        out[4 * i + 1] = (unsigned char)(rng.next_u64() & 0xff);
        out[4 * i + 2] = (unsigned char)(rng.next_u64() & 0xff);
        out[4 * i + 3] = 0;
    }
}

// Sets the noise and depth-of-field aliases but not depth_tex, which
// create_textures_noise3d_depth() assigns.
void generate_texture_names(RenderTargets& rt)
{
    glGenTextures(16, rt.render_textures);
    set_texture_aliases(rt, true);
}

void create_standard_textures(Scene& scene, RenderTargets& rt)
{
    create_texture_storage(scene, rt, 8);
}

void create_noise_textures(RenderTargets& rt, int noise3d_size)
{
    // A new generator on each call makes the noise repeatable. The 3D texture draws first, so the
    // 2D noise differs from that of create_textures_noise2d(), which starts at the head of the
    // stream.
    Rng noise_texture_rng = noise_texture_rng_state.make();
    create_noise3d_texture(rt.noise3d_tex, noise3d_size, noise_texture_rng);
    create_noise2d_texture(rt.noise2d_tex, noise_texture_rng);
}

void generate_framebuffer_names(RenderTargets& rt)
{
    glGenFramebuffers(16, rt.framebuffers);
}

// For callers that have already run generate_framebuffer_names(); create_framebuffers_basic() does
// both steps.
void assemble_framebuffers_basic(Scene& scene, RenderTargets& rt)
{
    assemble_framebuffers(scene, rt, FramebufferSet::basic);
}

void create_textures_noise2d(Scene& scene, RenderTargets& rt, TextureStorage noise_storage)
{
    generate_texture_names(rt);
    create_standard_textures(scene, rt);
    Rng noise_texture_rng = noise_texture_rng_state.make();
    create_noise2d_texture(rt.noise2d_tex, noise_texture_rng, noise_storage);
}

void create_textures_noise3d(Scene& scene, RenderTargets& rt, int noise3d_size)
{
    generate_texture_names(rt);
    create_standard_textures(scene, rt);
    create_noise_textures(rt, noise3d_size);
}

void create_textures_noise3d_depth(Scene& scene, RenderTargets& rt, int noise3d_size)
{
    create_textures_noise3d(scene, rt, noise3d_size);
    // The alias has to be set before create_depth_texture(), which binds it, and before
    // create_framebuffers_dof_depth(), which attaches it.
    rt.depth_tex = rt.render_textures[8];
    create_depth_texture(scene, rt);
}

// Continues the caller's rng instead of starting a new one, so the noise depends on what was drawn
// before. Textures 12 and 13 get names but no storage, so only the basic framebuffer set can
// follow.
void create_textures_noise3d_basic(Scene& scene, RenderTargets& rt, int noise3d_size, Rng& rng)
{
    glGenTextures(16, rt.render_textures);
    create_texture_storage(scene, rt, textures_without_dof);
    set_texture_aliases(rt, false);
    create_noise3d_texture(rt.noise3d_tex, noise3d_size, rng);
    create_noise2d_texture(rt.noise2d_tex, rng);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// These names lie outside the arrays of 16. The dof framebuffer sets call this themselves, and
// another call before release_targets() would overwrite the names still in use.
void create_spare_target(Scene& scene, RenderTargets& rt)
{
    glGenTextures(1, &rt.spare_texture);
    glGenFramebuffers(1, &rt.spare_framebuffer);
    scene.create_render_texture(rt.spare_texture, GL_RGBA16F, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    assemble_framebuffer(rt.spare_framebuffer, rt.spare_texture, 0, 0);
}

void create_framebuffers_basic(Scene& scene, RenderTargets& rt)
{
    generate_framebuffer_names(rt);
    assemble_framebuffers(scene, rt, FramebufferSet::basic);
}

void create_framebuffers_dof(Scene& scene, RenderTargets& rt)
{
    generate_framebuffer_names(rt);
    assemble_framebuffers(scene, rt, FramebufferSet::dof);
}

// Attaches depth_tex to framebuffer 6, so create_textures_noise3d_depth() has to come first.
void create_framebuffers_dof_depth(Scene& scene, RenderTargets& rt)
{
    generate_framebuffer_names(rt);
    assemble_framebuffers(scene, rt, FramebufferSet::dof_depth);
}
