/*
 * Turns GLSL files into linked programs and sets their uniforms. Shader::load goes through
 * build_program, which reads, compiles and attaches each given stage, fixes attribute and output
 * locations, then links. Failures are reported rather than thrown, and a program that does not
 * link becomes name 0, which the uniform setters quietly ignore. Source text and info logs pass
 * through shared static buffers, so builds must not run on two threads at once.
 */
#include "Shader.h"
#include "InputFile.h"
#include "Log.h"
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int max_pieces = 1024;
constexpr int piece_size = 1024;
constexpr int info_log_size = 4096;

// About 1 MB of static scratch, overwritten by each load; glShaderSource copies the text, so
// nothing points here afterwards.
char source_pieces[max_pieces][piece_size];
const GLchar* piece_pointers[max_pieces];
GLint piece_lengths[max_pieces];
char info_log[info_log_size];

// The result is a format string whose %s takes the stage's path.
const char* stage_log_header(GLenum type)
{
    switch (type) {
    case GL_VERTEX_SHADER:
        return "\nVertex ShaderInfoLog: (%s)\n\n";
    case GL_GEOMETRY_SHADER:
        return "\nGeometry ShaderInfoLog: (%s)\n\n";
    default:
        return "\nFragment ShaderInfoLog: (%s)\n\n";
    }
}

} // namespace

void load_shader_source(GLuint shader, const char* path)
{
    std::string reason;
    FILE* file = open_input_file(path, "r", reason);
    if (!file) {
        // A missing file has the short message; other refusals say why.
        if (reason == std::strerror(ENOENT))
            report_error("Could not open shader file '%s'.\n", path);
        else
            report_error("Could not open shader file '%s': %s.\n", path, reason.c_str());
        return;
    }
    int count = 0;
    // fgets keeps one byte for the terminator, so a line of 2500 characters takes three pieces of
    // 1023, 1023 and 454. GL joins the pieces without separators, so the split does not alter the
    // source. Reading stops after max_pieces, and text beyond that does not reach the shader.
    while (count < max_pieces && std::fgets(source_pieces[count], piece_size, file)) {
        piece_pointers[count] = source_pieces[count];
        piece_lengths[count] = (GLint)std::strlen(source_pieces[count]);
        ++count;
    }
    if (count == 0)
        report_error("Could not open shader file '%s': empty.\n", path);
    glShaderSource(shader, count, piece_pointers, piece_lengths);
    std::fclose(file);
    CHECK_GL_ERROR();
}

// On success the new program is left in use and belongs to the caller.
GLuint build_program(const char* vertex_path, const char* geometry_path, const char* fragment_path)
{
    const GLenum types[3] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
    const char* paths[3] = {vertex_path, geometry_path, fragment_path};
    GLuint shaders[3] = {0, 0, 0};

    for (int s = 0; s < 3; ++s)
        if (paths[s])
            shaders[s] = glCreateShader(types[s]);
    CHECK_GL_ERROR();
    GLuint program = glCreateProgram();

    for (int s = 0; s < 3; ++s) {
        if (!paths[s])
            continue;
        load_shader_source(shaders[s], paths[s]);
        glCompileShader(shaders[s]);
        CHECK_GL_ERROR();
        GLint status = GL_FALSE;
        glGetShaderiv(shaders[s], GL_COMPILE_STATUS, &status);
        // A compile error does not end the build: the remaining stages are still compiled, so one
        // run logs the errors of them all, and the link check below settles the result.
        if (!status) {
            report_error(stage_log_header(types[s]), paths[s]);
            // Emptied first so that an earlier log is not printed again if GL writes nothing.
            info_log[0] = 0;
            glGetShaderInfoLog(shaders[s], info_log_size, nullptr, info_log);
            report_error("%s", info_log);
        }
        glAttachShader(program, shaders[s]);
        CHECK_GL_ERROR();
    }

    // Locations take effect only at link time, so these calls must come before glLinkProgram.
    // Names a shader does not declare are ignored.
    glBindAttribLocation(program, 0, "vertex");
    glBindAttribLocation(program, 1, "coord");
    glBindAttribLocation(program, 2, "normal");
    // Several names share an output number, so a shader may use whichever naming it likes: output1
    // and output_colour1 both reach draw buffer 1.
    glBindFragDataLocation(program, 0, "output_colour");
    glBindFragDataLocation(program, 0, "output0");
    glBindFragDataLocation(program, 1, "output1");
    glBindFragDataLocation(program, 0, "output_colour0");
    glBindFragDataLocation(program, 1, "output_colour1");
    CHECK_GL_ERROR();

    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        report_error("\nProgramInfoLog: \n\n");
        info_log[0] = 0;
        glGetProgramInfoLog(program, info_log_size, nullptr, info_log);
        report_error("%s", info_log);
    }

    // glDeleteShader only marks a shader that is still attached, so detaching comes first to free
    // it at once.
    for (int s = 0; s < 3; ++s) {
        if (paths[s])
            glDetachShader(program, shaders[s]);
    }
    for (int s = 0; s < 3; ++s) {
        if (paths[s])
            glDeleteShader(shaders[s]);
    }

    if (!linked) {
        // A program that failed to link cannot be used or queried without a
        // GL error; leave it out so the show goes on.
        glDeleteProgram(program);
        CHECK_GL_ERROR();
        return 0;
    }
    glUseProgram(program);
    CHECK_GL_ERROR();
    return program;
}

