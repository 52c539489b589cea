#version 330
// Ink, premultiplied: the capsule around the segment, with an edge about a
// pixel wide and a faint unevenness as if the brush ran drier.
uniform vec4 colour;
in vec2 ink_point;
flat in vec2 segment_start;
flat in vec2 segment_end;
flat in vec2 segment_widths;
out vec4 output_colour;

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main()
{
    vec2 d = segment_end - segment_start;
    float len2 = dot(d, d);
    float h = len2 > 0.0 ? clamp(dot(ink_point - segment_start, d) / len2, 0.0, 1.0) : 0.0;
    float dist = length(ink_point - (segment_start + d * h));
    float radius = mix(segment_widths.x, segment_widths.y, h);
    float edge = clamp((radius - dist) / max(fwidth(dist), 1e-6) + 0.5, 0.0, 1.0);
    if (edge <= 0.0)
        discard;
    float speckle = hash(floor(gl_FragCoord.xy * 0.5));
    float cover = edge * (0.96 + 0.04 * speckle);
    output_colour = vec4(colour.rgb * colour.a, colour.a) * cover;
}
