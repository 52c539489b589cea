#version 330
// One layer of the cloud volume: the quad covers the 64x64 layer.
in vec2 vertex;
out vec2 texcoord;

void main()
{
    texcoord = vertex * 0.5 + 0.5;
    gl_Position = vec4(vertex, 0.0, 1.0);
}
