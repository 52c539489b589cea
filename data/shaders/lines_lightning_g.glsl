#version 330
// Each strip segment widened on screen: half-widths "radii" (at its start
// and end, in units of half the screen height, x corrected by "aspect_ratio")
// inside a soft halo, wound to face the viewer whatever the projection.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform vec2 radii;
uniform float aspect_ratio; // height / width

in vec3 point_colour[];
out vec3 strip_colour;
out float across; // -halo .. halo, in core radii

const float halo = 3.0;

void main()
{
    vec2 a = gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w;
    vec2 b = gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w;
    // The direction in square units, its normal back in clip units.
    vec2 d = (b - a) * vec2(1.0 / aspect_ratio, 1.0);
    float len = length(d);
    vec2 n = len > 1e-9 ? vec2(-d.y, d.x) / len : vec2(0.0, 1.0);
    n *= vec2(aspect_ratio, 1.0);

    vec2 corners[4];
    for (int i = 0; i < 4; ++i) {
        float r = (i < 2 ? radii.x : radii.y) * halo;
        float s = (i & 1) == 0 ? -1.0 : 1.0;
        corners[i] = (i < 2 ? a : b) + n * (s * r);
    }
    vec2 e1 = corners[1] - corners[0], e2 = corners[2] - corners[0];
    bool flip = e1.x * e2.y - e1.y * e2.x < 0.0;

    for (int k = 0; k < 4; ++k) {
        int i = flip ? (k ^ 1) : k;
        strip_colour = point_colour[i >> 1];
        across = ((i & 1) == 0 ? -1.0 : 1.0) * halo;
        gl_Position = vec4(corners[i], 0.0, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
