#version 330
// Volume clouds in a layer above the valley: each pixel's ray is marched
// through the slab between cloud_base and cloud_top, a bounded number of
// steps over a bounded stretch, with one look towards the sun per step.
// Out comes colour and coverage for (SRC_ALPHA, ONE_MINUS_SRC_ALPHA)
// blending; far clouds thin out, so distant ridges are not covered.
uniform sampler3D tex0;         // the cloud volume, repeating in x and y
uniform sampler3D noise_tex;    // 16^3 noise: fine erosion
uniform sampler2D noise_tex_2d; // 128x128 noise: per-pixel start of the march
uniform mat4 modelview;
uniform mat4 modelview_inv;
uniform vec4 frustum;           // near-plane left, right, bottom, top
uniform float znear;
uniform float time;             // seconds of flight
in vec2 texcoord;
out vec4 output_colour;

const float cloud_base = 9.0;
const float cloud_top = 34.0;
const float tile = 180.0;          // world units per repeat of the volume
const vec2 wind = vec2(1.4, 0.6);  // units per second
const int steps = 20;
const float max_march = 200.0;
const float extinction = 0.16;
const vec3 sun_dir = vec3(0.2381, 0.9524, 0.1905);

// The sky along a world direction (the same in forrest3_f.glsl).
vec3 sky_colour(vec3 d)
{
    vec3 horizon = vec3(0.64, 0.68, 0.74);
    vec3 zenith = vec3(0.25, 0.37, 0.56);
    vec3 c = mix(horizon, zenith, sqrt(clamp(d.z, 0.0, 1.0)));
    c = mix(c, horizon * 0.82, clamp(-d.z * 6.0, 0.0, 1.0));
    float s = max(dot(d, sun_dir), 0.0);
    return c + vec3(1.0, 0.8, 0.58) * (0.2 * pow(s, 8.0) + 0.35 * pow(s, 80.0) + 1.5 * pow(s, 900.0));
}

float cloud_density(vec3 p)
{
    vec3 q = vec3((p.xy + wind * time) / tile, (p.z - cloud_base) / (cloud_top - cloud_base));
    float v = texture(tex0, q).r;
    float erosion = texture(noise_tex, q * vec3(5.0, 5.0, 2.0)).b;
    return smoothstep(0.3, 0.62, v - 0.12 * erosion);
}

void main()
{
    vec3 view_ray = vec3(mix(frustum.x, frustum.y, texcoord.x), mix(frustum.z, frustum.w, texcoord.y), -znear);
    vec3 eye = modelview_inv[3].xyz;
    vec3 d = normalize(mat3(modelview_inv) * view_ray);

    output_colour = vec4(0.0);
    if (abs(d.z) < 1e-4)
        return;
    float ta = (cloud_base - eye.z) / d.z;
    float tb = (cloud_top - eye.z) / d.z;
    float t0 = max(min(ta, tb), 0.0);
    float t1 = min(max(ta, tb), t0 + max_march);
    if (t1 <= t0)
        return;

    float dt = (t1 - t0) / float(steps);
    // A new start per sample (their times differ), so the samples average the steps out.
    float start = fract(texture(noise_tex_2d, gl_FragCoord.xy / 128.0).r + time * 13.7);
    float transmission = 1.0;
    vec3 light_sum = vec3(0.0);
    vec3 sky = sky_colour(d);
    for (int i = 0; i < steps; ++i) {
        float t = t0 + (float(i) + start) * dt;
        vec3 p = eye + d * t;
        float density = cloud_density(p);
        if (density < 0.002)
            continue;
        float towards_sun = cloud_density(p + sun_dir * 5.0);
        float height = clamp((p.z - cloud_base) / (cloud_top - cloud_base), 0.0, 1.0);
        vec3 lit = mix(vec3(0.36, 0.4, 0.48), vec3(1.05, 1.0, 0.95), exp(-2.2 * towards_sun) * (0.55 + 0.45 * height));
        // Near the haze, clouds take the sky's colour.
        lit = mix(lit, sky, 1.0 - exp(-t / 240.0));
        float a = 1.0 - exp(-density * extinction * dt);
        light_sum += transmission * a * lit;
        transmission *= 1.0 - a;
        if (transmission < 0.02)
            break;
    }
    float alpha = 1.0 - transmission;
    if (alpha < 1e-4)
        return;
    alpha *= exp(-max(t0 - 80.0, 0.0) / 220.0);
    output_colour = vec4(light_sum / (1.0 - transmission), alpha);
}
