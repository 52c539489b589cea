/*
 * Runs the particle simulation on a real GL context and checks it by reading back its position and
 * velocity textures, one RGB float texel per particle. The fixture gives each test that uses it a
 * fresh, initialised Particles with a camera overhead and a depth texture without surfaces; tests
 * that need another grid size or depth build their own. They set matrices before init, and a depth
 * texture before calling update. The tests cover the start state, single updates, a long fall and
 * the drawing. They poll the GL error state at their main stages, so a bad call shows up near its
 * cause.
 */
#include "Log.h"
#include "Particles.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

constexpr float pi = 3.14159265f;

// Returns the texels row by row, so row i, column j starts at 3 * (i * n + j). n has to be the
// texture's real side: GL writes the whole level, and a smaller n would overrun the vector.
std::vector<float> read_state(GLuint texture, int n)
{
    std::vector<float> v((size_t)n * n * 3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, v.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

int texture_width(GLuint texture)
{
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A texture that isn't square gives -1, so comparing the result with one expected width checks
    // the height as well.
    return w == h ? w : -1;
}

// A linear-depth texture holding one distance everywhere (0 = no surface).
GLuint constant_depth_texture(float distance)
{
    const int size = 16;
    std::vector<float> d(size * size, distance);
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, size, size);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RED, GL_FLOAT, d.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Camera at (0, 300, -5) looking straight down; the whole start cylinder
// is in view.
void look_down(ViewMatrices& m)
{
    // The translation brings the camera to the origin and the quarter turn sends straight down to
    // -z. A point at y = 50 is 50 - 300 = -250 along z, so its linear depth is 250.
    const Mat4 view = Mat4::rotation_x(pi / 2) * Mat4::translation(0, -300, 5);
    m.set_modelview(view.m);
    // The half-width in view is 0.5 times the distance. At y = 208, the top of the start cylinder,
    // that is 0.5 * 92 = 46, well over its radius of 20.
    m.set_projection(Mat4::frustum(-0.5f, 0.5f, -0.5f, 0.5f, 1, 1000).m);
}

// Members are destroyed in reverse order, so matrices outlives particles and the pointer given to
// set_matrices stays valid until particles is gone.
struct ParticlesFixture : ::testing::Test {
    ViewMatrices matrices;
    Particles particles;
    GLuint no_surface = 0;

    void SetUp() override
    {
        look_down(matrices);
        particles.set_matrices(&matrices);
        particles.init();
        no_surface = constant_depth_texture(0);
        particles.set_depth_texture(no_surface);
        // A fatal failure here keeps the test body from running on a broken setup.
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so particles still exists at this point. The
        // bindings go back to zero to keep this test's framebuffer and program out of the next
        // one.
        glDeleteTextures(1, &no_surface);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
    }
};

// Texels of column range [x0, x1) whose three values all stay the same.
int unchanged_texels(const std::vector<float>& a, const std::vector<float>& b, int n, int x0, int x1)
{
    // The comparison is exact, which suits texels that are carried over untouched. A NaN never
    // equals itself and so counts as changed.
    int same = 0;
    for (int i = 0; i < n; ++i)
        for (int j = x0; j < x1; ++j) {
            size_t k = 3 * ((size_t)i * n + j);
            if (a[k] == b[k] && a[k + 1] == b[k + 1] && a[k + 2] == b[k + 2])
                ++same;
        }
    return same;
}

} // namespace

TEST_F(ParticlesFixture, TexturesAreTheDefaultGridAndFramebufferIsComplete)
{
    EXPECT_EQ(particles.grid_size, 32);
    EXPECT_EQ(texture_width(particles.particle_pos_tex), 32);
    EXPECT_EQ(texture_width(particles.particle_vel_tex), 32);
    EXPECT_NE(particles.update_program, 0u);
    EXPECT_NE(particles.draw_program, 0u);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, particles.framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    GLint attached = 0;
    // Asks for the object name behind attachment 1, because completeness alone would not tell
    // which texture is attached there.
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ((GLuint)attached, particles.particle_vel_tex);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

TEST(Particles, LargeGridMakesLargeTextures)
{
    ViewMatrices matrices;
    Particles particles;
    particles.set_matrices(&matrices);
    // The size is set before init, which is why this test doesn't use the fixture: its SetUp has
    // already called init with the default grid.
    particles.set_grid_size(512);
    particles.init();
    EXPECT_EQ(texture_width(particles.particle_pos_tex), 512);
    EXPECT_EQ(texture_width(particles.particle_vel_tex), 512);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST_F(ParticlesFixture, StartStateIsTheCylinderAtRest)
{
    const int n = particles.grid_size;
    std::vector<float> pos = read_state(particles.particle_pos_tex, n);
    std::vector<float> vel = read_state(particles.particle_vel_tex, n);
    for (int i = 0; i < n * n; ++i) {
        float x = pos[3 * i], y = pos[3 * i + 1], z = pos[3 * i + 2];
        // Squared distance from the axis x = 0, z = -5, against a radius of 20 (20 * 20 = 400)
        // with 0.01 for rounding.
        ASSERT_LE(x * x + (z + 5) * (z + 5), 400.01f) << i;
        ASSERT_TRUE(y >= 80 && y <= 208) << i;
        ASSERT_TRUE(vel[3 * i] == 0 && vel[3 * i + 1] == 0 && vel[3 * i + 2] == 0) << i;
    }
}

TEST_F(ParticlesFixture, EachUpdateAdvancesOneHalfRightThenLeft)
{
    const int n = particles.grid_size, half = n / 2;
    // Step k changes columns [x0, x1); the others carry over.
    struct Step {
        int x0, x1;
    } steps[] = {{half, n}, {0, half}, {half, n}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Read again on every pass, since each step is compared with the result of the step
        // before, not with the start state.
        std::vector<float> pos0 = read_state(particles.particle_pos_tex, n);
        std::vector<float> vel0 = read_state(particles.particle_vel_tex, n);
        particles.set_gravity_scale(1.0f + k);
        particles.update();
        EXPECT_EQ(particles.frame, k + 1);
        std::vector<float> pos1 = read_state(particles.particle_pos_tex, n);
        std::vector<float> vel1 = read_state(particles.particle_vel_tex, n);
        const int x0 = steps[k].x0, x1 = steps[k].x1;
        // The half that has to stay as it was: for k = 0 the step covers columns 16 to 31, so this
        // is 0 to 15.
        const int ox0 = x0 == 0 ? half : 0, ox1 = x0 == 0 ? n : half;
        EXPECT_EQ(unchanged_texels(pos0, pos1, n, x0, x1), 0);
        EXPECT_EQ(unchanged_texels(vel0, vel1, n, x0, x1), 0);
        // All 32 * 16 = 512 texels of the resting half must match bit for bit, while the moving
        // half above may have none that match.
        EXPECT_EQ(unchanged_texels(pos0, pos1, n, ox0, ox1), n * half);
        EXPECT_EQ(unchanged_texels(vel0, vel1, n, ox0, ox1), n * half);
        // Gravity only: straight down.
        for (int i = 0; i < n; ++i) {
            // One particle per row, from the first column of the moving half: row 2 with x0 = 16
            // starts at 3 * (64 + 16) = 240.
            size_t t = 3 * ((size_t)i * n + x0);
            EXPECT_EQ(pos1[t], pos0[t]);
            EXPECT_LT(pos1[t + 1], pos0[t + 1]);
            EXPECT_LT(vel1[t + 1], 0.0f);
        }
    }
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// Strong gravity for 60 updates of each particle, after the fast drop from
// the start height: each falls well over 100 units. With no surface most
// pass below y = 50 (those that leave the rain's band at the bottom come
// back lower than that, at rest or falling); a flat floor at y = 50 (depth
// 250 from the camera above) catches them all and some are on their way
// back up.
TEST_F(ParticlesFixture, FallingParticlesStayFiniteAndBounceOffTheDepth)
{
    struct Case {
        const char* name;
        float depth;
        bool floor;
    } cases[] = {{"no surface", 0, false}, {"floor at y = 50", 250, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own camera and particles, so the floor case starts from the initial
        // state and not from where the first one ended.
        ViewMatrices m;
        look_down(m);
        Particles p;
        p.set_matrices(&m);
        p.init();
        GLuint depth = constant_depth_texture(c.depth);
        p.set_depth_texture(depth);
        p.set_gravity_scale(330);
        const int n = p.grid_size;
        // An update moves only half of the columns, so 120 calls give each particle 60.
        for (int step = 0; step < 120; ++step)
            p.update();
        ASSERT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
        std::vector<float> pos = read_state(p.particle_pos_tex, n);
        std::vector<float> vel = read_state(p.particle_vel_tex, n);
        int below = 0, rising = 0;
        float min_y = 1e9f;
        for (int i = 0; i < n * n; ++i) {
            // Finiteness comes first because comparisons with NaN are false: such a particle would
            // slip through the counts below as neither fallen nor rising.
            ASSERT_TRUE(std::isfinite(pos[3 * i]) && std::isfinite(pos[3 * i + 1]) &&
                        std::isfinite(pos[3 * i + 2]))
                << i;
            ASSERT_TRUE(std::isfinite(vel[3 * i + 1])) << i;
            min_y = std::fmin(min_y, pos[3 * i + 1]);
            // The 0.1 under the floor's y = 50 leaves room for small errors where a particle meets
            // it.
            below += pos[3 * i + 1] < 49.9f;
            rising += vel[3 * i + 1] > 0;
        }
        if (c.floor) {
            EXPECT_EQ(below, 0) << "lowest " << min_y;
            EXPECT_GT(rising, 0);
        } else {
            EXPECT_GT(below, n * n / 2);
            EXPECT_EQ(rising, 0);
        }
        glDeleteTextures(1, &depth);
    }
}

TEST_F(ParticlesFixture, DrawAddsLightToAClearedTarget)
{
    const int w = 64, h = 64;
    GLuint target, fbo;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);

    particles.set_particle_scale(400);
    particles.update();
    // Bound again after update, so that the draw buffer, clear and draw apply to this target
    // whatever framebuffer update leaves bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Culling is on during the draw, so the lit pixels counted below have to appear in spite of
    // it.
    glEnable(GL_CULL_FACE);
    particles.draw();
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);

    std::vector<uint8_t> pixels = read_pixels(0, 0, w, h);
    int lit = 0;
    // Steps of four bytes take the first channel of each pixel; after the clear to zero, a value
    // above 0 there comes from the draw.
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 0;
    EXPECT_GT(lit, 0);
    PixelStats stats = pixel_stats(pixels);
    EXPECT_GE(stats.mean[0], stats.mean[2]); // warm

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
}
