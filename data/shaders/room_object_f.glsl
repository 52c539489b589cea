#version 330
// The room's surfaces in their material's flash colour, lit from the
// skylight and the window, with a grain of 3D noise. Along the edges of
// every face a narrow band is left open so the glowing volume behind shows
// through, and the surface brightens towards it.
uniform sampler3D noise_tex; // unit 0
uniform vec3 material_colour;
in vec3 room_position;
in vec3 room_normal;
in vec3 eye_position;
in vec3 edge_distance;
out vec4 output_colour;

const float band = 0.012;

void main()
{
    float edge = min(edge_distance.x, min(edge_distance.y, edge_distance.z));
    if (edge < band)
        discard;

    vec3 n = normalize(room_normal);
    float sky = max(dot(n, normalize(vec3(0.2, 1.0, 0.3))), 0.0);
    float window = max(dot(n, normalize(vec3(-0.3, 0.2, 1.0))), 0.0);
    float light = 0.22 + 0.5 * sky + 0.35 * window;

    float grain = texture(noise_tex, room_position * 2.3).r * 0.6 + texture(noise_tex, room_position * 9.0).g * 0.4;
    float rim = exp(-(edge - band) * 60.0);
    // Brightness rises steeply with the flash, so the lit materials stand
    // out from the ones waiting for their beat.
    float strength = dot(material_colour, vec3(1.0 / 3.0));
    float rise = pow(strength / 2.9, 1.6);
    float level = 0.9 * rise / (1.0 + 0.6 * rise);
    vec3 colour = material_colour / max(strength, 1e-4) * level * light * (0.65 + 0.55 * grain) * (1.0 + 1.5 * rim);
    output_colour = vec4(colour, 1.0);
}
