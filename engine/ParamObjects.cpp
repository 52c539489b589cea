/*
 * Turns a step's named values into a visibility test, a matrix and shader inputs. For each object,
 * draw_param_objects tests the band, binds the mesh, sets the pattern uniforms and the matrix, and
 * draws last. The draw relies on that order, since it reads whichever buffers and program are
 * current.
 */
#include "ParamObjects.h"
#include "Log.h"
#include <cmath>

float param_value(ParamStep& step, const char* name) { return step.values[name]; }

bool param_band_visible(ParamStep& step, bool background_pass, float y, float back_margin, float front_margin)
{
    const bool background = param_value(step, "background") > 0.5f;
    if (background != background_pass)
        return false;
    const float margin = background_pass ? back_margin : front_margin;
    // height_to is the lower end: from 0 to -20 with margin 5 is visible for y from -25 to 5.
    return step.section->height_to - margin <= y && y <= step.section->height_from + margin;
}

Mat4 param_object_matrix(ParamStep& step, float t, float drop, float spin, float position_scale)
{
    const float ax = param_value(step, "rot_x") + t * param_value(step, "rot_spd_x") * spin;
    const float ay = param_value(step, "rot_y") + t * param_value(step, "rot_spd_y") * spin;
    const float az = param_value(step, "rot_z") + t * param_value(step, "rot_spd_z") * spin;
    const float as = t * param_value(step, "section_rot_spd");
    const float d = param_value(step, "distance"), a = param_value(step, "angle");
    // drop is subtracted before scaling, so position_scale stretches the fall too.
    const Vec3 p = position_scale * Vec3{d * std::cos(a), param_value(step, "height") - drop, d * std::sin(a)};
    // Applied right to left: scale, tumble, move out, then swing around the y axis with the
    // section.
    return Mat4::rotation_y(as) * Mat4::translation(p.x, p.y, p.z) * Mat4::rotation_z(az) * Mat4::rotation_y(ay) *
           Mat4::rotation_x(ax) *
           Mat4::scale(param_value(step, "sca_x"), param_value(step, "sca_y"), param_value(step, "sca_z"));
}

void set_param_pattern_uniforms(const Shader& shader, ParamStep& step, float brightness_scale)
{
    // ptn_brightness is passed on unscaled, unlike the layer brightnesses.
    static const struct {
        const char* name;
        bool brightness; // a layer's brightness, scaled
    } uniforms[] = {
        {"ptn_thickness", false}, {"ptn_brightness", false}, {"ptn_scroll", false}, {"ptn_frequency", false},
        {"shimmer", false},       {"l0_scroll", false},      {"l0_brightness", true}, {"l1_scroll", false},
        {"l1_brightness", true},  {"l2_scroll", false},      {"l2_brightness", true}, {"ambient", false},
    };
    for (const auto& u : uniforms) {
        const float v = param_value(step, u.name);
        shader.set_float(u.name, u.brightness ? v * brightness_scale : v);
    }
}

void draw_param_mesh(const Mesh& mesh)
{
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, (const void*)(size_t(mesh.vcount) * sizeof(Vec3)));
    // The range ends at the last vertex, so vcount must be at least 1.
    glDrawRangeElements(GL_TRIANGLES, 0, mesh.vcount - 1, GLsizei(mesh.tcount * 3), GL_UNSIGNED_INT, (const void*)0);
    CHECK_GL_ERROR();
}
