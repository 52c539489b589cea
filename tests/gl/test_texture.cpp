// Images to textures: formats converted to RGBA, mipmap chains uploaded,
// missing and damaged files give 0, leave nothing behind and say why.
#include "Log.h"
#include "Texture.h"
#include "gl_context.h"
#include <IL/il.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Saves a w by h PNG through DevIL and returns its path. A name used twice gives the same path, so
// the later image replaces the earlier one.
std::string write_image(const char* name, int w, int h, int channels, ILenum format)
{
    std::vector<uint8_t> px(w * h * channels);
    // The bytes step by 37 and wrap at 256, so neighbours differ: 11, 48, 85, 122. With four
    // channels the first pixel's alpha is therefore 122, not 255.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint8_t)(i * 37 + 11);
    ilInit();
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(w, h, 1, channels, format, IL_UNSIGNED_BYTE, px.data());
    ilEnable(IL_FILE_OVERWRITE);
    // One directory serves every call in the process. mkdtemp writes the final name over the X's,
    // which is why the pattern is a writable array and not a literal.
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/texture_test_XXXXXX";
        dir = mkdtemp(pattern);
    }
    std::string path = dir + "/" + name;
    EXPECT_TRUE(ilSave(IL_PNG, path.c_str()));
    ilDeleteImages(1, &image);
    return path;
}

// Reads one mipmap level back as RGBA bytes and returns its size through w and h. It leaves no 2D
// texture bound on the active unit, so a caller that needs the binding must query first or bind
// again.
std::vector<uint8_t> level_pixels(GLuint texture, int level, int& w, int& h)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> px(w * h * 4);
    // Rows are packed without padding, so the data fills exactly the w * h * 4 bytes allocated.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

TEST(LoadTexture, ImagesOfEveryChannelLayoutBecomeRgba)
{
    struct {
        const char* name;
        int channels;
        ILenum format;
    } cases[] = {{"tex_rgba.png", 4, IL_RGBA}, {"tex_rgb.png", 3, IL_RGB}, {"tex_grey.png", 1, IL_LUMINANCE}};
    for (auto& c : cases) {
        std::string path = write_image(c.name, 5, 3, c.channels, c.format);
        GLuint texture = load_texture(path.c_str(), false);
        ASSERT_NE(texture, 0u) << c.name;
        int w = 0, h = 0;
        std::vector<uint8_t> px = level_pixels(texture, 0, w, h);
        EXPECT_EQ(w, 5) << c.name;
        EXPECT_EQ(h, 3) << c.name;
        // The four-channel image brings its own alpha (122 in the first pixel), so only the others
        // can be expected to come out opaque.
        if (c.channels != 4) {
            EXPECT_EQ(px[3], 255) << c.name; // opaque after conversion
        }
        glDeleteTextures(1, &texture);
        EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR) << c.name;
    }
}

TEST(LoadTexture, MipmapChainHasEveryLevel)
{
    std::string path = write_image("tex_mip.png", 8, 4, 4, IL_RGBA);
    GLuint texture = load_texture(path.c_str(), true);
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint levels = 0, min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    // 8x4, 4x2, 2x1 and 1x1: the shorter side stops at 1 while the longer goes on halving.
    EXPECT_EQ(levels, 4);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    int w0, h0, w3, h3;
    std::vector<uint8_t> top = level_pixels(texture, 0, w0, h0);
    std::vector<uint8_t> last = level_pixels(texture, 3, w3, h3);
    EXPECT_EQ(w3, 1);
    EXPECT_EQ(h3, 1);
    // The last level is a box average of box averages: close to the mean.
    for (int c = 0; c < 4; ++c) {
        double mean = 0;
        for (int i = 0; i < w0 * h0; ++i)
            mean += top[4 * i + c];
        mean /= w0 * h0;
        // The tolerance leaves room for rounding to whole bytes at each of the three reductions.
        EXPECT_NEAR(last[c], mean, 2.0) << c;
    }
    glDeleteTextures(1, &texture);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Missing, damaged (DevIL alone spins on it) and truncated images give 0 at
// once, leave no texture behind and name the file and the reason on stderr
// and in the log.
TEST(LoadTexture, MissingOrDamagedFileGivesZeroQuicklyWithAMessage)
{
    const std::string good = read_text(write_image("tex_cut.png", 8, 8, 4, IL_RGBA));
    // The small image only supplies a path; the stream below empties that file and writes the cut
    // one. A PNG ends with a 12-byte IEND chunk, so losing 30 bytes also cuts into what precedes
    // it.
    const std::string truncated = write_image("tex_truncated.png", 1, 1, 4, IL_RGBA);
    std::ofstream(truncated, std::ios::binary) << good.substr(0, good.size() - 30);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/no_such_image.png", "No such file or directory"},
        {FIXTURE_DIR "/images/trns_past_end.png", "truncated: chunk tRNS at byte 33 runs past the end"},
        {truncated, "runs past the end"},
    };
    const std::string log_path = truncated + ".log";
    for (bool mipmaps : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            open_log(log_path.c_str());
            // This name and the one generated after the load should be consecutive. A texture name
            // left behind by load_texture would take the number between them.
            GLuint before;
            glGenTextures(1, &before);
            testing::internal::CaptureStderr();
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(load_texture(c.path.c_str(), mipmaps), 0u);
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
            const std::string message = testing::internal::GetCapturedStderr();
            close_log();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(message.rfind("Could not load image '" + c.path + "': ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // The log is closed before it is read. All six runs share its path, so equality also
            // demands that nothing from an earlier run remains.
            EXPECT_EQ(read_text(log_path), message);
            GLuint after;
            glGenTextures(1, &after);
            EXPECT_EQ(after, before + 1);
            glDeleteTextures(1, &before);
            glDeleteTextures(1, &after);
        }
}

} // namespace
