/*
 * Records the GL calls of a program while a GlRecorder is active, and passes each wrapped call on
 * to the driver. GLEW entry points are function pointers, swapped for recording forms by start()
 * and put back by stop(); the GL 1.0/1.1 functions are defined here under their own names and find
 * libGL's through dlsym. Every recorded call adds an event to one ordered list, and draws, clears
 * and uniforms also get a fuller record that the event points to by index. The queries at the end
 * work on those lists. GLEW must be initialised before start(), as an entry point still null is
 * not hooked.
 */
#include "gl_recorder.h"
#include <dlfcn.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The recorder being filled, null when none is; the wrappers then only forward their calls.
GlRecorder* active = nullptr;

// The two tables run in parallel: entry t of one is the target whose binding entry t of the other
// queries. A new target needs a line in both.
const GLenum recorded_targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                   GL_TEXTURE_2D_ARRAY};
const GLenum binding_queries[] = {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D,
                                  GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_BINDING_2D_ARRAY};

// libGL's own definition of a GL 1.0/1.1 entry point this file replaces.
template <typename Fn>
Fn next_gl(const char* name)
{
    // RTLD_NEXT skips this definition and finds the one after it in the search order. An ordinary
    // lookup would return the wrapper itself, which would then call itself without end.
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "gl_recorder: libGL has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}

} // namespace

// The GLEW entry points recorded, swapped in by start() and out by stop().
#define GLEW_HOOKS(X)                                                                                              \
    X(UseProgram) X(BindFramebuffer) X(DrawBuffers) X(ActiveTexture) X(BindSampler) X(DrawRangeElements)          \
    X(Uniform1f) X(Uniform1i) X(UniformMatrix4fv) X(ProgramUniform1f) X(ProgramUniform2f) X(ProgramUniform3f)     \
    X(ProgramUniform4f) X(ProgramUniform1i) X(ProgramUniform2i) X(ProgramUniformMatrix4fv)

#define DECLARE_REAL(n) decltype(__glew##n) real_##n = nullptr;
namespace {
// One saved pointer per hooked entry point, null until install() finds that entry point loaded.
GLEW_HOOKS(DECLARE_REAL)
} // namespace
#undef DECLARE_REAL

// What the wrappers add to the active recorder.
struct GlRecording {
    static GlRecorder* on() { return active; }

    static void note(GlCall call, GLint a = 0, GLint b = 0, GLint c = 0, GLint d = 0)
    {
        // Arguments a call doesn't have stay 0. The item index is 0 too, as these events have no
        // record in another list.
        if (active)
            active->event_list.push_back({call, {a, b, c, d}, 0});
    }

