#version 330
// Lightning: a white-hot core in a blue glow, flickering. Light only adds.
uniform vec4 colour;
uniform float time;
in vec3 strip_colour;
in float across;
out vec4 output_colour;

void main()
{
    float d = abs(across);
    float core = exp(-3.0 * d * d);
    float glow = 0.25 * exp(-1.2 * d);
    float flicker = 0.8 + 0.2 * sin(time * 97.0) * sin(time * 61.0);
    vec3 c = colour.rgb * (strip_colour * (core + glow) + vec3(0.6) * core * core);
    output_colour = vec4(c * flicker, 0.0);
}
