#version 330
// Each segment becomes a ribbon of half-widths "radii" in clip space, measured
// where x is divided by "aspect_ratio" so the width is the same across and
// along the screen. The corners go out counter-clockwise on screen whatever
// the projection (it may mirror x), so face culling never drops a bolt.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 projection;
uniform vec2 radii;
uniform float aspect_ratio;

in vec3 point_colour[];
out vec3 bolt_colour;
out float across; // -1..1

void main()
{
    vec4 a = projection * gl_in[0].gl_Position;
    vec4 b = projection * gl_in[1].gl_Position;
    vec2 pa = a.xy / a.w;
    vec2 pb = b.xy / b.w;
    vec2 to_square = vec2(1.0 / aspect_ratio, 1.0);
    vec2 d = (pb - pa) * to_square;
    float len = length(d);
    if (len < 1e-9)
        return;
    d /= len;
    // Left of the direction, back in clip units.
    vec2 side = vec2(-d.y, d.x) / to_square;

    bolt_colour = point_colour[0];
    across = 1.0;
    gl_Position = vec4(pa + side * radii.x, a.z / a.w, 1.0);
    EmitVertex();
    across = -1.0;
    gl_Position = vec4(pa - side * radii.x, a.z / a.w, 1.0);
    EmitVertex();
    bolt_colour = point_colour[1];
    across = 1.0;
    gl_Position = vec4(pb + side * radii.y, b.z / b.w, 1.0);
    EmitVertex();
    across = -1.0;
    gl_Position = vec4(pb - side * radii.y, b.z / b.w, 1.0);
    EmitVertex();
    EndPrimitive();
}