    static GLint current_program()
    {
        GLint p = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &p);
        return p;
    }

    static int active_unit()
    {
        GLint t = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &t);
        return t - GL_TEXTURE0;
    }

    // The name of a program's uniform location; the program's names are
    // looked up once per recording.
    static std::string location_name(GLuint program, GLint location)
    {
        auto found = active->location_names.find(program);
        if (found == active->location_names.end()) {
            // The entry is made even when the program turns out to have no names, so that the
            // lookup is not repeated. start() clears the map; until then a program that is linked
            // again keeps the names read first.
            std::map<GLint, std::string>& names = active->location_names[program];
            GLint count = 0;
            // Asking an invalid program for its uniforms would raise a GL error of the recorder's
            // own making. With count left at 0, its uniforms are named by location number.
            if (program && glIsProgram(program))
                glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
            for (GLint i = 0; i < count; ++i) {
                char buf[256];
                GLint size = 0;
                GLenum type = 0;
                glGetActiveUniform(program, (GLuint)i, sizeof buf, nullptr, &size, &type, buf);
                std::string base = buf;
                // GL reports an array by its first element. "w[0]" of size 3 is entered as "w",
                // "w[1]" and "w[2]", each under its own location, so a test finds the start of the
                // array by its plain name.
                if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
                    base.resize(base.size() - 3);
                for (GLint k = 0; k < size; ++k) {
                    const std::string n = k ? base + "[" + std::to_string(k) + "]" : base;
                    const GLint loc = glGetUniformLocation(program, n.c_str());
                    // Members of uniform blocks have no location and are left out.
                    if (loc >= 0)
                        names[loc] = n;
                }
            }
            found = active->location_names.find(program);
        }
        auto n = found->second.find(location);
        return n != found->second.end() ? n->second : "location " + std::to_string(location);
    }

    // program 0: the program in use (glUniform*).
    template <typename T>
    static void uniform(GLuint program, GLint location, const T* v, int n, bool integer)
    {
        // GL ignores a set at location -1, so it isn't recorded either: a uniform the program
        // lacks looks the same as one never set.
        if (!active || location < 0)
            return;
        if (!program)
            program = (GLuint)current_program();
        // The event number is the size of the list before the push, which is the index the event
        // gets on the next line. Both pushes must keep this order for the indices to agree.
        // Integers are stored as floats, with the flag to tell them apart.
        RecordedUniform u{program, location_name(program, location), std::vector<float>(v, v + n), integer,
                          active->event_list.size()};
        active->event_list.push_back({GlCall::uniform, {(GLint)program, location, 0, 0}, active->uniform_list.size()});
        active->uniform_list.push_back(std::move(u));
    }

    // 4 x 4 matrices, kept column-major as GL holds them.
    static void matrices(GLuint program, GLint location, GLsizei count, GLboolean transpose, const GLfloat* v)
    {
        if (!active)
            return;
        std::vector<float> m(v, v + (size_t)count * 16);
        if (transpose)
            for (GLsizei k = 0; k < count; ++k)
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        m[(size_t)k * 16 + c * 4 + r] = v[(size_t)k * 16 + r * 4 + c];
        // All the matrices of one call make a single record of count * 16 values, under the name
        // of the first location.
        uniform(program, location, m.data(), (int)m.size(), false);
    }

    // Asks the driver for the state instead of replaying the events, so that whatever was set
    // before start() or through calls without a wrapper is seen as well. Needs install() to have
    // run, for real_ActiveTexture.
    static GlDrawState read_state()
    {
        GlDrawState s{};
        GLint v = 0;
        s.program = (GLuint)current_program();
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
        s.draw_framebuffer = (GLuint)v;
        // The window has no colour attachment 0 to query. colour_texture0 stays 0 for it, and also
        // for a framebuffer whose attachment is not a texture.
        if (s.draw_framebuffer) {
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &v);
            if (v == GL_TEXTURE) {
                glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &v);
                s.colour_texture0 = (GLuint)v;
            }
        }
        for (int i = 0; i < 4; ++i) {
            glGetIntegerv(GL_DRAW_BUFFER0 + i, &v);
            s.draw_buffers[i] = (GLenum)v;
        }
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        s.blend = glIsEnabled(GL_BLEND);
        // Colour and alpha factors are read apart because glBlendFuncSeparate can make them
        // differ; glBlendFunc sets both pairs alike.
        const GLenum blend_queries[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
        GLenum* blend_factors[4] = {&s.blend_src, &s.blend_dst, &s.blend_src_alpha, &s.blend_dst_alpha};
        for (int i = 0; i < 4; ++i) {
            glGetIntegerv(blend_queries[i], &v);
            *blend_factors[i] = (GLenum)v;
        }
        s.depth_test = glIsEnabled(GL_DEPTH_TEST);
        GLboolean b[4] = {};
        glGetBooleanv(GL_DEPTH_WRITEMASK, b);
        s.depth_mask = b[0];
        glGetIntegerv(GL_DEPTH_FUNC, &v);
        s.depth_func = (GLenum)v;
        s.cull_face = glIsEnabled(GL_CULL_FACE);
        glGetIntegerv(GL_CULL_FACE_MODE, &v);
        s.cull_face_mode = (GLenum)v;
        glGetIntegerv(GL_FRONT_FACE, &v);
        s.front_face = (GLenum)v;
        glGetBooleanv(GL_COLOR_WRITEMASK, b);
        for (int i = 0; i < 4; ++i)
            s.colour_mask[i] = b[i];
        s.clip_distance0 = glIsEnabled(GL_CLIP_DISTANCE0);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear_colour);
        s.active_unit = active_unit();
        for (int unit = 0; unit < recorded_units; ++unit) {
            // Bindings can only be queried for the active unit, so the loop has to switch units.
            // It uses the real entry point, as the hooked one would add events the program never
            // caused.
            real_ActiveTexture(GL_TEXTURE0 + unit);
            for (size_t t = 0; t < sizeof recorded_targets / sizeof *recorded_targets; ++t) {
                glGetIntegerv(binding_queries[t], &v);
                // Only bound textures are listed; GlDrawState::texture() answers 0 for the rest.
                if (v)
                    s.textures.push_back({unit, recorded_targets[t], (GLuint)v});
            }
            glGetIntegerv(GL_SAMPLER_BINDING, &v);
            s.samplers[unit] = (GLuint)v;
        }
        // Without this the program's next glBindTexture would land on the last unit looked at.
        real_ActiveTexture(GL_TEXTURE0 + s.active_unit);
        return s;
    }

    // The lowest and highest vertex an element draw reads; false for none.
    static bool index_range(GLsizei count, GLenum type, const void* indices, GLuint& lo, GLuint& hi)
    {
        // Anything but bytes and shorts is read as 32-bit indices.
        const size_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
        if (count <= 0)
            return false;
        std::vector<unsigned char> bytes((size_t)count * size);
        GLint buffer = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
        // With an element buffer bound, `indices` is a byte offset into it; otherwise it is an
        // address in client memory.
        if (buffer)
            glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)indices, (GLsizeiptr)bytes.size(), bytes.data());
        else
            std::memcpy(bytes.data(), indices, bytes.size());
        // Starting from the extremes lets the first index replace both: indices 4, 2, 7 give lo 2
        // and hi 7.
        lo = std::numeric_limits<GLuint>::max();
        hi = 0;
        for (GLsizei i = 0; i < count; ++i) {
            GLuint k;
            if (size == 1) {
                k = bytes[i];
            } else if (size == 2) {
                uint16_t s;
                std::memcpy(&s, &bytes[2 * (size_t)i], 2);
                k = s;
            } else {
                std::memcpy(&k, &bytes[4 * (size_t)i], 4);
            }
            lo = std::min(lo, k);
            hi = std::max(hi, k);
        }
        return true;
    }

    // The enabled attribute arrays; client-memory floats copied over the
    // vertices read, which range() gives (false: none).
    template <typename Range>
    static void read_attributes(RecordedDraw& d, Range range)
    {
        // The range is worked out at most once per draw, and only if some client array needs it,
        // since for an element draw it means reading all the indices back.
        bool have_range = false, range_known = false;
        GLuint lo = 0, hi = 0;
        for (GLuint i = 0; i < (GLuint)recorded_attributes; ++i) {
            GLint enabled = 0;
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (!enabled)
                continue;
            RecordedAttribute a{i, 0, 0, 0, 0, nullptr, 0, {}};
            GLint v = 0;
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &v);
            a.type = (GLenum)v;
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &v);
            a.buffer = (GLuint)v;
            void* pointer = nullptr;
            glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            a.pointer = pointer;
            // Client memory may be reused as soon as the draw returns, so its floats are copied
            // now. An array in a buffer keeps only the buffer's name and the offset in `pointer`,
            // with no data.
            if (!a.buffer && a.type == GL_FLOAT && a.size >= 1 && a.size <= 4 && pointer) {
                if (!range_known) {
                    have_range = range(lo, hi);
                    range_known = true;
                }
                if (have_range) {
                    // A stride of 0 means tightly packed: three floats give 12 bytes.
                    const size_t stride = a.stride ? (size_t)a.stride : sizeof(float) * a.size;
                    a.first = lo;
                    // The copy drops the stride and starts at vertex lo. With lo 4, hi 7 and size
                    // 2 it holds 8 floats, and vertex 5 begins at data[2].
                    a.data.resize((size_t)(hi - lo + 1) * a.size);
                    for (GLuint k = lo; k <= hi; ++k)
                        std::memcpy(&a.data[(size_t)(k - lo) * a.size], (const char*)pointer + k * stride,
                                    sizeof(float) * a.size);
                }
            }
            d.attributes.push_back(std::move(a));
        }
    }

    template <typename Range>
    static void draw(RecordedDraw d, Range range)
    {
        if (!active)
            return;
        // The wrappers call this before the real draw, so state and client arrays are those the
        // draw is about to use.
        d.state = read_state();
        read_attributes(d, range);
        // Neither reading above adds events, so this is the index of the event pushed next.
        // GlRecorder::uniform() relies on it to tell what was set before the draw.
        d.event = active->event_list.size();
        active->event_list.push_back({GlCall::draw, {(GLint)d.mode, d.count, 0, 0}, active->draw_list.size()});
        active->draw_list.push_back(std::move(d));
    }

    static void element_draw(const char* call, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                             const void* indices)
    {
        // start and end are kept just as the caller gave them, while the vertices copied follow
        // from the indices themselves. The range is asked for inside draw(), so the captured
        // references are still alive.
        draw(RecordedDraw{call, mode, count, 0, type, indices, start, end, {}, {}, 0},
             [&](GLuint& lo, GLuint& hi) { return index_range(count, type, indices, lo, hi); });
    }

    static void clear(GLbitfield mask)
    {
        if (!active)
            return;
        active->event_list.push_back({GlCall::clear, {(GLint)mask, 0, 0, 0}, active->clear_list.size()});
        // The event is already in the list here, so its index is size() - 1, unlike in draw(),
        // which takes the size before its push.
        active->clear_list.push_back({mask, read_state(), active->event_list.size() - 1});
    }

    static void install()
    {
#define SWAP_IN(n)                                                                                                 \
    if (__glew##n) {                                                                                               \
        real_##n = __glew##n;                                                                                      \
        __glew##n = recording_##n;                                                                                 \
    }
        // An entry point GLEW didn't load stays null, so code that tests the pointer for support
        // still gets the right answer.
        GLEW_HOOKS(SWAP_IN)
#undef SWAP_IN
    }

    static void uninstall()
    {
#define SWAP_OUT(n)                                                                                                \
    if (real_##n)                                                                                                  \
        __glew##n = real_##n;
        // Only names with a saved pointer are put back; the others were never replaced.
        GLEW_HOOKS(SWAP_OUT)
#undef SWAP_OUT
    }

    // The recording forms of the GLEW entry points.
    static void GLAPIENTRY recording_UseProgram(GLuint p)
    {
        note(GlCall::use_program, (GLint)p);
        real_UseProgram(p);
    }
    static void GLAPIENTRY recording_BindFramebuffer(GLenum target, GLuint fb)
    {
        note(GlCall::bind_framebuffer, (GLint)target, (GLint)fb);
        real_BindFramebuffer(target, fb);
    }
    static void GLAPIENTRY recording_DrawBuffers(GLsizei n, const GLenum* bufs)
    {
        // Holds the count and the first three buffers. The state of a draw lists four, read from
        // the driver.
        note(GlCall::draw_buffers, n, n > 0 ? (GLint)bufs[0] : 0, n > 1 ? (GLint)bufs[1] : 0,
             n > 2 ? (GLint)bufs[2] : 0);
        real_DrawBuffers(n, bufs);
    }
    static void GLAPIENTRY recording_ActiveTexture(GLenum unit)
    {
        // Kept as a unit number, 0 for GL_TEXTURE0, to match the units in GlDrawState.
        note(GlCall::active_texture, (GLint)(unit - GL_TEXTURE0));
        real_ActiveTexture(unit);
    }
    static void GLAPIENTRY recording_BindSampler(GLuint unit, GLuint sampler)
    {
        note(GlCall::bind_sampler, (GLint)unit, (GLint)sampler);
        real_BindSampler(unit, sampler);
    }
    static void GLAPIENTRY recording_DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                                       GLenum type, const void* indices)
    {
        element_draw("glDrawRangeElements", mode, start, end, count, type, indices);
        real_DrawRangeElements(mode, start, end, count, type, indices);
    }
    static void GLAPIENTRY recording_Uniform1f(GLint l, GLfloat a)
    {
        const float v[] = {a};
        uniform(0, l, v, 1, false);
        real_Uniform1f(l, a);
    }
    static void GLAPIENTRY recording_Uniform1i(GLint l, GLint a)
    {
        const GLint v[] = {a};
        uniform(0, l, v, 1, true);
        real_Uniform1i(l, a);
    }
    static void GLAPIENTRY recording_UniformMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v)
    {
        matrices(0, l, n, t, v);
        real_UniformMatrix4fv(l, n, t, v);
    }
    static void GLAPIENTRY recording_ProgramUniform1f(GLuint p, GLint l, GLfloat a)
    {
        const float v[] = {a};
        uniform(p, l, v, 1, false);
        real_ProgramUniform1f(p, l, a);
    }
    static void GLAPIENTRY recording_ProgramUniform2f(GLuint p, GLint l, GLfloat a, GLfloat b)
    {
        const float v[] = {a, b};
        uniform(p, l, v, 2, false);
        real_ProgramUniform2f(p, l, a, b);
    }
    static void GLAPIENTRY recording_ProgramUniform3f(GLuint p, GLint l, GLfloat a, GLfloat b, GLfloat c)
    {
        const float v[] = {a, b, c};
        uniform(p, l, v, 3, false);
        real_ProgramUniform3f(p, l, a, b, c);
    }
    static void GLAPIENTRY recording_ProgramUniform4f(GLuint p, GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d)
    {
        const float v[] = {a, b, c, d};
        uniform(p, l, v, 4, false);
        real_ProgramUniform4f(p, l, a, b, c, d);
    }
    static void GLAPIENTRY recording_ProgramUniform1i(GLuint p, GLint l, GLint a)
    {
        const GLint v[] = {a};
        uniform(p, l, v, 1, true);
        real_ProgramUniform1i(p, l, a);
    }
    static void GLAPIENTRY recording_ProgramUniform2i(GLuint p, GLint l, GLint a, GLint b)
    {
        const GLint v[] = {a, b};
        uniform(p, l, v, 2, true);
        real_ProgramUniform2i(p, l, a, b);
    }
    static void GLAPIENTRY recording_ProgramUniformMatrix4fv(GLuint p, GLint l, GLsizei n, GLboolean t,
                                                             const GLfloat* v)
    {
        matrices(p, l, n, t, v);
        real_ProgramUniformMatrix4fv(p, l, n, t, v);
    }
};

