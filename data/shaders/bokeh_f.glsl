#version 330
// Hexagonal bokeh, first half: two one-sided line blurs of the source.
// output0: along "up"; output1: "up" plus "down-left". The second pass blurs
// output0 down-left and output1 down-right, which sums three rhombi that
// tile a hexagon around each pixel.
uniform sampler2D tex0;
uniform vec2 CoC;          // x arrives scaled by width / height
uniform float aspect_ratio; // height / width
in vec2 texcoord;
out vec4 output0;
out vec4 output1;

const int max_taps = 24;
const vec2 dir_up = vec2(0.0, 1.0);
const vec2 dir_down_left = vec2(-0.866025, -0.5);

vec4 fetch(vec2 uv)
{
    vec2 half_texel = 0.5 / vec2(textureSize(tex0, 0));
    return texture(tex0, clamp(uv, half_texel, 1.0 - half_texel));
}

vec4 line_blur(vec2 dir, vec2 radius, int taps)
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i) {
        float t = (float(i) + 0.5) / float(taps);
        sum += fetch(texcoord + dir * radius * t);
    }
    return sum / float(taps);
}

void main()
{
    // A round circle of confusion in pixels.
    vec2 radius = CoC * vec2(aspect_ratio * aspect_ratio, 1.0);
    // A tap about every 1.5 source texels.
    float radius_texels = radius.y * float(textureSize(tex0, 0).y);
    int taps = int(clamp(ceil(radius_texels / 1.5), 2.0, float(max_taps)));
    vec4 up = line_blur(dir_up, radius, taps);
    vec4 down_left = line_blur(dir_down_left, radius, taps);
    output0 = up;
    output1 = up + down_left;
}
