#version 330
// One point per particle, drawn from no vertex array: the vertex number is
// the particle. As the scene goes on its place runs through the four
// snapshots (the raw ball, then 65, 132 and 199 steps of the swirl, which
// keeps radius, angle and height in its disc's frame) on a spline in those
// coordinates, so that turning particles keep to their circles. Near the end the disc's particles fly, one after
// another, into the triangle on screen (the one the hand draws).
uniform sampler2D particle_data_textures[4];
uniform sampler2D particle_triangle_tex;
uniform int particle_data_texture_size;
uniform float time;
uniform float cscale;
uniform mat4 modelview;
uniform mat4 projection;
uniform mat4 projection_inv;

out vec4 eye_position;
out vec2 tone; // brightness factor (0: not drawn), w

// The disc's frame, as the swirl's steps use it.
const mat3 to_disc = mat3(0.9553365, 0.2439034, 0.1668633,
                          -0.2955202, 0.7884732, 0.5394236,
                          0.0, -0.5646425, 0.8253356);
const float star_w = 0.86;
const float two_pi = 6.2831853;
// The triangle's corners (0, 0.65), (+-0.55, -0.65) scaled onto the screen.
const vec2 triangle_scale = vec2(0.53, 0.69);
const float gather_start = 31.0;

uint hash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float unit(uint h) { return float(h >> 8) * (1.0 / 16777216.0); }

// The raw state's radius, angle and height in the disc's frame, as the
// swirl keeps its states.
vec3 cylinder(vec4 state)
{
    vec3 d = to_disc * state.xyz;
    return vec3(length(d.xz), atan(d.z, d.x), d.y);
}

vec3 catmull_rom(vec3 a, vec3 b, vec3 c, vec3 d, float f)
{
    return b + 0.5 * f * (c - a + f * (2.0 * a - 5.0 * b + 4.0 * c - d + f * (3.0 * (b - c) + d - a)));
}

void main()
{
    int size = particle_data_texture_size;
    ivec2 texel = ivec2(gl_VertexID % size, gl_VertexID / size);
    vec4 raw = texelFetch(particle_data_textures[0], texel, 0);
    vec3 k[4];
    k[1] = texelFetch(particle_data_textures[1], texel, 0).xyz;
    k[2] = texelFetch(particle_data_textures[2], texel, 0).xyz;
    k[3] = texelFetch(particle_data_textures[3], texel, 0).xyz;
    // The raw angle on the turn nearest the swirl's (whose angles run on unwrapped).
    k[0] = cylinder(raw);
    k[0].y += two_pi * floor((k[1].y - k[0].y) / two_pi + 0.5);

    // Quick at first, slower later: snapshot 1 by about 4 s, 2 by 13 s, 3 by 26 s.
    float e = 3.0 * min((1.0 - exp(-time / 12.0)) / (1.0 - exp(-26.0 / 12.0)), 1.0);
    int seg = min(int(e), 2);
    vec3 cyl = catmull_rom(k[max(seg - 1, 0)], k[seg], k[seg + 1], k[min(seg + 2, 3)], e - float(seg));
    vec3 d = vec3(max(cyl.x, 0.0) * cos(cyl.y), cyl.z, max(cyl.x, 0.0) * sin(cyl.y));
    vec4 eye = modelview * vec4(d * to_disc, 1.0);

    uint h = hash(uint(gl_VertexID));
    float w = raw.w;
    // Gathered particles dim, so that the filled triangle keeps its grain.
    float gathered = 1.0;
    if (w <= star_w && time > gather_start) {
        float g = smoothstep(0.0, 1.0, (time - gather_start - 1.1 * unit(h)) / 0.9);
        vec2 corner = texelFetch(particle_triangle_tex, texel, 0).xy * triangle_scale;
        vec4 depth = projection * vec4(0.0, 0.0, -2.0, 1.0);
        vec4 target = projection_inv * vec4(corner, depth.z / depth.w, 1.0);
        eye = mix(eye, target / target.w, g);
        gathered = 1.0 - 0.85 * g;
    }
    eye_position = eye;

    // Wide sprites: only a share of the particles, each brighter, so that
    // the soft discs cost no more than the points.
    float keep = min(1.0, 1.5 / (cscale * cscale));
    float brightness = unit(hash(h)) < keep ? gathered / (keep * cscale * cscale) : 0.0;
    tone = vec2(brightness, w);
}