// The GL 1.0/1.1 entry points, in place of libGL's.
#define REAL(name) static const auto real = next_gl<decltype(&::name)>(#name)

extern "C" {

// With C linkage and libGL's own names, these definitions take the program's direct calls whether
// or not a recorder is active; with none, note() does nothing and the call just passes through.
void GLAPIENTRY glEnable(GLenum cap)
{
    // `real` is a static local, so libGL is searched on the first call only.
    REAL(glEnable);
    GlRecording::note(GlCall::enable, (GLint)cap);
    real(cap);
}

void GLAPIENTRY glDisable(GLenum cap)
{
    REAL(glDisable);
    GlRecording::note(GlCall::disable, (GLint)cap);
    real(cap);
}

void GLAPIENTRY glBlendFunc(GLenum src, GLenum dst)
{
    REAL(glBlendFunc);
    GlRecording::note(GlCall::blend_func, (GLint)src, (GLint)dst);
    real(src, dst);
}

void GLAPIENTRY glDepthMask(GLboolean flag)
{
    REAL(glDepthMask);
    GlRecording::note(GlCall::depth_mask, flag);
    real(flag);
}

void GLAPIENTRY glDepthFunc(GLenum func)
{
    REAL(glDepthFunc);
    GlRecording::note(GlCall::depth_func, (GLint)func);
    real(func);
}

void GLAPIENTRY glCullFace(GLenum mode)
{
    REAL(glCullFace);
    GlRecording::note(GlCall::cull_face, (GLint)mode);
    real(mode);
}

void GLAPIENTRY glFrontFace(GLenum mode)
{
    REAL(glFrontFace);
    GlRecording::note(GlCall::front_face, (GLint)mode);
    real(mode);
}

void GLAPIENTRY glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    REAL(glColorMask);
    GlRecording::note(GlCall::colour_mask, r, g, b, a);
    real(r, g, b, a);
}

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    REAL(glViewport);
    GlRecording::note(GlCall::viewport, x, y, w, h);
    real(x, y, w, h);
}

