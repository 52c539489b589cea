#version 330
// Line vertices into view space for the widening stage.
in vec3 vertex;
uniform mat4 modelview;
out vec3 view_point;

void main()
{
    vec4 v = modelview * vec4(vertex, 1.0);
    view_point = v.xyz;
    gl_Position = v;
}
