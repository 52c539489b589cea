#version 330
// Icy slabs: a dark, cold, frosted body with a sheen towards the light, bright
// rims and glints. Only the half of the block with clip_side * x >= 0 is kept;
// through the cut the inner faces glow a deeper blue.
uniform float clip_side;
in vec3 view_position;
in vec3 view_normal;
in vec3 object_position;
out vec4 output_colour;

const vec3 key_direction = vec3(-0.35, 0.85, 0.4); // view space, towards the light

float hash(vec3 c)
{
    uvec3 u = uvec3(ivec3(c) + 4096);
    uint h = u.x * 73856093u ^ u.y * 19349663u ^ u.z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65535.0;
}

float value_noise(vec3 p)
{
    vec3 i = floor(p);
    vec3 f = p - i;
    f = f * f * (3.0 - 2.0 * f);
    float x00 = mix(hash(i), hash(i + vec3(1, 0, 0)), f.x);
    float x10 = mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x);
    float x01 = mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x);
    float x11 = mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x);
    return mix(mix(x00, x10, f.y), mix(x01, x11, f.y), f.z);
}

void main()
{
    if (clip_side * object_position.x < 0.0)
        discard;

    vec3 n = normalize(view_normal);
    bool inner = !gl_FrontFacing;
    if (inner)
        n = -n;
    vec3 to_eye = normalize(-view_position);
    float facing = clamp(dot(n, to_eye), 0.0, 1.0);

    // Frost: a cloudy layer and fine crystals in the ice.
    vec3 p = object_position;
    float cloud = 0.6 * value_noise(p * 3.0) + 0.4 * value_noise(p * 7.0 + 5.3);
    float crystal = value_noise(p * 31.0);

    vec3 l = normalize(key_direction);
    vec3 h = normalize(l + to_eye);
    float diffuse = max(dot(n, l), 0.0);
    float highlight = pow(clamp(dot(n, h), 0.0, 1.0), 40.0);
    float rim = pow(1.0 - facing, 3.0);

    vec3 colour;
    if (inner) {
        // Looking into the cut: a luminous core.
        colour = vec3(0.03, 0.10, 0.28) * (0.5 + cloud) + vec3(0.1, 0.25, 0.5) * pow(crystal, 6.0);
    } else {
        vec3 body = vec3(0.012, 0.035, 0.085) * (0.5 + 1.2 * cloud);
        colour = body * (0.35 + 1.1 * diffuse);
        colour += vec3(0.18, 0.38, 0.75) * rim * (0.35 + 0.5 * cloud);
        colour += vec3(0.7, 0.85, 1.0) * highlight * (0.25 + 0.75 * cloud);
        colour += vec3(0.8, 0.9, 1.0) * pow(crystal, 24.0) * (0.3 + 2.0 * highlight) * 2.0;
    }
    output_colour = vec4(colour, 1.0);
}
