#version 330
// Each segment becomes a camera-facing ribbon of half-widths "radii" (start,
// end). Ribbons thinner than about a pixel are drawn at that width with their
// strength lowered to match, so fine strands fade instead of breaking up.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 projection;
uniform vec2 radii;

in vec3 view_point[];
in vec2 line_coord[];
out vec2 ribbon;        // x across (-1..1), y the strip's coordinate
out float strength;
out float view_depth;

// Smallest half-width, in near-plane units per unit of depth.
const float min_half_width = 0.004;

void emit(vec3 p, vec3 side, float w, float across, float s, vec2 coord)
{
    ribbon = vec2(across, coord.y);
    strength = s;
    view_depth = -p.z;
    gl_Position = projection * vec4(p + side * (w * across), 1.0);
    EmitVertex();
}

void main()
{
    vec3 a = view_point[0];
    vec3 b = view_point[1];
    vec3 d = b - a;
    float len = length(d);
    vec3 along = len > 1e-7 ? d / len : vec3(0.0, 1.0, 0.0);
    vec3 eye = normalize(-(a + b) * 0.5 + vec3(0.0, 0.0, 1e-6));
    vec3 side = cross(along, eye);
    float side_len = length(side);
    side = side_len > 1e-6 ? side / side_len : vec3(1.0, 0.0, 0.0);

    float scale = min_half_width / projection[0][0];
    float wa = max(radii.x, scale * max(-a.z, 0.0));
    float wb = max(radii.y, scale * max(-b.z, 0.0));
    float sa = radii.x / wa;
    float sb = radii.y / wb;

    // Short segments (sparks) grow caps so they show as dots.
    float cap = max(0.0, max(wa, wb) - 0.5 * len);
    vec3 a2 = a - along * cap;
    vec3 b2 = b + along * cap;

    emit(a2, side, wa, -1.0, sa, line_coord[0]);
    emit(a2, side, wa, 1.0, sa, line_coord[0]);
    emit(b2, side, wb, -1.0, sb, line_coord[1]);
    emit(b2, side, wb, 1.0, sb, line_coord[1]);
    EndPrimitive();
}