void GLAPIENTRY glDrawBuffer(GLenum buf)
{
    REAL(glDrawBuffer);
    GlRecording::note(GlCall::draw_buffer, (GLint)buf);
    real(buf);
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    REAL(glBindTexture);
    // The test comes first because the arguments of note() are evaluated before it can check:
    // without it each bind would query the active unit even when nothing is recorded.
    if (GlRecording::on())
        GlRecording::note(GlCall::bind_texture, GlRecording::active_unit(), (GLint)target, (GLint)texture);
    real(target, texture);
}

void GLAPIENTRY glClear(GLbitfield mask)
{
    REAL(glClear);
    GlRecording::clear(mask);
    real(mask);
}

void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    REAL(glDrawArrays);
    GlRecording::draw(RecordedDraw{"glDrawArrays", mode, count, first, 0, nullptr, 0, 0, {}, {}, 0},
                      [&](GLuint& lo, GLuint& hi) {
                          lo = (GLuint)first;
                          // first 4 and count 3 read vertices 4 to 6. For a count of 0 this is
                          // meaningless, but the false returned below keeps it from being used.
                          hi = (GLuint)(first + count - 1);
                          return count > 0;
                      });
    real(mode, first, count);
}

void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    REAL(glDrawElements);
    GlRecording::element_draw("glDrawElements", mode, 0, 0, count, type, indices);
    real(mode, count, type, indices);
}

} // extern "C"

