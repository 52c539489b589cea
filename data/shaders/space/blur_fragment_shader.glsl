#version 330
// One axis of the glow over the quarter-size region (its lower-left
// corner): a Gaussian core with a long exponential tail, so bright knots
// get a wide faint halo. Taps beyond the region's edge repeat the edge.
uniform sampler2D tex;
uniform ivec2 axis;
out vec4 output_colour;

const int taps = 14;

void main()
{
    ivec2 last = (textureSize(tex, 0) >> 2) - 1;
    ivec2 p = ivec2(gl_FragCoord.xy);
    // Tap spacing grows with the window, so the glow keeps its share of the screen.
    int spacing = max(1, int(float(last.y + 1) / 180.0 + 0.5));
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = -taps; i <= taps; ++i) {
        float x = float(i);
        float weight = exp(-x * x / 18.0) + 0.2 * exp(-abs(x) / 5.0);
        sum += weight * texelFetch(tex, clamp(p + axis * (i * spacing), ivec2(0), last), 0).rgb;
        total += weight;
    }
    output_colour = vec4(sum / total, 0.0);
}
