#version 330
// The arc billboard: a camera-facing square about the burning tetrahedron.
in vec2 vertex;
in vec2 coord;
uniform mat4 modelview;
uniform mat4 projection;
out vec2 arc_coord;

void main()
{
    arc_coord = coord;
    gl_Position = projection * (modelview * vec4(vertex, 0.0, 1.0));
}
