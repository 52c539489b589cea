#version 330
// The quad buffer's unit square over the whole viewport.
in vec2 vertex;

void main()
{
    gl_Position = vec4(2.0 * vertex - 1.0, 0.0, 1.0);
}