void Shader::load(const char* vertex_path, const char* geometry_path, const char* fragment_path)
{
    program = build_program(vertex_path, geometry_path, fragment_path);
    // Set even when program is 0, so it means that a build was tried, not that it worked.
    loaded = true;
}

void Shader::use() const
{
    glUseProgram(program);
}

void Shader::destroy()
{
    // Deleting name 0 has no effect; skipping the call keeps CPU-only owners
    // (tests, scenes never loaded) free of GL.
    if (program)
        glDeleteProgram(program);
    // Cleared so that the destructor, running after an explicit destroy, does not delete the name
    // twice.
    program = 0;
}

GLint Shader::location(const char* name) const
{
    // Querying program 0 would raise a GL error; -1 makes set_uniform return early.
    if (!program)
        return -1;
    return glGetUniformLocation(program, name);
}

// Looks the name up; an absent uniform (or a left-out program) costs nothing more.
template <typename Set>
void Shader::set_uniform(const char* name, Set set) const
{
    // The setters pass lambdas using glProgramUniform calls, which name their program, so the
    // shader need not be in use and the current program stays bound.
    GLint loc = location(name);
    if (loc < 0)
        return;
    set(loc);
    CHECK_GL_ERROR();
}

void Shader::set_int(const char* name, int v) const
{
    set_uniform(name, [&](GLint loc) { glProgramUniform1i(program, loc, v); });
}

void Shader::set_int2(const char* name, int a, int b) const
{
    set_uniform(name, [&](GLint loc) { glProgramUniform2i(program, loc, a, b); });
}

void Shader::set_float(const char* name, float v) const
{
    set_uniform(name, [&](GLint loc) { glProgramUniform1f(program, loc, v); });
}

void Shader::set_float2(const char* name, float a, float b) const
{
    set_uniform(name, [&](GLint loc) { glProgramUniform2f(program, loc, a, b); });
}

void Shader::set_float3(const char* name, float a, float b, float c) const
{
    set_uniform(name, [&](GLint loc) { glProgramUniform3f(program, loc, a, b, c); });
}

void Shader::set_float4(const char* name, float a, float b, float c, float d) const
{
    set_uniform(name, [&](GLint loc) { glProgramUniform4f(program, loc, a, b, c, d); });
}

void Shader::set_mat4(const char* name, int count, bool transpose, const float* m) const
{
    set_uniform(name,
                [&](GLint loc) { glProgramUniformMatrix4fv(program, loc, count, transpose ? GL_TRUE : GL_FALSE, m); });
}
