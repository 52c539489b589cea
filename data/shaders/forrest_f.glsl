#version 330
// Dark crystal solids carrying light: three layers of luminous bands that
// scroll over the facets with "time" (straight stripes, a broad sweep that
// also runs with the object's height in view, rings pulsing out from the
// centre), thin scan lines, facets that glint ("shimmer") and a soft fill
// ("ambient"). Opaque: alpha is the coverage the layer combination reads.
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
out vec4 output_colour;

const float tau = 6.2831853;
const vec3 layer_colour0 = vec3(0.45, 0.85, 1.00); // pale cyan stripes
const vec3 layer_colour1 = vec3(0.62, 0.30, 1.00); // violet sweep ...
const vec3 layer_tint1 = vec3(1.00, 0.32, 0.72);   // ... drifting to magenta and back
const vec3 layer_colour2 = vec3(0.12, 0.32, 1.00); // deep blue rings ...
const vec3 layer_tint2 = vec3(0.08, 0.75, 0.85);   // ... drifting to teal
const vec3 line_colour = vec3(0.75, 0.9, 1.0);
const vec3 fill_colour = vec3(0.17, 0.2, 0.62);
const vec3 key_direction = vec3(-0.4, 0.7, 0.6); // view space, towards the light

float hash(vec3 c)
{
    uvec3 u = uvec3(ivec3(floor(c)) + 4096);
    uint h = u.x * 73856093u ^ u.y * 19349663u ^ u.z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65535.0;
}

// Bands of a periodic phase: 1 at the middle of each band, sharper for larger k.
float bands(float phase, float k)
{
    return pow(0.5 + 0.5 * cos(tau * phase), k);
}

void main()
{
    // The facet's own normal, so each face reads flat like cut stone; the
    // smooth normal rounds the rim light off.
    vec3 n = normalize(cross(dFdx(view_position), dFdy(view_position)));
    vec3 to_eye = normalize(-view_position);
    if (dot(n, to_eye) < 0.0)
        n = -n;
    vec3 smooth_n = normalize(view_normal);
    float facing = clamp(dot(n, to_eye), 0.0, 1.0);
    float rim = pow(1.0 - clamp(abs(dot(smooth_n, to_eye)), 0.0, 1.0), 3.0);
    vec3 p = object_position;

    // Which facet this is, in the mesh's own space: the glints and a slight
    // per-face variation of the layers.
    vec3 object_n = normalize(cross(dFdx(p), dFdy(p)));
    float facet = hash(object_n * 7.0 + 0.5);

    float s0 = bands(dot(p, vec3(0.28, 0.93, 0.24)) * 3.5 - time * (l0_scroll + 0.04), 10.0);
    // The sweep carries finer bands of its own across the facets.
    float sweep = bands(view_position.y * 0.09 + dot(p, vec3(0.5, 0.2, 0.4)) - time * (l1_scroll + 0.03), 2.0);
    float s1 = (0.2 + 0.8 * sweep) * (0.3 + 0.7 * bands(dot(p, vec3(0.8, -0.3, 0.5)) * 2.2 + time * 0.05 + facet, 4.0));
    float s2 = bands(length(p) * 2.6 - time * (2.0 * l2_scroll + 0.05) + 0.3 * facet, 6.0);
    // The hues drift slowly with the object's clock, so bands on different
    // clocks take different colours.
    float drift = 0.5 + 0.5 * sin(time * 0.07 - 1.2);
    vec3 colour1 = mix(layer_colour1, layer_tint1, drift * drift);
    vec3 colour2 = mix(layer_colour2, layer_tint2, 0.6 * drift);
    vec3 light = layer_colour0 * (s0 * l0_brightness) + colour1 * (s1 * l1_brightness) +
                 colour2 * (s2 * l2_brightness);
    // Seen face-on the light shows through, at grazing angles less of it.
    vec3 colour = light * (0.35 + 0.65 * facing) * (0.85 + 0.3 * facet);

    // Scan lines across the solid, anti-aliased to at least a pixel.
    if (ptn_brightness > 0.0) {
        float v = dot(p, vec3(0.1, 1.0, 0.15)) * (7.0 + ptn_frequency) - time * (ptn_scroll + 0.08);
        float d = abs(fract(v) - 0.5) * 2.0; // 1 on a line
        float width = max(ptn_thickness * 2.0, fwidth(v) * 2.0);
        float line = smoothstep(1.0 - width, 1.0, d) * min(1.0, ptn_thickness * 2.0 / width + 0.35);
        colour += line_colour * line * ptn_brightness * 6.0;
    }

    // The stone itself: a dark body, the fill, a key light, a cool rim.
    vec3 l = normalize(key_direction);
    float diffuse = max(dot(n, l), 0.0);
    colour += vec3(0.010, 0.013, 0.024) * (1.0 + 2.0 * diffuse);
    colour += fill_colour * ambient * (0.25 + 0.75 * diffuse) * (0.7 + 0.6 * facet);
    colour += vec3(0.16, 0.24, 0.5) * rim * (0.25 + 0.5 * shimmer);

    // Glints: a sharp highlight towards the key light, and facets that flash
    // in turn as time goes on.
    // The highlight follows the rounded normal, so it slides over a face
    // instead of lighting it all at once.
    vec3 shine_n = normalize(mix(n, smooth_n * sign(dot(smooth_n, to_eye) + 1e-4), 0.6));
    float highlight = pow(clamp(dot(shine_n, normalize(l + to_eye)), 0.0, 1.0), 60.0);
    float flash = pow(0.5 + 0.5 * sin(time * (1.3 + 2.0 * facet) + facet * 40.0), 40.0);
    colour += shimmer * (vec3(0.8, 0.9, 1.0) * 0.7 * highlight + vec3(0.5, 0.6, 1.0) * 0.55 * flash * facing * facing);

    output_colour = vec4(colour, 1.0);
}
