// Records the GL calls of a stretch of rendering (one frame, say), so a test
// can hold what the frame set and drew against a table of expectations.
//
//     GlRecorder rec;
//     rec.name(scene.forrest4_shader, "slabs");       // programs by name
//     rec.start();
//     runner.render_at(1.5);
//     rec.stop();
//     for (size_t i : rec.draws_of(scene.forrest4_shader)) {
//         const RecordedDraw& d = rec.draws()[i];
//         EXPECT_FALSE(d.state.blend);                      // in force at the draw
//         EXPECT_FLOAT_EQ(rec.uniform1(i, "clip_side"), 1); // last set before it
//     }
//     rec.run_names(0, rec.draws().size()); // {"slabs", "trails", ...} in order
//
// What is recorded, in call order (events()):
// - uniform sets: the glUniform* (on the program in use) and glProgramUniform*
//   forms the engine calls, with the program, the uniform's name and its
//   value (uniforms()); sampler units are int uniforms like any other;
// - draws: glDrawArrays, glDrawElements and glDrawRangeElements with their
//   arguments, the GL state in force (read back from GL at the draw, whatever
//   path set it; the texture drawn into included) and a copy of each enabled
//   client-memory float attribute over the vertices the draw reads (draws());
// - clears, with the same state (clears());
// - the state calls: glEnable, glDisable, glBlendFunc, glDepthMask,
//   glDepthFunc, glCullFace, glFrontFace, glColorMask, glViewport,
//   glBindFramebuffer, glDrawBuffer, glDrawBuffers, glActiveTexture,
//   glBindTexture, glBindSampler, glUseProgram.
// Uniform values set before start() (samplers at load, say) are not in the
// record; uniform_int/uniform_float of gl_context.h read what a program holds.
//
// How: GL 1.2 and later entry points are GLEW's function pointers, swapped for
// recording ones from start() to stop(). The GL 1.0 and 1.1 calls are libGL
// symbols: this file defines them in the GL test executables (the gl_recorder
// library) and forwards each to libGL's through dlsym(RTLD_NEXT); while no
// recorder runs they only forward. One recorder records at a time. Reading
// the state back costs about 100 glGet calls a draw: a few milliseconds on a
// frame of 600 draws.
#pragma once
#include "Shader.h"
#include "gl.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int recorded_units = 16;       // texture units read back at a draw
constexpr int recorded_attributes = 8;   // vertex attributes read back at a draw

struct TextureOnUnit {
    int unit;
    GLenum target; // GL_TEXTURE_1D, _2D, _3D, _CUBE_MAP or _2D_ARRAY
    GLuint texture;
};

// The GL state in force at a draw or clear.
struct GlDrawState {
    GLuint program;
    GLuint draw_framebuffer;
    GLuint colour_texture0; // on colour attachment 0 of draw_framebuffer; 0 for the window, none or a renderbuffer
    GLenum draw_buffers[4]; // GL_NONE past the buffers in use
    GLint viewport[4];
    bool blend;
    GLenum blend_src, blend_dst;             // the RGB factors
    GLenum blend_src_alpha, blend_dst_alpha;
    bool depth_test;
    bool depth_mask;
    GLenum depth_func;
    bool cull_face;
    GLenum cull_face_mode;
    GLenum front_face;
    bool colour_mask[4];
    bool clip_distance0;
    int active_unit;
    float clear_colour[4];
    GLuint samplers[recorded_units];     // sampler objects by unit, 0 for none
    std::vector<TextureOnUnit> textures; // the non-zero bindings, by unit then target

    // The texture bound to target on the unit, 0 for none.
    GLuint texture(int unit, GLenum target) const;
};

// An enabled vertex attribute array at a draw.
struct RecordedAttribute {
    GLuint index;
    GLint size;     // components per vertex
    GLenum type;
    GLsizei stride;
    GLuint buffer;  // 0: client memory
    const void* pointer; // the offset into buffer, or the client address
    // Client-memory GL_FLOAT arrays only: the vertices first .. first + n - 1
    // the draw reads, size floats each (empty otherwise).
    GLuint first;
    std::vector<float> data;

    size_t vertices() const { return size > 0 ? data.size() / (size_t)size : 0; }
    // Vertex v's components, null when not copied.
    const float* vertex(GLuint v) const;
};

