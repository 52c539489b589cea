#version 330
// Paper panels: lit on whichever side faces the viewer, soft creases along
// the borders, a crisp dark edge and a faint grain.
uniform sampler2D tex0; // 128x128 noise, repeating
in vec3 face_normal;
in vec3 base_colour;
in vec2 panel_uv;
out vec4 output_colour;

// The view looks 30 degrees down along +z; the light comes from the upper left.
const vec3 to_viewer = vec3(0.0, 0.5, -0.8660254);
const vec3 to_light = vec3(-0.5, 0.78, -0.37);
const vec3 edge_colour = vec3(0.07, 0.07, 0.08);

void main()
{
    vec3 n = normalize(face_normal);
    if (dot(n, to_viewer) < 0.0)
        n = -n;
    float diffuse = max(dot(n, normalize(to_light)), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    vec3 colour = base_colour * (0.7 + 0.95 * diffuse + 0.45 * sky);

    // Distance to the nearest border, in panel widths and in pixels.
    vec2 border = min(panel_uv, 1.0 - panel_uv);
    vec2 pixel = max(fwidth(panel_uv), vec2(1e-5));
    colour *= mix(0.86, 1.0, smoothstep(0.0, 0.22, min(border.x, border.y)));

    float fine = texture(tex0, panel_uv * 0.45).r;
    float coarse = texture(tex0, panel_uv * 0.06 + vec2(0.31, 0.57)).g;
    colour *= 1.0 + 0.05 * (fine - 0.5) + 0.07 * (coarse - 0.5);

    vec2 line = smoothstep(0.6 * pixel, 1.6 * pixel, border);
    colour = mix(edge_colour, colour, min(line.x, line.y));
    output_colour = vec4(colour, 1.0);
}