#undef REAL

// The record and its queries.

GLuint GlDrawState::texture(int unit, GLenum target) const
{
    for (const TextureOnUnit& t : textures)
        if (t.unit == unit && t.target == target)
            return t.texture;
    return 0;
}

const float* RecordedAttribute::vertex(GLuint v) const
{
    // The first test must precede the subtraction, which is unsigned and would wrap for a vertex
    // below the copied range.
    if (v < first || v - first >= vertices())
        return nullptr;
    return &data[(size_t)(v - first) * size];
}

const RecordedAttribute* RecordedDraw::attribute(GLuint index) const
{
    for (const RecordedAttribute& a : attributes)
        if (a.index == index)
            return &a;
    return nullptr;
}

// The wrappers would otherwise go on writing to a recorder that no longer exists.
GlRecorder::~GlRecorder() { stop(); }

// Keeps the shader's address and reads its program number at each lookup, so it may be named
// before it is built. The shader must outlive the recorder's use of the label.
void GlRecorder::name(const Shader& shader, const std::string& label) { shader_names.push_back({&shader, label}); }

void GlRecorder::name(GLuint program, const std::string& label) { names[program] = label; }

std::string GlRecorder::program_name(GLuint program) const
{
    if (!program)
        return "none";
    // A label given to a program number wins over one given to a shader; among shaders the first
    // one named wins.
    auto found = names.find(program);
    if (found != names.end())
        return found->second;
    for (const auto& s : shader_names)
        if (s.first->program == program)
            return s.second;
    return "program " + std::to_string(program);
}

