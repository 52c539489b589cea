#version 330
// One step of the swirl, as the change that blending adds to the state
// (radius, angle and height in the disc's tilted frame): the particles turn,
// fast near the centre and slowly outside, are held back where two
// logarithmic spiral arms lie, so that they crowd into the arms, settle
// towards the plane (less in the bulge) and drift inwards; small ripples
// break the arms into knots. Far stars (w above 0.86) only turn slowly.
uniform sampler2D particle_data_texture; // radius, angle, height, w
uniform float time;                      // step number * 0.04
out vec4 output_colour;

const float step_length = 0.02; // flow time per step
const float star_w = 0.86;

void main()
{
    vec4 state = texelFetch(particle_data_texture, ivec2(gl_FragCoord.xy), 0);
    float h = step_length * smoothstep(0.0, 1.2, time);
    if (state.w > star_w) {
        output_colour = vec4(0.0, 0.04 * h, 0.0, 0.0);
        return;
    }
    float r = max(state.x, 1e-4), phi = state.y, y = state.z;
    float arm = phi - 2.2 * log(r);
    float spin = 0.45 / (0.3 + r);
    float hold = 0.5 * smoothstep(0.15, 0.6, r) * sin(2.0 * arm);
    float inward = 0.12 * smoothstep(0.3, 2.0, r);
    float settle = 0.9 * smoothstep(0.1, 0.9, r);
    // The ripples push in the plane; their share along and across the radius.
    vec2 radial = vec2(cos(phi), sin(phi));
    vec2 ripple = 0.05 * sin(r * radial.yx * 9.0 + vec2(1.3, 0.4) * time);
    float dr = dot(ripple, radial) - inward * r;
    float dphi = spin - hold + dot(ripple, vec2(-radial.y, radial.x)) / max(r, 0.05);
    output_colour = vec4(h * dr, h * dphi, -h * settle * y, 0.0);
}
