#version 330
// The unit square of the quad buffer, stretched over the viewport.
in vec2 vertex;

void main()
{
    gl_Position = vec4(vertex * 2.0 - 1.0, 0.0, 1.0);
}