void GlRecorder::start()
{
    if (active && active != this) {
        std::fprintf(stderr, "gl_recorder: another recorder is recording\n");
        std::abort();
    }
    // Each start begins an empty record: draw indices and RecordedUniform pointers taken from the
    // last one no longer hold. The labels stay.
    event_list.clear();
    draw_list.clear();
    clear_list.clear();
    uniform_list.clear();
    location_names.clear();
    // Hooks go in only once. A second install() would save the recording forms as the real ones,
    // and each would then call itself without end.
    if (!active)
        GlRecording::install();
    active = this;
}

void GlRecorder::stop()
{
    // Stopping, or destroying, an idle recorder must not unhook the one at work. The lists are
    // kept, so the queries go on working after a stop.
    if (active != this)
        return;
    GlRecording::uninstall();
    active = nullptr;
}

std::vector<size_t> GlRecorder::draws_of(GLuint program, size_t first, size_t last) const
{
    std::vector<size_t> out;
    for (size_t i = first; i < last && i < draw_list.size(); ++i)
        if (draw_list[i].state.program == program)
            out.push_back(i);
    return out;
}

const RecordedUniform* GlRecorder::uniform(size_t draw, const char* name) const
{
    return draw < draw_list.size() ? uniform(draw, draw_list[draw].state.program, name) : nullptr;
}

