#version 330
// Ink strand points into view space; the weight (coord.x) scales the width.
in vec3 vertex;
in vec2 coord;
uniform mat4 modelview;
out vec3 view_point;
out float weight;

void main()
{
    vec4 view = modelview * vec4(vertex, 1.0);
    view_point = view.xyz;
    weight = coord.x;
    gl_Position = view;
}
