#version 330
// Creature quads: world-space corners, per-corner coordinates on attribute 2.
in vec3 vertex;
layout(location = 2) in vec2 corner_coord;
uniform mat4 modelview;
uniform mat4 projection;
out vec2 quad_coord;
out float view_depth;

void main()
{
    vec4 view = modelview * vec4(vertex, 1.0);
    quad_coord = corner_coord;
    view_depth = -view.z;
    gl_Position = projection * view;
}
