#version 330
// Line strips into view space; the geometry stage makes ribbons of them.
in vec3 vertex;
in vec2 coord;
uniform mat4 modelview;
out vec3 view_point;
out vec2 line_coord;

void main()
{
    vec4 view = modelview * vec4(vertex, 1.0);
    view_point = view.xyz;
    line_coord = coord;
    gl_Position = view;
}
