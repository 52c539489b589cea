// The steps of a parameter sequence drawn as solids: values by name, the
// band test, the placement and tumble, the pattern uniforms and the draw.
#pragma once
#include "GlState.h"
#include "Mat.h"
#include "Mesh.h"
#include "ParamSequence.h"
#include "Shader.h"

// A parameter by name; an absent name is added with the value 0.
float param_value(ParamStep& step, const char* name);

// Whether the step belongs to the layer being drawn ("background" above 0.5
// in the background pass) and its section's band is within reach of a viewer
// at height y: height_to - margin <= y <= height_from + margin, the margin
// back_margin in the background pass and front_margin in the foreground.
bool param_band_visible(ParamStep& step, bool background_pass, float y, float back_margin, float front_margin);

// R_y(t section_rot_spd) T(position_scale (d cos a, height - drop, d sin a))
// R_z(az) R_y(ay) R_x(ax) S, each angle rot + t rot_spd spin: the object's
// place and tumble at time t, before the camera.
Mat4 param_object_matrix(ParamStep& step, float t, float drop = 0.0f, float spin = 1.0f,
                         float position_scale = 1.0f);

// The twelve pattern uniforms of a step, the three layer brightnesses times
// brightness_scale.
void set_param_pattern_uniforms(const Shader& shader, ParamStep& step, float brightness_scale);

// Points attributes 0 and 2 into the bound mesh's buffer (positions, then the
// normals block) and draws it; GL errors checked.
void draw_param_mesh(const Mesh& mesh);

// How one layer of a sequence's objects is drawn: the layer and the viewer's
// height with the band test's margins, the objects' clock, how far out they
// stand and how bright their pattern layers are, a volume bound on unit 0 for
// each object (0: none bound), and whether each object gets its own "time"
// (t time_scale + time_offset).
struct ParamLayerDrawing {
    bool background_pass;
    float y;
    float back_margin, front_margin;
    float t;
    float position_scale;
    float brightness_scale;
    GLuint volume;
    bool object_time;
};

// What one object is drawn with: its mesh, how far it has fallen and the
// factor on its rotation speeds.
struct ParamObjectShape {
    Mesh* mesh;
    float drop;
    float spin;
};

// The visible objects of the sequence, in order, with the program through
// view; shape(step, index) gives each visible one's mesh and fall.
template <typename Shape>
void draw_param_objects(const Shader& shader, ParamSequence& sequence, const Mat4& view,
                        const ParamLayerDrawing& drawing, Shape shape)
{
    shader.use();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
        ParamStep& step = sequence.steps[i];
        if (!param_band_visible(step, drawing.background_pass, drawing.y, drawing.back_margin, drawing.front_margin))
            continue;
        const ParamObjectShape object = shape(step, (int)i);
        object.mesh->bind();
        if (drawing.object_time)
            shader.set_float("time", drawing.t * param_value(step, "time_scale") + param_value(step, "time_offset"));
        set_param_pattern_uniforms(shader, step, drawing.brightness_scale);
        if (drawing.volume)
            bind_texture(0, GL_TEXTURE_3D, drawing.volume);
        const Mat4 modelview =
            view * param_object_matrix(step, drawing.t, object.drop, object.spin, drawing.position_scale);
        shader.set_mat4("modelview", 1, false, modelview.data());
        draw_param_mesh(*object.mesh);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
}
