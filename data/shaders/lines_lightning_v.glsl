#version 330
// Lightning strips: 2D points with a colour each (coord).
in vec2 vertex;
in vec3 coord;
uniform mat4 modelview;
out vec3 point_colour;

void main()
{
    point_colour = coord;
    gl_Position = modelview * vec4(vertex, 0.0, 1.0);
}
