#version 330
// A soap film seen through: faint inside where the light crosses it
// straight, bright in a thin rim where it runs along it, a window highlight,
// and a thickness that swirls slowly (read from the noise texture). One
// channel: the post pass colours it.
uniform sampler2D tex0; // noise, repeating
in vec2 spot;
in float strength;
in vec2 swirl_origin;
out vec4 output_colour;

void main()
{
    float r2 = dot(spot, spot);
    if (r2 >= 1.0)
        discard;
    float r = sqrt(r2);
    float film = 0.03 / sqrt(1.0 - r2 + 0.04);
    float rim = smoothstep(0.86, 0.955, r) * (1.0 - smoothstep(0.965, 1.0, r));
    vec2 h1 = spot - vec2(-0.36, 0.44);
    vec2 h2 = spot - vec2(0.42, -0.5);
    float highlight = exp(-dot(h1, h1) * 55.0) + 0.25 * exp(-dot(h2, h2) * 90.0);
    // Thinner film drains upwards: the swirl shifts the tint the post pass gives it.
    float thickness = texture(tex0, swirl_origin + spot * 0.22).r + 0.25 * spot.y;
    float v = film * (0.7 + 0.9 * thickness) + 0.5 * rim + 0.9 * highlight;
    output_colour = vec4(v * strength, 0.0, 0.0, 0.0);
}
