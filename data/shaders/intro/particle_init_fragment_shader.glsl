#version 330
// The first state of every particle, from its texel alone: a point uniform
// in the ball of radius 2, and a fixed value w in [0, 1) in alpha.
out vec4 output_colour;

uint hash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// The next value of the chain in [0, 1).
float next_unit(inout uint state)
{
    state = hash(state);
    return float(state >> 8) * (1.0 / 16777216.0);
}

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    uint state = uint(texel.y * 1024 + texel.x) ^ 0x5bd1e995u;
    float w = next_unit(state);
    float z = next_unit(state) * 2.0 - 1.0;
    float a = next_unit(state) * 6.2831853;
    float r = 2.0 * pow(next_unit(state), 1.0 / 3.0);
    float s = sqrt(max(1.0 - z * z, 0.0));
    output_colour = vec4(r * vec3(s * cos(a), z, s * sin(a)), w);
}
