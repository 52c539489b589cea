// Shader programs from files: pieces, limits, failures that are logged but
// never end the program, uniforms set by name.
#include "Log.h"
#include "Shader.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ShaderFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/shader_test_XXXXXX";
        dir = mkdtemp(pattern);
        log_path = dir + "/error_log.txt";
        open_log(log_path.c_str());
        write("v.glsl", "#version 330\nin vec2 vertex;\nvoid main() { gl_Position = vec4(vertex, 0.0, 1.0); }\n");
    }
    void TearDown() override { close_log(); }

    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The shared vertex stage with the named fragment file.
    void load(Shader& shader, const std::string& fragment_name)
    {
        shader.load(path("v.glsl").c_str(), nullptr, path(fragment_name).c_str());
    }
    std::string log_text() const
    {
        std::ifstream in(log_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir, log_path;
};

const char* fragment_with_uniform =
    "#version 330\nuniform int level;\nout vec4 output_colour;\n"
    "void main() { output_colour = vec4(float(level)); }\n";

TEST_F(ShaderFiles, BuildsAndSetsUniformsByName)
{
    write("f.glsl", fragment_with_uniform);
    Shader shader = {0, false};
    load(shader, "f.glsl");
    ASSERT_TRUE(shader.loaded);
    ASSERT_NE(shader.program, 0u);
    glUseProgram(0);
    // Set without the program in use; an absent name is ignored.
    shader.set_int("level", 7);
    shader.set_float("no_such_uniform", 1.0f);
    EXPECT_EQ(uniform_int(shader.program, "level"), 7);
    EXPECT_EQ(glGetFragDataLocation(shader.program, "output_colour"), 0);
    EXPECT_EQ(glGetAttribLocation(shader.program, "vertex"), 0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(log_text(), "");
}

TEST_F(ShaderFiles, LongLinesArePassedInPiecesAndJoinedAgain)
{
    // One line of about 2100 characters: three pieces of 1023, 1023 and the rest.
    std::string padding(2100, ' ');
    write("f.glsl", std::string("#version 330\nuniform int level;\nout vec4 output_colour;\nvoid main() {") +
                        padding + "output_colour = vec4(float(level)); }\n");
    Shader shader = {0, false};
    load(shader, "f.glsl");
    EXPECT_NE(shader.program, 0u);
    EXPECT_EQ(log_text(), "");
}

TEST_F(ShaderFiles, TextBeyondTheFirst1024LinesIsNotRead)
{
    std::string lines = "#version 330\nout vec4 output_colour;\nvoid main() {\n";
    for (int i = 0; i < 1019; ++i)
        lines += "\n";
    // Lines 1023 and 1024 close the body: the 1024 pieces end there.
    lines += "output_colour = vec4(1.0);\n}\n";
    std::string cut = lines;
    for (int i = 0; i < 80; ++i)
        cut += "this would not compile\n";
    write("f.glsl", cut);
    Shader shader = {0, false};
    load(shader, "f.glsl");
    EXPECT_NE(shader.program, 0u) << log_text();
}

TEST_F(ShaderFiles, MissingFileIsLoggedAndTheProgramIsLeftOut)
{
    Shader shader = {0, false};
    load(shader, "missing_f.glsl");
    EXPECT_TRUE(shader.loaded);
    EXPECT_EQ(shader.program, 0u);
    std::string log = log_text();
    EXPECT_EQ(log.rfind("Could not open shader file '" + path("missing_f.glsl") + "'.\n\nFragment ShaderInfoLog: (", 0),
              0u)
        << log;
    EXPECT_NE(log.find("\nProgramInfoLog: \n\n"), std::string::npos);
    // Using and feeding the left-out program raises no GL error.
    shader.use();
    shader.set_int("level", 1);
    shader.set_mat4("m", 1, false, nullptr);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderFiles, CompileErrorsAreLoggedVerbatim)
{
    // The compiler's log quotes the source; a "%" in it must reach the log as is.
    write("f.glsl", "#version 330\nout vec4 output_colour;\nvoid main() { output_colour = vec4(1.0) % 2; }\n");
    Shader shader = {0, false};
    load(shader, "f.glsl");
    EXPECT_EQ(shader.program, 0u);
    std::string log = log_text();
    EXPECT_EQ(log.rfind("\nFragment ShaderInfoLog: (" + path("f.glsl") + ")\n\n", 0), 0u) << log;
    EXPECT_NE(log.find("%"), std::string::npos) << log;
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderFiles, EmptyFileGivesAnEmptySource)
{
    write("f.glsl", "");
    Shader shader = {0, false};
    load(shader, "f.glsl");
    EXPECT_EQ(shader.program, 0u);
    EXPECT_NE(log_text().find("Fragment ShaderInfoLog"), std::string::npos);
}

// A source that cannot be read is named, with why, in the log and on stderr;
// so are the compile and link failures that follow. The program is left out
// and the show runs on.
TEST_F(ShaderFiles, UnreadableSourcesAreNamedInTheLogAndOnStderr)
{
    write("empty_f.glsl", "");
    ASSERT_EQ(mkfifo(path("fifo_f.glsl").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("dir_f.glsl").c_str(), 0700), 0);
    struct Case {
        const char* file;
        std::string line;
    } cases[] = {
        {"missing_f.glsl", "Could not open shader file '" + path("missing_f.glsl") + "'.\n"},
        {"empty_f.glsl", "Could not open shader file '" + path("empty_f.glsl") + "': empty.\n"},
        {"fifo_f.glsl", "Could not open shader file '" + path("fifo_f.glsl") + "': not a regular file (a FIFO).\n"},
        {"dir_f.glsl", "Could not open shader file '" + path("dir_f.glsl") + "': not a regular file (a directory).\n"},
    };
    alarm(20); // a FIFO that blocked would end the test here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        close_log();
        open_log(log_path.c_str());
        testing::internal::CaptureStderr();
        Shader shader = {0, false};
        load(shader, c.file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shader.program, 0u);
        const std::string log = log_text();
        const std::string compile = c.line + "\nFragment ShaderInfoLog: (" + path(c.file) + ")\n\n";
        EXPECT_EQ(log.rfind(compile, 0), 0u) << log;
        EXPECT_NE(log.find("\nProgramInfoLog: \n\n"), std::string::npos) << log;
        EXPECT_EQ(err, log);
    }
    alarm(0);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(GlErrorDeathTest, EndsWithTheLogLineAndANonZeroCode)
{
    char pattern[] = "/tmp/gl_error_test_XXXXXX";
    std::string log_path = std::string(mkdtemp(pattern)) + "/error_log.txt";
    EXPECT_EXIT(
        {
            open_log(log_path.c_str());
            glEnable(0xdead); // GL_INVALID_ENUM
            CHECK_GL_ERROR();
        },
        ::testing::ExitedWithCode(gl_error_exit_code), "");
    std::ifstream in(log_path);
    std::string line;
    std::getline(in, line);
    EXPECT_TRUE(line.rfind("*** File 'test_shader.cpp', Line ", 0) == 0) << line;
    EXPECT_NE(line.find(": OpenGL Error Code 0x00000500 ***"), std::string::npos) << line;
    // The line number is written with five digits.
    EXPECT_EQ(line.size(), std::string("*** File 'test_shader.cpp', Line 00000: OpenGL Error Code 0x00000500 ***").size());
}

} // namespace
