#version 330
// One motion-blur sample, pre-scaled for additive accumulation, dimmed by
// "brightness" and folded by "kal": 0 as drawn, 1 the left half mirrored
// onto the right, 2 one quadrant mirrored into all four, 3 six mirrored
// wedges about the centre, turning slowly with the sample time "ltime".
uniform sampler2D tex0;
uniform float scale;
uniform float ltime;
uniform float brightness;
uniform int kal;
in vec2 texcoord;
out vec4 output_colour;

const float pi = 3.14159265;

// Mirror-repeats coordinates into [0, 1].
vec2 fold(vec2 p)
{
    return 1.0 - abs(1.0 - mod(p, 2.0));
}

void main()
{
    vec2 size = vec2(textureSize(tex0, 0));
    vec2 stretch = vec2(size.x / size.y, 1.0);
    vec2 p = (texcoord - 0.5) * stretch;
    if (kal == 1) {
        p.x = -abs(p.x);
    } else if (kal == 2) {
        p = -abs(p);
    } else if (kal == 3) {
        const float wedge = pi / 6.0;
        float turn = 0.07 * ltime;
        float a = mod(atan(p.y, p.x) + turn, 2.0 * wedge);
        a = abs(a - wedge) + 0.75 * pi;
        p = length(p) * vec2(cos(a), sin(a));
    }
    vec2 uv = fold(p / stretch + 0.5);
    output_colour = texture(tex0, uv) * (scale * brightness);
}