const RecordedUniform* GlRecorder::uniform(size_t draw, GLuint program, const char* name) const
{
    if (draw >= draw_list.size())
        return nullptr;
    const size_t before = draw_list[draw].event;
    // Searches backwards for the latest set before the draw. With sets at events 3 and 9 and the
    // draw at event 7, the one at 3 is returned. A program keeps its uniforms between draws, so
    // the set may lie many draws back; one made before start() is not found.
    for (size_t i = uniform_list.size(); i-- > 0;) {
        const RecordedUniform& u = uniform_list[i];
        if (u.event < before && u.program == program && u.name == name)
            return &u;
    }
    return nullptr;
}

float GlRecorder::uniform1(size_t draw, const char* name) const
{
    const RecordedUniform* u = uniform(draw, name);
    // NaN stands for a uniform not set or not a single value. It equals nothing, so a comparison
    // in a test fails instead of passing by chance.
    return u && u->value.size() == 1 ? u->value[0] : std::numeric_limits<float>::quiet_NaN();
}

std::vector<float> GlRecorder::uniform_values(size_t draw, const char* name) const
{
    const RecordedUniform* u = uniform(draw, name);
    return u ? u->value : std::vector<float>();
}

std::vector<std::pair<std::string, int>> GlRecorder::program_runs(size_t first, size_t last) const
{
    std::vector<std::pair<std::string, int>> runs;
    GLuint previous = 0;
    for (size_t i = first; i < last && i < draw_list.size(); ++i) {
        const GLuint p = draw_list[i].state.program;
        // The check for an empty list matters when the first draw has program 0, which equals the
        // starting value of `previous`. Runs are split by program number, not label: programs 5,
        // 5, 7, 5 give counts 2, 1, 1.
        if (runs.empty() || p != previous)
            runs.push_back({program_name(p), 0});
        ++runs.back().second;
        previous = p;
    }
    return runs;
}

std::vector<std::string> GlRecorder::run_names(size_t first, size_t last) const
{
    std::vector<std::string> out;
    for (const auto& run : program_runs(first, last))
        out.push_back(run.first);
    return out;
}

// Cuts the draws into half-open spans, each closed by a draw of the program: matches at draws 2
// and 5 give [0, 3) and [3, 6). Draws after the last match belong to no span.
std::vector<std::pair<size_t, size_t>> GlRecorder::spans_ending_with(GLuint program) const
{
    std::vector<std::pair<size_t, size_t>> spans;
    size_t begin = 0;
    for (size_t i = 0; i < draw_list.size(); ++i)
        if (draw_list[i].state.program == program) {
            spans.push_back({begin, i + 1});
            begin = i + 1;
        }
    return spans;
}

std::string GlRecorder::describe(const GlEvent& e) const
{
    // Indexed by the value of GlCall, so the names must stand in the order of that enum.
    static const char* const calls[] = {
        "glEnable",      "glDisable",       "glBlendFunc",   "glDepthMask",     "glDepthFunc",   "glCullFace",
        "glFrontFace",   "glColorMask",     "glViewport",    "glBindFramebuffer", "glDrawBuffer", "glDrawBuffers",
        "glActiveTexture", "glBindTexture", "glBindSampler", "glUseProgram",    "uniform",       "draw",
        "glClear"};
    char text[160];
    switch (e.call) {
    case GlCall::uniform: {
        const RecordedUniform& u = uniform_list[e.item];
        std::string s = program_name(u.program) + "." + u.name + " =";
        for (float v : u.value) {
            std::snprintf(text, sizeof text, " %g", v);
            s += text;
        }
        return s;
    }
    case GlCall::draw: {
        const RecordedDraw& d = draw_list[e.item];
        std::snprintf(text, sizeof text, "%s #%zu (mode %d, count %d) ", d.call, e.item, (int)d.mode, (int)d.count);
        // The label is joined on as a string, so its length is not bound by the size of `text`.
        return text + program_name(d.state.program);
    }
    case GlCall::use_program:
        return "glUseProgram(" + program_name((GLuint)e.args[0]) + ")";
    default:
        // All four arguments are printed, unused ones as 0, and enums appear as decimal numbers:
        // enabling GL_BLEND reads "glEnable(3042, 0, 0, 0)".
        std::snprintf(text, sizeof text, "%s(%d, %d, %d, %d)", calls[(int)e.call], e.args[0], e.args[1], e.args[2],
                      e.args[3]);
        return text;
    }
}
