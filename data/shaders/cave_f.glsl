#version 330
// Cave rock: dark, cold wet stone. Warm daylight falls through the funnel's
// narrow opening (the cone of sky that closes the first strip) in a dusty
// shaft, lights the water and the walls low down and spills over the rock
// around the opening; the dome is otherwise lit only by what the water
// throws back, with rippling caustics near the waterline; below the water
// the rock sinks into dark teal.
uniform sampler2D tex0; // 128x128 noise, repeating
uniform sampler3D tex1; // 32^3 noise volume, repeating
uniform mat4 modelview;
uniform float time;
in vec3 world_position;
in vec2 surface_coord;
in vec3 outward_normal;
out vec4 output_colour;

const vec3 opening = vec3(0.0, 1.05, 0.0);
const vec3 sunlight = vec3(1.0, 0.74, 0.46);
const vec3 stone = vec3(0.3, 0.36, 0.45);
const vec3 deep_water = vec3(0.0, 0.035, 0.045);
const vec3 cold_fill = vec3(0.22, 0.36, 0.55);
const vec3 haze_colour = vec3(0.003, 0.006, 0.01);

// Web-like bright lines from two drifting layers of the noise image.
float caustics(vec2 p, float t)
{
    float a = texture(tex0, p * 0.23 + vec2(0.011, 0.006) * t).r;
    float b = texture(tex0, p * 0.31 - vec2(0.008, 0.013) * t + 0.5).g;
    float ridge = 1.0 - abs(a + b - 1.0) * 2.0;
    return pow(clamp(ridge, 0.0, 1.0), 6.0);
}

// Light scattered towards the eye by the shaft (a soft cone about the axis,
// from the opening down to the water) along the ray from e to p.
float shaft(vec3 e, vec3 p)
{
    vec3 d = p - e;
    vec2 dxz = d.xz;
    float len_xz2 = max(dot(dxz, dxz), 1e-6);
    float s = clamp(-dot(e.xz, dxz) / len_xz2, 0.0, 1.0);
    vec3 q = e + s * d;
    float width = mix(0.26, 0.075, clamp(q.y, 0.0, 1.0));
    float across = exp(-dot(q.xz, q.xz) / (width * width));
    float along = min(length(d) / sqrt(len_xz2), 5.0); // long paths when looking up the shaft
    float height = smoothstep(-0.02, 0.08, q.y) * smoothstep(1.1, 0.9, q.y);
    return across * along * height * width;
}

void main()
{
    vec3 p = world_position;
    vec3 n = -normalize(outward_normal);

    // Grain and strata: the volume for lumps, the image for streaks along the tube.
    vec3 lump = texture(tex1, p * 0.8).rgb;
    vec3 fine = texture(tex1, p * 3.1 + lump * 0.3).rgb;
    float streak = texture(tex0, surface_coord * vec2(2.0, 0.6)).b;
    n = normalize(n + 0.16 * (fine - 0.5) + 0.1 * (lump - 0.5));
    float albedo = 0.45 + 0.5 * lump.r * (0.6 + 0.8 * fine.g) + 0.25 * (streak - 0.5);

    vec3 eye = -transpose(mat3(modelview)) * modelview[3].xyz;
    vec3 v = normalize(eye - p);

    // Daylight through the opening reaches only what lies below it.
    vec3 to_light = opening - p;
    float dist = length(to_light);
    vec3 l = to_light / dist;
    float cone = smoothstep(0.5, 0.85, l.y);
    float diffuse = max(dot(n, l), 0.0);
    float wet = 0.35 + 0.65 * smoothstep(0.45, 0.0, p.y);
    float highlight = pow(max(dot(reflect(-l, n), v), 0.0), 24.0) * wet * fine.b;
    vec3 colour = sunlight * cone / (0.3 + dist * dist) * (albedo * stone * diffuse * 5.0 + highlight * 2.0);

    // Spill around the opening: the rock there is lit at a graze, so its relief shows.
    float spill = max(dot(n, normalize(vec3(0.0, 0.97, 0.0) - p)), 0.0);
    colour += sunlight * albedo * spill * spill * 0.02 / (0.012 + dist * dist * dist);

    // The dome sees the lit pool on the water below it; a little cold light everywhere.
    vec3 to_pool = vec3(0.0, -0.05, 0.0) - p;
    float pool_dist2 = dot(to_pool, to_pool);
    float from_pool = max(dot(n, to_pool * inversesqrt(pool_dist2)), 0.0);
    colour += albedo * (sunlight * 0.18 * from_pool * from_pool / (0.25 + pool_dist2) * step(0.0, p.y) +
                        cold_fill * (0.015 + 0.22 * diffuse * diffuse));

    // Caustics thrown up by the water onto the walls just above it.
    float above = max(p.y, 0.0);
    float bounce = exp(-above * 7.0) * step(0.0, p.y);
    colour += sunlight * bounce * (0.03 + 0.35 * caustics(p.xz * 1.7 + p.y, time)) * albedo;

    if (p.y < 0.0) {
        // Under water: dimmed, tinted, with caustics drifting over the rock.
        float keep = exp(p.y * 5.0);
        colour = colour * keep * vec3(0.5, 0.75, 0.75) + deep_water * albedo * (0.4 + 0.6 * keep);
        colour += vec3(0.2, 0.45, 0.4) * caustics(p.xz * 2.1, time * 1.3) * keep * albedo * 0.18;
    } else {
        // The water pass adds the shaft where the ray goes down to the water.
        float motes = texture(tex0, p.xz * 0.7 + vec2(0.0, time * 0.01)).g;
        colour = mix(colour, haze_colour, 1.0 - exp(-length(eye - p) * 0.35));
        colour += sunlight * shaft(eye, p) * (0.3 + 0.4 * motes * motes);
    }

    // The sky seen through the opening: warm evening light, brightest overhead.
    float sky = 1.0 - smoothstep(0.00088, 0.00097, surface_coord.y);
    if (sky > 0.0) {
        vec3 dir = normalize(p - eye);
        float cloud = texture(tex0, dir.xz * 0.2 + vec2(0.003, 0.001) * time).r;
        float overhead = smoothstep(0.5, 1.0, dir.y);
        vec3 daylight = mix(vec3(0.95, 0.62, 0.36), vec3(0.92, 0.86, 0.78), overhead) * (0.55 + 0.25 * cloud);
        colour = mix(colour, daylight, sky);
    }
    output_colour = vec4(colour, 1.0);
}
