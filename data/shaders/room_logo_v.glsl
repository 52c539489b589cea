#version 330
// The logo's cells: positions already in clip space unless the matrices say otherwise.
in vec2 vertex;
in vec2 coord;
uniform mat4 modelview;
uniform mat4 projection;
out vec2 texcoord;

void main()
{
    texcoord = coord;
    gl_Position = projection * (modelview * vec4(vertex, 0.0, 1.0));
}
