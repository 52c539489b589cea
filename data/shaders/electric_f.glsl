#version 330
// The arc pattern of a burn-up: the growth-order tree lit up to a front that
// grows outwards from the seed with "time", brightest where it has just
// grown, the whole tree crackling. Red only.
uniform sampler2D tex0; // growth order: value * 65535 = order, 1.0 empty
uniform float time;     // since the burn-up began
in vec2 texcoord;
out vec4 output_colour;

const float tree_size = 18000.0;
const float grow_time = 2.0;

float hash(vec3 p)
{
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.x + p.y) * p.z);
}

float order_at(ivec2 p)
{
    float v = texelFetch(tex0, clamp(p, ivec2(0), ivec2(511)), 0).r;
    return v >= 1.0 ? 1e9 : v * 65535.0;
}

void main()
{
    float front = tree_size * pow(clamp(time / grow_time, 0.0, 1.0), 1.7) + 30.0;
    float reach = 0.05 * front + 40.0;
    ivec2 centre = ivec2(texcoord * 512.0);

    // The tree three texels wide: the pixel itself, then its neighbours dimmer.
    float lit = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            float o = order_at(centre + ivec2(dx, dy));
            if (o > front)
                continue;
            float fresh = exp(-(front - o) / reach);
            float weight = dx == 0 && dy == 0 ? 1.0 : (dx == 0 || dy == 0 ? 0.3 : 0.12);
            lit = max(lit, weight * (0.18 + 0.82 * fresh));
        }

    // Crackle: patches of the tree flare and drop out many times a second.
    float tick = floor(time * 24.0);
    float flare = hash(vec3(floor(texcoord * 14.0), tick));
    float flash = hash(vec3(tick, 7.0, 3.0));
    lit *= 0.25 + 1.1 * flare * flare + 0.5 * step(0.8, flash);
    lit *= 1.0 - 0.5 * smoothstep(2.5, 3.0, time);
    output_colour = vec4(clamp(lit, 0.0, 1.0), 0.0, 0.0, 1.0);
}
