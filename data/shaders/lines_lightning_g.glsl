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

void emit(vec2 p, vec4 clip, float side_of_line, vec3 colour)
{
    bolt_colour = colour;
    across = side_of_line;
    gl_Position = vec4(p, clip.z / clip.w, 1.0);
    EmitVertex();
}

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

    emit(pa + side * radii.x, a, 1.0, point_colour[0]);
    emit(pa - side * radii.x, a, -1.0, point_colour[0]);
    emit(pb + side * radii.y, b, 1.0, point_colour[1]);
    emit(pb - side * radii.y, b, -1.0, point_colour[1]);
    EndPrimitive();
}
