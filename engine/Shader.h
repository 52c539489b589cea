// GL programs built from GLSL files, fed their uniforms by name.
#pragma once
#include "gl.h"

// Reads a file into a shader object's source, in pieces of at most 1023
// characters each ending at a line end; at most 1024 pieces.
void load_shader_source(GLuint shader, const char* path);

// Builds a program from up to three stage files (null leaves a stage out).
// A program that does not link is deleted and 0 is returned, so nothing
// ever uses a broken program; the failure is in the log.
GLuint build_program(const char* vertex_path, const char* geometry_path, const char* fragment_path);

struct Shader {
    GLuint program;
    bool loaded;

    void load(const char* vertex_path, const char* geometry_path, const char* fragment_path);
    void use() const;
    void destroy();
    ~Shader() { destroy(); }

    void set_int(const char* name, int v) const;
    void set_int2(const char* name, int a, int b) const;
    void set_float(const char* name, float v) const;
    void set_float2(const char* name, float a, float b) const;
    void set_float3(const char* name, float a, float b, float c) const;
    void set_float4(const char* name, float a, float b, float c, float d) const;
    void set_mat4(const char* name, int count, bool transpose, const float* m) const;

private:
    GLint location(const char* name) const;
    template <typename Set>
    void set_uniform(const char* name, Set set) const;
};
