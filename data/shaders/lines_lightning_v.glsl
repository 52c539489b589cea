#version 330
// Lightning points: 2D positions, a colour each.
in vec2 vertex;
in vec3 coord;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 point_colour;

void main()
{
    point_colour = coord;
    gl_Position = projection * (modelview * vec4(vertex, 0.0, 1.0));
}
