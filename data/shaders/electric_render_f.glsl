#version 330
// The arcs as light: a blue-white core along the lit tree, a wide blue glow
// about it and a flickering plasma ball at the seed, added to the frame.
uniform sampler2D tex0; // arc pattern
uniform sampler2D tex1; // 128x128 noise, repeating
uniform float time;     // since the burn-up began
in vec2 arc_coord;
out vec4 output_colour;

const vec3 core_colour = vec3(0.75, 0.88, 1.0);
const vec3 glow_colour = vec3(0.18, 0.42, 1.0);

void main()
{
    // A little shimmer in the air.
    vec2 wobble = (texture(tex1, arc_coord * 3.0 + vec2(0.0, time * 1.7)).rg - 0.5) * 0.004;
    vec2 uv = arc_coord + wobble;
    float core = texture(tex0, uv).r;

    float glow = 0.0;
    for (int i = 0; i < 8; ++i) {
        float a = 0.785398 * float(i) + 0.4;
        vec2 d = vec2(cos(a), sin(a));
        glow += texture(tex0, uv + d * 0.006).r + 0.6 * texture(tex0, uv + d * 0.016).r;
    }
    glow /= 8.0 * 1.6;

    vec2 c = arc_coord - 0.5;
    float flicker = 0.75 + 0.25 * sin(time * 53.0) * sin(time * 31.0 + 1.3);
    float birth = smoothstep(0.0, 0.15, time) * (1.0 - 0.5 * smoothstep(2.4, 3.0, time));
    float ball = exp(-dot(c, c) * 180.0) * 2.5 + exp(-dot(c, c) * 22.0) * 0.35;

    vec3 colour = core_colour * core * 2.2 + glow_colour * glow * 2.0 + mix(glow_colour, core_colour, 0.5) * ball * flicker * birth;
    output_colour = vec4(colour, 0.0);
}
