#version 330
// The burn-up cloud, one layer at a time: a billowing ball of smoke that
// swells about the tetrahedron's place with "time", plus what is left of the
// volume before this step, drifting outwards and thinning. Red density.
uniform sampler3D tex0;      // the volume before this step
uniform sampler3D noise_tex; // noise volume
uniform float time;          // since the burn-up began
uniform int layer;
uniform float layerf;
in vec2 cell;
out vec4 output_colour;

const int size = 64;

void main()
{
    vec3 p = vec3(cell, layerf + 0.5 / float(size));
    vec3 q = (p - 0.5) * 2.0; // -1 .. 1 across the volume
    float r = length(q);

    float swell = 0.12 + 0.26 * (1.0 - exp(-time * 1.4));
    vec3 drift = vec3(0.0, 0.12 * time, 0.05 * time);
    float n = 0.6 * texture(noise_tex, q * 0.8 - drift).r + 0.4 * texture(noise_tex, q * 1.9 + drift * 1.7).g;
    float shape = smoothstep(swell + 0.15, swell - 0.2, r + (n - 0.5) * 0.5);
    float density = shape * (0.35 + 0.9 * n * n);

    // The last state, read a little nearer the centre so that it spreads.
    vec3 from = (q * 0.96) * 0.5 + 0.5;
    float previous = texelFetch(tex0, clamp(ivec3(from * float(size)), ivec3(0), ivec3(size - 1)), 0).r;
    density = max(density, previous * 0.8 * smoothstep(0.0, 0.4, time));

    // Nothing at the volume's faces.
    float edge = max(max(abs(q.x), abs(q.y)), abs(q.z));
    density *= smoothstep(1.0, 0.8, edge);
    output_colour = vec4(clamp(density, 0.0, 1.0), 0.0, 0.0, 1.0);
}
