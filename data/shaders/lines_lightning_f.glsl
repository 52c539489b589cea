#version 330
// A bolt is light: a white-hot core and a soft glow, flickering, added to what is
// there (alpha 0, so it covers nothing).
uniform vec4 colour;
uniform float time;
in vec3 bolt_colour;
in float across;
out vec4 output_colour;

void main()
{
    float x = across * across;
    float core = exp(-x * 10.0);
    float halo = (1.0 - x) * 0.35;
    float flicker = 0.8 + 0.2 * sin(time * 91.0 + gl_FragCoord.x * 0.013);
    // The middle of the core burns white.
    vec3 c = colour.rgb * (bolt_colour * (2.2 * core + halo) + vec3(0.8) * core * core) * flicker;
    output_colour = vec4(c * colour.a, 0.0);
}
