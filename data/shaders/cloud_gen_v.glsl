#version 330
// One layer of the cloud volume: the full square.
in vec2 vertex;
out vec2 cell;

void main()
{
    cell = vertex * 0.5 + 0.5;
    gl_Position = vec4(vertex, 0.0, 1.0);
}
