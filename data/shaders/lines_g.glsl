#version 330
// Each segment becomes a camera-facing ribbon of half-width "radius".
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 projection;
uniform float radius;

in vec3 view_point[];
out float across;

void main()
{
    vec3 a = view_point[0];
    vec3 b = view_point[1];
    vec3 side = cross(b - a, -(a + b) * 0.5);
    float len = length(side);
    side = len > 1e-12 ? side * (radius / len) : vec3(radius, 0.0, 0.0);
    for (int i = 0; i < 4; ++i) {
        across = (i & 1) == 0 ? -1.0 : 1.0;
        gl_Position = projection * vec4((i < 2 ? a : b) + side * across, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
