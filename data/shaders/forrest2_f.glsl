#version 330
// Dark faceted gems lit from within: three noise layers at growing depths
// below the surface, seen along the eye ray so they shift as the object
// turns; contour lines for the patterned kind, a sheen on the facets, and a
// white flash ("glow"). Without a volume on unit 0 the noise is computed here.
uniform sampler3D tex0;
uniform float glow;
uniform float time;
uniform float l0_scroll;
uniform float l0_brightness;
uniform float l1_scroll;
uniform float l1_brightness;
uniform float l2_scroll;
uniform float l2_brightness;
uniform float ptn_thickness;
uniform float ptn_brightness;
uniform float ptn_scroll;
uniform float ptn_frequency;
uniform float shimmer;
uniform float ambient;

in vec3 view_position;
in vec3 view_normal;
in vec3 object_position;
in vec3 object_ray;
out vec4 output_colour;
out float output1;

const vec3 layer_colour0 = vec3(0.10, 0.32, 1.00);
const vec3 layer_colour1 = vec3(0.05, 0.85, 0.75);
const vec3 layer_colour2 = vec3(0.65, 0.22, 1.00);
const vec3 line_colour = vec3(1.0, 0.8, 0.55);
const vec3 key_direction = vec3(-0.45, 0.75, 0.48); // view space, towards the light

float hash(vec3 c)
{
    uvec3 u = uvec3(ivec3(c) + 4096);
    uint h = u.x * 73856093u ^ u.y * 19349663u ^ u.z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65535.0;
}

// Trilinear value noise on a unit lattice, like the volume's texels.
float lattice_noise(vec3 p)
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

bool has_volume;

// Noise in [0, 1] at p, in volume coordinates (32 texels per unit).
float noise(vec3 p, int channel)
{
    if (has_volume)
        return texture(tex0, p)[channel];
    return lattice_noise(p * 32.0 + vec3(float(channel) * 11.0));
}

// Thin bright veins where the noise crosses its middle, over a soft body.
float layer(vec3 p, int channel)
{
    float n = noise(p, channel);
    float vein = 1.0 - abs(2.0 * n - 1.0);
    return pow(vein, 10.0) + 0.25 * n * n;
}

void main()
{
    // An unbound unit reads as an empty or a 1x1x1 black volume.
    has_volume = textureSize(tex0, 0).x > 1;

    vec3 n = normalize(view_normal);
    if (!gl_FrontFacing)
        n = -n;
    vec3 to_eye = normalize(-view_position);
    float facing = clamp(dot(n, to_eye), 0.0, 1.0);
    vec3 ray = normalize(object_ray);
    vec3 p = object_position;

    // The layers, deeper ones larger and dimmer through the gem.
    vec3 drift = vec3(0.0, 1.0, 0.4) * time;
    float a = layer((p + ray * 0.12) * 0.11 + drift * l0_scroll, 0);
    float b = layer((p + ray * 0.35) * 0.07 + vec3(0.31, 0.17, 0.53) + drift * l1_scroll, 1);
    float c = layer((p + ray * 0.60) * 0.045 + vec3(0.71, 0.43, 0.29) + drift * l2_scroll, 2);
    vec3 inner = layer_colour0 * (a * l0_brightness) + layer_colour1 * (b * l1_brightness * 0.7) +
                 layer_colour2 * (c * l2_brightness * 0.5);
    // Seen straight on the gem is clearer, at grazing angles the surface takes over.
    vec3 colour = inner * (0.35 + 0.65 * facing);

    // Contour lines on the surface itself.
    if (ptn_brightness > 0.0 && ptn_thickness > 0.0) {
        float v = noise(p * 0.09 + vec3(0.5), 0) * ptn_frequency * 3.0 + ptn_scroll * time;
        float d = abs(fract(v) - 0.5) * 2.0; // 1 on a line
        colour += line_colour * ptn_brightness * smoothstep(1.0 - ptn_thickness, 1.0, d) * 1.5;
    }

    // The facets: a dim body, a sheen towards the key light, a rim.
    vec3 l = normalize(key_direction);
    vec3 h = normalize(l + to_eye);
    float highlight = pow(clamp(dot(n, h), 0.0, 1.0), 48.0);
    float rim = pow(1.0 - facing, 4.0);
    float sparkle = noise(p * 0.5 + vec3(0.0, 0.0, time * 0.05), 1);
    colour += vec3(0.02, 0.025, 0.04) * (ambient + 0.3 + 0.7 * max(dot(n, l), 0.0));
    colour += vec3(0.55, 0.7, 1.0) * highlight * (0.15 + shimmer * 0.8 * sparkle);
    colour += vec3(0.25, 0.4, 0.7) * rim * (0.4 + shimmer);

    colour += vec3(5.0) * glow;
    output_colour = vec4(colour, 1.0);
    output1 = -view_position.z;
}
