#version 330
// One axis of a wide Gaussian over the lower-left quarter region; taps past
// its edge repeat the edge texel.
uniform sampler2D tex;
uniform ivec2 axis;
out vec4 output_colour;

const int radius = 12;
const float sigma = 5.0;

void main()
{
    ivec2 region = textureSize(tex, 0) >> 2;
    ivec2 last = region - 1;
    ivec2 p = ivec2(gl_FragCoord.xy);
    // Wider taps on larger windows, so the glow keeps its size on screen.
    int spacing = max(1, int(float(region.y) / 180.0 + 0.5));
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        float weight = exp(-float(i * i) / (2.0 * sigma * sigma));
        ivec2 q = clamp(p + axis * (i * spacing), ivec2(0), last);
        sum += weight * texelFetch(tex, q, 0).rgb;
        total += weight;
    }
    output_colour = vec4(sum / total, 0.0);
}
