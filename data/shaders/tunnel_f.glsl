#version 330
// The tunnel wall: a noise-carved tube of radius 4, ray marched from the
// camera to the tube's fragment. Electric veins run through the rock and
// warm rings of light pass every 16 units; the far tunnel sinks into fog.
// Only the background layer shows it: in the foreground the tube writes its
// depth, with colour and coverage 0.
uniform sampler3D tex0; // noise volume
uniform float time;
uniform float rayjitter;
uniform float fade;
uniform float z_offset;
uniform int background;

in vec3 tube_position;
flat in vec3 tube_camera;
out vec4 output_colour;

const float radius = 4.0;
const float carve = 0.8;  // deepest the noise cuts in from the tube
const int steps = 6;
const vec3 vein_colour = vec3(0.25, 0.65, 1.0);
const vec3 ring_colour = vec3(1.0, 0.55, 0.25);

// 0 to 1: how far the rock reaches in from the tube at p (world z).
float rock(vec3 p)
{
    float a = textureLod(tex0, p * vec3(0.11, 0.11, 0.045), 0.0).r;
    float b = textureLod(tex0, p * vec3(0.29, 0.29, 0.13) + vec3(0.37), 0.0).g;
    return clamp(0.65 * a + 0.35 * b, 0.0, 1.0);
}

// Positive inside the rock.
float wall(vec3 p) { return length(p.xy) - radius + carve * rock(p); }

void main()
{
    if (background == 0) {
        output_colour = vec4(0.0);
        return;
    }
    vec3 offset = vec3(0.0, 0.0, z_offset);
    vec3 origin = tube_camera + offset;
    vec3 end = tube_position + offset;
    vec3 dir = normalize(end - origin);
    float far_s = length(end - origin);

    // March from where the ray can first meet rock to the tube itself.
    float a = dot(dir.xy, dir.xy);
    float b = dot(origin.xy, dir.xy);
    float r_in = radius - carve;
    float c = dot(origin.xy, origin.xy) - r_in * r_in;
    float near_s = a > 1e-6 && c < 0.0 ? (-b + sqrt(max(b * b - a * c, 0.0))) / a : 0.0;
    near_s = min(near_s, far_s);
    float step_s = (far_s - near_s) / float(steps);
    float lo = near_s, hi = far_s;
    for (int i = 0; i < steps; ++i) {
        float s = near_s + step_s * (float(i) + rayjitter);
        if (wall(origin + dir * s) > 0.0) {
            hi = s;
            break;
        }
        lo = s;
    }
    for (int i = 0; i < 3; ++i) {
        float m = 0.5 * (lo + hi);
        if (wall(origin + dir * m) > 0.0)
            hi = m;
        else
            lo = m;
    }
    float s = hi;
    vec3 p = origin + dir * s;

    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    if (dot(n, dir) > 0.0)
        n = -n;

    // Rock colour and the camera's own light.
    vec3 tex = texture(tex0, p * vec3(0.5, 0.5, 0.2)).rgb;
    float depth = rock(p);
    vec3 base = mix(vec3(0.05, 0.06, 0.08), vec3(0.12, 0.11, 0.10), tex.r) * (0.6 + 0.6 * depth);
    float lit = max(dot(n, -dir), 0.0);
    vec3 colour = base * (0.25 + 1.4 * lit * lit) / (1.0 + 0.004 * s * s);

    // Veins: a thin level set of the noise, pulsing along the tunnel.
    vec3 v = texture(tex0, p * vec3(0.06, 0.06, 0.021)).rgb;
    float vg = (v.g - 0.5) * 18.0;
    float vein = exp(-vg * vg) * (0.5 + v.r);
    float pulse = 0.55 + 0.45 * sin(p.z * 0.35 + time * 5.0 + v.b * 6.0);
    colour += vein_colour * vein * pulse * (1.0 - 0.6 * depth) * 1.8;

    // Rings of light in the grooves.
    float rz = (fract(p.z / 16.0) - 0.5) * 30.0;
    float ring = exp(-rz * rz);
    colour += ring_colour * ring * (0.4 + 1.2 * (1.0 - depth));

    colour *= exp(-s * 0.035);
    colour *= 0.2 + 0.8 * fade;
    output_colour = vec4(colour, 1.0);
}
