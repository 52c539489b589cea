#version 330
// A credit card: corners already in clip space.
in vec2 vertex;
in vec2 coord;
out vec2 texcoord;

void main()
{
    texcoord = coord;
    gl_Position = vec4(vertex, 0.0, 1.0);
}
