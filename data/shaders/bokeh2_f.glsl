#version 330
// Hexagonal bokeh, second half: rhombus blurs of the two half-size outputs
// combined into the full-size blurred background, highlights lifted.
uniform sampler2D tex1; // up
uniform sampler2D tex2; // up + down-left
uniform vec2 CoC;
uniform float aspect_ratio;
uniform float brightness;
in vec2 texcoord;
out vec4 output_colour;

const int max_taps = 24;
const vec2 dir_down_left = vec2(-0.866025, -0.5);
const vec2 dir_down_right = vec2(0.866025, -0.5);

vec4 fetch(sampler2D tex, vec2 uv)
{
    vec2 half_texel = 0.5 / vec2(textureSize(tex, 0));
    return texture(tex, clamp(uv, half_texel, 1.0 - half_texel));
}

void main()
{
    vec2 radius = CoC * vec2(aspect_ratio * aspect_ratio, 1.0);
    // The sources are half size: a tap about every source texel.
    float radius_texels = radius.y * float(textureSize(tex1, 0).y);
    int taps = int(clamp(ceil(radius_texels), 2.0, float(max_taps)));
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i) {
        float t = (float(i) + 0.5) / float(taps);
        sum += fetch(tex1, texcoord + dir_down_left * radius * t);
        sum += fetch(tex2, texcoord + dir_down_right * radius * t);
    }
    vec4 colour = sum / float(3 * taps);

    // Bright discs read as bokeh: lift what is already over the white point.
    float luma = dot(colour.rgb, vec3(0.2126, 0.7152, 0.0722));
    colour.rgb *= 1.0 + brightness * smoothstep(1.0, 4.0, luma);
    output_colour = colour;
}
