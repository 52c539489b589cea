#version 330
// Folding panels: corners in pattern space, with the face normal arriving as
// `coord` and the colour as `normal`.
uniform mat4 modelview;
uniform mat4 projection;
in vec3 vertex;
in vec3 coord;
in vec3 normal;
out vec3 face_normal;
out vec3 base_colour;
out vec2 panel_uv;

void main()
{
    // Every panel is its own four-vertex strip, so the index names the corner.
    int k = gl_VertexID & 3;
    panel_uv = vec2(float(k & 1), float(k >> 1));
    face_normal = coord;
    base_colour = normal;
    gl_Position = projection * modelview * vec4(vertex, 1.0);
}
