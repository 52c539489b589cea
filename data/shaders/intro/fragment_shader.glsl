#version 330
// One step of the swirl: every particle follows a cyclically symmetric field
// of sines with a little drag (dx/dt = sin y - b x, and its rotations), whose
// flow gathers the ball into a tangle of glowing streams. Midpoint steps keep
// the streams smooth.
uniform sampler2D particle_data_texture; // x, y, z, w
uniform float time;                      // step number * 0.04
out vec4 output_colour;

const float field_scale = 2.6;  // field units per world unit
const float step_length = 0.02; // field time per step, once eased in

vec3 flow(vec3 q, float drag)
{
    return sin(q.yzx) - drag * q;
}

void main()
{
    vec4 state = texelFetch(particle_data_texture, ivec2(gl_FragCoord.xy), 0);
    vec3 q = state.xyz * field_scale;
    // The ball starts to stir slowly; the drag drifts, so the tangle keeps changing.
    float h = step_length * (0.35 + 0.65 * smoothstep(0.0, 6.0, time));
    float drag = 0.2 + 0.012 * sin(0.11 * time);
    vec3 half_step = q + 0.5 * h * flow(q, drag);
    q += h * flow(half_step, drag);
    output_colour = vec4(q / field_scale, state.w);
}
