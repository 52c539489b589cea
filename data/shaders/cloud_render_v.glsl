#version 330
// The cloud's screen rectangle.
in vec2 vertex;
out vec2 ndc;
out vec2 rect_uv;

void main()
{
    ndc = vertex;
    // Corners 0 .. 3 run counter-clockwise from the lower left.
    rect_uv = vec2(gl_VertexID == 1 || gl_VertexID == 2 ? 1.0 : 0.0, gl_VertexID >= 2 ? 1.0 : 0.0);
    gl_Position = vec4(vertex, 0.0, 1.0);
}
