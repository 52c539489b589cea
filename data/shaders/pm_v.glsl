#version 330
// Half-screen strip over the particle state textures.
in vec2 vertex;

void main()
{
    gl_Position = vec4(vertex, 0.0, 1.0);
}