struct RecordedDraw {
    const char* call;  // "glDrawArrays", "glDrawElements" or "glDrawRangeElements"
    GLenum mode;
    GLsizei count;
    GLint first;           // glDrawArrays
    GLenum index_type;     // the element draws
    const void* indices;   // offset into the element buffer, or the client address
    GLuint start, end;     // glDrawRangeElements
    GlDrawState state;
    std::vector<RecordedAttribute> attributes;
    size_t event; // index in events()

    // The enabled attribute array of that index, null when not enabled.
    const RecordedAttribute* attribute(GLuint index) const;
};

struct RecordedClear {
    GLbitfield mask;
    GlDrawState state;
    size_t event;
};

struct RecordedUniform {
    GLuint program;
    std::string name;         // as GLSL names it; array elements "name[k]" past 0
    std::vector<float> value; // a matrix column-major, as GL holds it
    bool integer;             // set by glUniform*i / glProgramUniform*i
    size_t event;
};

enum class GlCall {
    enable, disable, blend_func, depth_mask, depth_func, cull_face, front_face, colour_mask, viewport,
    bind_framebuffer, draw_buffer, draw_buffers, active_texture, bind_texture, bind_sampler, use_program,
    uniform, draw, clear
};

struct GlEvent {
    GlCall call;
    GLint args[4]; // the call's arguments (glDrawBuffers: count, then the first three buffers)
    size_t item;   // uniform, draw and clear: index in uniforms(), draws() or clears()
};

class GlRecorder {
public:
    GlRecorder() = default;
    ~GlRecorder(); // stops
    GlRecorder(const GlRecorder&) = delete;
    GlRecorder& operator=(const GlRecorder&) = delete;

    // Names a program for the queries and messages. A Shader's program is
    // read when a name is asked for, so it may be loaded later (the shader
    // must outlive the recorder's queries).
    void name(const Shader& shader, const std::string& label);
    void name(GLuint program, const std::string& label);
    // The label given, "none" for 0, else "program N".
    std::string program_name(GLuint program) const;

    // Starts afresh (the record of a previous run is dropped); stop() ends it.
    void start();
    void stop();

    const std::vector<GlEvent>& events() const { return event_list; }
    const std::vector<RecordedDraw>& draws() const { return draw_list; }
    const std::vector<RecordedClear>& clears() const { return clear_list; }
    const std::vector<RecordedUniform>& uniforms() const { return uniform_list; }

    // The indices in draws() of the draws with that program among draws
    // [first, last), in order.
    std::vector<size_t> draws_of(GLuint program, size_t first = 0, size_t last = SIZE_MAX) const;
    std::vector<size_t> draws_of(const Shader& shader, size_t first = 0, size_t last = SIZE_MAX) const
    {
        return draws_of(shader.program, first, last);
    }
    // The last value set on the draw's program (or on program) under that
    // name before the draw; null when the record sets none.
    const RecordedUniform* uniform(size_t draw, const char* name) const;
    const RecordedUniform* uniform(size_t draw, GLuint program, const char* name) const;
    // Its one component; NaN when unset or not one component.
    float uniform1(size_t draw, const char* name) const;
    // Its components; empty when unset.
    std::vector<float> uniform_values(size_t draw, const char* name) const;

    // The programs of draws [first, last) as runs: {"slabs", 2}, {"trails", 20} ...
    std::vector<std::pair<std::string, int>> program_runs(size_t first, size_t last) const;
    // Only the names of those runs.
    std::vector<std::string> run_names(size_t first, size_t last) const;
    // The draws cut into spans [begin, end), each ending just after a draw
    // with that program (a motion-blur sample ends with its accumulation,
    // say); draws after the last such draw are left out.
    std::vector<std::pair<size_t, size_t>> spans_ending_with(GLuint program) const;
    std::vector<std::pair<size_t, size_t>> spans_ending_with(const Shader& shader) const
    {
        return spans_ending_with(shader.program);
    }
    // An event as text, e.g. "glBlendFunc(1, 1)" or "glDrawArrays #3 lightning".
    std::string describe(const GlEvent& event) const;

private:
    friend struct GlRecording;
    std::vector<GlEvent> event_list;
    std::vector<RecordedDraw> draw_list;
    std::vector<RecordedClear> clear_list;
    std::vector<RecordedUniform> uniform_list;
    std::map<GLuint, std::string> names;
    std::vector<std::pair<const Shader*, std::string>> shader_names;
    // Uniform locations to names, per program, filled as sets arrive.
    std::map<GLuint, std::map<GLint, std::string>> location_names;
};
