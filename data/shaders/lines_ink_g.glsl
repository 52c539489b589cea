#version 330
// Each segment of a strand becomes a capsule in view space: half-width
// "radii" times the point's weight at either end, rounded ends, so the
// segments of a strip join without seams or corners. The fragment stage cuts
// the capsule out of the quad drawn around it.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 projection;
uniform vec2 radii;

in vec3 view_point[];
in float weight[];
out vec2 ink_point;            // the fragment's view-space position
flat out vec2 segment_start;
flat out vec2 segment_end;
flat out vec2 segment_widths;

void emit(vec2 p)
{
    ink_point = p;
    gl_Position = projection * vec4(p, view_point[0].z, 1.0);
    EmitVertex();
}

void main()
{
    vec2 a = view_point[0].xy;
    vec2 b = view_point[1].xy;
    vec2 d = b - a;
    float len = length(d);
    vec2 along = len > 1e-9 ? d / len : vec2(0.0, 1.0);
    vec2 side = vec2(-along.y, along.x);
    float wa = radii.x * weight[0];
    float wb = radii.y * weight[1];
    float w = max(wa, wb);
    segment_start = a;
    segment_end = b;
    segment_widths = vec2(wa, wb);
    emit(a - along * w - side * w);
    emit(a - along * w + side * w);
    emit(b + along * w - side * w);
    emit(b + along * w + side * w);
    EndPrimitive();
}
