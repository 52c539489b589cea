#version 330
// The swirl's first state, from the uploaded ball of radius 2 (w kept): most
// particles pulled in towards a denser core, and about one in seven flung
// out to a wide shell of far stars round the whole scene, three in five of
// them crowding towards one great circle, a band across the sky. The swirl
// keeps its states as radius, angle and height in the tilted frame of its
// disc, where its steps are simple additions.
uniform sampler2D particle_data_texture; // x, y, z, w
out vec4 output_colour;

// The disc's frame (its plane is y = 0), as the particle draw uses it.
const mat3 to_disc = mat3(0.9553365, 0.2439034, 0.1668633,
                          -0.2955202, 0.7884732, 0.5394236,
                          0.0, -0.5646425, 0.8253356);
const float star_share = 0.14;
const vec3 band_normal = vec3(-0.415, 0.0, 0.9098); // unit length

void main()
{
    vec4 state = texelFetch(particle_data_texture, ivec2(gl_FragCoord.xy), 0);
    float r = length(state.xyz);
    vec3 direction = r > 1e-6 ? state.xyz / r : vec3(0.0, 1.0, 0.0);
    // The ball is uniform, so u^3 is uniform in [0, 1].
    float u = r * 0.5;
    vec3 p;
    if (state.w <= 1.0 - star_share) {
        p = direction * (1.8 * pow(u, 1.35));
    } else {
        // Three stars in five lean into the band, some only loosely.
        float k = fract(state.w * 731.0);
        if (k < 0.6) {
            float off = dot(direction, band_normal);
            direction = normalize(direction - band_normal * (off * (0.95 - 0.8 * k)));
        }
        p = direction * mix(2.8, 7.0, u * u * u);
    }
    vec3 d = to_disc * p;
    output_colour = vec4(length(d.xz), atan(d.z, d.x), d.y, state.w);
}
