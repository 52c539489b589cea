#version 330
// "colour" is light given off: all of it under "flash", and what exceeds 1
// regardless, so the strip fades with the flash while the tetrahedra keep
// glowing. "fog" 1 is the flight's world: dark ground lit by the sky and a low
// sun ahead, sunk into haze with distance; "fog" 0 is the ink part's paper.
// "time" drifts the ground mist, "jitter" moves the paper grain per sample.
uniform sampler2D noise_tex; // 128x128 noise, repeating
uniform mat4 modelview;
uniform vec3 colour;
uniform float fog;
uniform float flash;
uniform vec2 jitter;
uniform float time;
in vec3 view_position;
in vec3 object_position;
in float horizon_wall;
out vec4 output_colour;

const vec3 sun_dir = vec3(0.2381, 0.9524, 0.1905); // normalised (0.25, 1.0, 0.2)

// The sky along a world direction (the same in cloud2_render_f.glsl).
vec3 sky_colour(vec3 d)
{
    vec3 horizon = vec3(0.64, 0.68, 0.74);
    vec3 zenith = vec3(0.25, 0.37, 0.56);
    vec3 c = mix(horizon, zenith, sqrt(clamp(d.z, 0.0, 1.0)));
    c = mix(c, horizon * 0.82, clamp(-d.z * 6.0, 0.0, 1.0));
    float s = max(dot(d, sun_dir), 0.0);
    return c + vec3(1.0, 0.8, 0.58) * (0.2 * pow(s, 8.0) + 0.35 * pow(s, 80.0) + 1.5 * pow(s, 900.0));
}

void main()
{
    vec3 glow = colour * flash + max(colour - 1.0, 0.0);

    if (fog < 0.5) {
        // Paper: white with a faint mottle that grows with the zoom.
        float grain = texture(noise_tex, object_position.xy * 1.7 + jitter).r;
        output_colour = vec4(glow * (0.955 + 0.045 * grain), 1.0);
        return;
    }

    // Back to world axes: modelview is a rotation times a uniform scale.
    mat3 to_world = transpose(mat3(modelview));
    vec3 d = normalize(to_world * view_position);
    vec3 n_view = normalize(cross(dFdx(view_position), dFdy(view_position)));
    if (dot(n_view, view_position) > 0.0)
        n_view = -n_view;
    vec3 n = normalize(to_world * n_view);

    vec2 q = object_position.xy;
    float rock = texture(noise_tex, q * 0.021).r * texture(noise_tex, q * 0.13 + 0.37).g;
    float albedo = 0.045 + 0.11 * rock;
    vec3 sky_light = vec3(0.42, 0.48, 0.58) * (0.55 + 0.45 * n.z);
    vec3 sun_light = vec3(1.5, 1.25, 0.95) * max(dot(n, sun_dir), 0.0);
    vec3 c = glow + albedo * (sky_light + sun_light);

    // Haze, thicker where the ground mist drifts.
    float mist = texture(noise_tex, q * 0.004 + vec2(0.011, 0.006) * time).b;
    float dist = length(view_position);
    float haze = 1.0 - exp(-dist * 0.0045 * (0.55 + 0.9 * mist));
    vec3 sky = sky_colour(d);
    // Wisps lying on the valley floor, drifting.
    float wisps = smoothstep(0.5, 0.85, texture(noise_tex, q * 0.011 + vec2(0.004, 0.013) * time).g);
    haze = max(haze, 0.3 * wisps * (1.0 - exp(-dist * 0.08)));
    c = mix(c, sky, haze);
    // The wall is all sky: the last row of ground is the horizon.
    if (horizon_wall > 0.0)
        c = sky;
    output_colour = vec4(c, 1.0);
}
