#version 330
// One step of the swirl, as the change that blending adds to the state: in
// the tilted plane of a disc the particles turn, fast near the centre and
// slowly outside, are held back where two logarithmic spiral arms lie, so
// that they crowd into the arms, settle towards the plane (less in the
// bulge) and drift inwards; small ripples break the arms into knots. Far
// stars (w above 0.86) only turn slowly.
uniform sampler2D particle_data_texture; // x, y, z, w
uniform float time;                      // step number * 0.04
out vec4 output_colour;

// The disc's frame: its plane is y = 0.
const mat3 to_disc = mat3(0.9553365, 0.2439034, 0.1668633,
                          -0.2955202, 0.7884732, 0.5394236,
                          0.0, -0.5646425, 0.8253356);
const float step_length = 0.02; // flow time per step
const float star_w = 0.86;

void main()
{
    vec4 state = texelFetch(particle_data_texture, ivec2(gl_FragCoord.xy), 0);
    vec3 p = to_disc * state.xyz;
    float r = length(p.xz) + 1e-4;
    float phi = atan(p.z, p.x);
    float h = step_length * smoothstep(0.0, 1.2, time);

    float turn;
    vec3 q;
    if (state.w > star_w) {
        turn = 0.04 * h;
        q = p;
    } else {
        float arm = phi - 2.2 * log(r);
        float spin = 0.45 / (0.3 + r);
        float hold = 0.5 * smoothstep(0.15, 0.6, r) * sin(2.0 * arm);
        turn = h * (spin - hold);
        float inward = 0.12 * smoothstep(0.3, 2.0, r);
        float settle = 0.9 * smoothstep(0.1, 0.9, r);
        vec2 ripple = sin(vec2(p.z, p.x) * 9.0 + vec2(1.3, 0.4) * time);
        q = vec3(p.x * (1.0 - h * inward), p.y * (1.0 - h * settle), p.z * (1.0 - h * inward));
        q.xz += h * 0.05 * ripple;
    }
    float c = cos(turn), s = sin(turn);
    q = vec3(c * q.x - s * q.z, q.y, s * q.x + c * q.z);
    output_colour = vec4(transpose(to_disc) * (q - p), 0.0);
}
