#version 330
// Terrain and boxes, shaded from position alone: faceted normals from the
// screen derivatives, a back light from the backdrop's glow, grain from the
// noise volume, faint cold glints that show even in the dark opening, and
// distance fog into the backdrop colour.
uniform sampler3D tex0; // noise volume
uniform vec3 colour;    // backdrop colour
in vec3 world_position;
in vec3 view_position;
out vec4 output_colour;
out vec4 output1;

const float horizon_gain = 14.0; // the backdrop's brightness near the horizon
const vec3 glint_colour = vec3(0.08, 0.13, 0.17);

void main()
{
    vec3 n = normalize(cross(dFdx(view_position), dFdy(view_position)));
    vec3 v = normalize(-view_position);
    if (dot(n, v) < 0.0)
        n = -n;
    float facing = clamp(dot(n, v), 0.0, 1.0);
    float rim = pow(1.0 - facing, 4.0);

    vec3 grain = texture(tex0, world_position * 0.09).rgb;
    vec3 fine = texture(tex0, world_position * 0.47 + grain * 0.2).rgb;
    float albedo = 0.35 + 0.65 * grain.r * fine.g;

    // Light from the glowing sky behind the scene, and a little from above.
    vec3 back_dir = normalize(vec3(0.25, 0.55, -1.0));
    float back = max(dot(n, back_dir), 0.0);
    float top = max(n.y, 0.0);
    float sparkle = pow(fine.b, 10.0);

    vec3 c = colour * albedo * (14.0 * back + 3.0 * top + 30.0 * rim);
    c += glint_colour * (albedo * (2.5 * rim + 0.8 * back + 0.4 * top) + 8.0 * sparkle * (back + rim));

    float dist = length(view_position);
    float fog = 1.0 - exp(-dist * 0.018);
    c = mix(c, colour * horizon_gain, fog);
    output_colour = vec4(c, 1.0);
    output1 = vec4(-view_position.z, 0.0, 0.0, 1.0);
}
