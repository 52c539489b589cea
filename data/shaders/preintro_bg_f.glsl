#version 330
// The backdrop: a slow nebula over a glowing horizon, looked up along each
// pixel's view ray, all in the scene's backdrop colour (black until it fades in).
uniform sampler2D tex0; // 128x128 noise, repeating
uniform mat4 modelview;
uniform vec4 frustum; // near-plane left, right, bottom, top
uniform float znear;
uniform vec3 colour;
in vec2 texcoord;
out vec4 output_colour;
out vec4 output1;

const float far_depth = 1024.0;

float fbm(vec2 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 5; ++i) {
        sum += amplitude * texture(tex0, p).r;
        p = p * 2.03 + vec2(0.173, 0.319);
        amplitude *= 0.5;
    }
    return sum / 0.96875;
}

void main()
{
    vec3 view_ray = vec3(mix(frustum.x, frustum.y, texcoord.x), mix(frustum.z, frustum.w, texcoord.y), -znear);
    vec3 d = normalize(transpose(mat3(modelview)) * view_ray);

    // Azimuth and elevation in radians.
    vec2 sky = vec2(atan(d.x, -d.z), asin(clamp(d.y, -1.0, 1.0)));
    float horizon = exp(-max(sky.y + 0.02, 0.0) * 4.0);

    vec2 p = sky * vec2(0.030, 0.045) + vec2(0.37, 0.11);
    vec2 warp = vec2(fbm(p), fbm(p + vec2(0.21, 0.47)));
    float cloud = fbm(p * 1.7 + (warp - 0.5) * 0.09);
    float neb = smoothstep(0.4, 0.85, cloud);
    float veil = smoothstep(0.3, 0.8, warp.x);

    float star_field = texture(tex0, sky * 0.9).g * texture(tex0, sky * 0.55 + 0.37).b;
    float stars = smoothstep(0.62, 0.8, star_field) * (1.0 - horizon);

    float strength = length(colour) * 20.0; // 1 at full strength
    vec3 c = colour * (1.5 + 16.0 * horizon + 6.0 * veil + 18.0 * neb * (0.4 + 0.6 * veil));
    c += vec3(0.55, 0.75, 1.0) * strength * (0.12 * neb * neb * neb + 0.7 * stars);
    output_colour = vec4(c, 1.0);
    output1 = vec4(far_depth, 0.0, 0.0, 1.0);
}
