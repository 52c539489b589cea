// The steps of a parameter sequence drawn as solids: values by name, the
// band test, the placement and tumble, the pattern uniforms and the draw.
#pragma once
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
