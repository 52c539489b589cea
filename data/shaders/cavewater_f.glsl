#version 330
// The water surface, added over what lies below it: a rippled mirror of the
// cave (the dark dome, the lit walls, the bright opening), the pool of light
// the shaft from the opening makes on the water, warm glints dancing on the
// ripples and the dusty shaft between the eye and the water. A tetrahedron
// whose plane matrix is all zero is not there and adds nothing.
uniform sampler2D tex0; // 128x128 noise, repeating
uniform mat4 modelview;
uniform float time;
uniform mat4 tetrahedra_planes[4];
uniform vec3 tetrahedra_origins[4];
in vec3 world_position;
out vec4 output_colour;

const vec3 opening = vec3(0.0, 1.05, 0.0);
const vec3 sunlight = vec3(1.0, 0.74, 0.46);

vec2 ripple(vec2 p)
{
    vec2 a = texture(tex0, p * 0.05 + vec2(0.021, 0.013) * time).rg;
    vec2 b = texture(tex0, p * 0.13 - vec2(0.017, 0.029) * time + 0.37).gb;
    vec2 c = texture(tex0, p * 0.31 + vec2(0.043, -0.031) * time + 0.71).br;
    return (a - 0.5) * 0.9 + (b - 0.5) * 0.6 + (c - 0.5) * 0.35;
}

// What the mirror sees in direction r from p: the cave seen from the water.
vec3 cave_seen(vec3 p, vec3 r)
{
    float to_opening = max(dot(r, normalize(opening - p)), 0.0);
    float walls = smoothstep(0.5, 0.05, r.y) * exp(-dot(p.xz, p.xz) * 0.5); // the lit walls low down
    return sunlight * (4.0 * pow(to_opening, 80.0) + 0.1 * pow(to_opening, 6.0) + 0.06 * walls) +
           vec3(0.008, 0.013, 0.018);
}

// As the cave pass: the shaft's light along the ray from e to p.
float shaft(vec3 e, vec3 p)
{
    vec3 d = p - e;
    vec2 dxz = d.xz;
    float len_xz2 = max(dot(dxz, dxz), 1e-6);
    float s = clamp(-dot(e.xz, dxz) / len_xz2, 0.0, 1.0);
    vec3 q = e + s * d;
    float width = mix(0.26, 0.075, clamp(q.y, 0.0, 1.0));
    float across = exp(-dot(q.xz, q.xz) / (width * width));
    float along = min(length(d) / sqrt(len_xz2), 5.0);
    float height = smoothstep(-0.02, 0.08, q.y) * smoothstep(1.1, 0.9, q.y);
    return across * along * height * width;
}

void main()
{
    vec3 p = world_position;
    vec3 eye = -transpose(mat3(modelview)) * modelview[3].xyz;
    vec3 v = normalize(eye - p);

    vec2 slope = ripple(p.xz * 3.0);
    vec3 n = normalize(vec3(slope.x * 0.55, 1.0, slope.y * 0.55));
    float facing = clamp(dot(n, v), 0.0, 1.0);
    float fresnel = 0.02 + 0.98 * pow(1.0 - facing, 5.0);
    vec3 colour = fresnel * cave_seen(p, reflect(-v, n));

    // The shaft's pool on the water, broken up by the ripples.
    float pool = exp(-dot(p.xz, p.xz) / 0.08);
    float a = texture(tex0, p.xz * 0.21 + slope * 0.01 + vec2(0.011, 0.004) * time).r;
    float b = texture(tex0, p.xz * 0.29 - slope * 0.01 - vec2(0.004, 0.013) * time + 0.5).g;
    float web = pow(clamp(1.0 - abs(a + b - 1.0) * 2.0, 0.0, 1.0), 5.0);
    colour += sunlight * pool * (0.12 + 0.9 * web);
    colour += sunlight * exp(-dot(p.xz, p.xz) * 2.0) * 0.02;

    // Glints: ripple facets that tip the opening's light straight to the eye.
    vec3 half_vector = normalize(normalize(opening - p) + v);
    float glint = pow(max(dot(n, half_vector), 0.0), 300.0);
    colour += sunlight * glint * (0.5 + 3.0 * pool);

    // Light from the tetrahedra, where they are given.
    for (int i = 0; i < 4; ++i) {
        mat4 planes = tetrahedra_planes[i];
        float present = step(1e-12, dot(planes[0], planes[0]) + dot(planes[1], planes[1]) +
                                        dot(planes[2], planes[2]) + dot(planes[3], planes[3]));
        vec3 d = tetrahedra_origins[i] - p;
        colour += present * vec3(0.3, 0.6, 0.7) * 0.01 / (0.01 + dot(d, d));
    }

    float motes = texture(tex0, p.xz * 0.7 + vec2(0.0, time * 0.01)).g;
    colour += sunlight * shaft(eye, p) * (0.3 + 0.4 * motes * motes);

    // Fade the plane out at its far edges (outside the cave it is hidden anyway).
    float edge = 1.0 - smoothstep(1.6, 2.0, max(abs(p.x), abs(p.z)));
    output_colour = vec4(colour * edge, 0.0);
}
