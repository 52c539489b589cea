#version 330
// The creature image: straight alpha, a slow breathing sway, a fade-in at
// the start, and at the camera's jump the close-up bursts into bubbles
// (round films opening from a cell pattern, lit rims, fading away).
//
// Around each image switch the foreground's focus pull adds it onto the
// background instead of laying it over by coverage. So that the change of
// combination does not show, the creature covers little there: its light is
// kept (colour raised as alpha drops) while what it covers shows through.
uniform sampler2D tex0;
uniform vec2 screen_res;       // the reference screen the image is drawn for
uniform float time;
uniform float switch_view_time;
in vec2 texcoord;
out vec4 output_colour;

vec2 hash2(vec2 p)
{
    p = vec2(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)));
    return fract(sin(p) * 43758.5453);
}

const float image_switches[3] = float[3](2.918, 5.861, 8.738);

void main()
{
    // Nothing is left once the burst is over.
    float progress = (time - switch_view_time + 0.2) / 0.6;
    if (progress >= 1.0)
        discard;
    vec2 uv = texcoord;
    uv += 0.0035 * vec2(sin(1.3 * time + 7.0 * uv.y), sin(1.1 * time + 6.0 * uv.x + 1.0));
    vec4 c = texture(tex0, uv);
    c.a *= smoothstep(0.0, 0.5, time);

    // Bubbles of about a fourteenth of the screen height open in turn: the
    // skin inside turns to thin film with a lit rim, then all of it fades.
    if (progress > 0.0) {
        vec2 cells = texcoord * vec2(textureSize(tex0, 0)) / (screen_res.y / 14.0);
        vec2 base = floor(cells);
        float edge = 1e9;
        float hue = 0.0, age = 0.0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                vec2 cell = base + vec2(i, j);
                vec2 h = hash2(cell);
                float grown = clamp(1.6 * progress - 0.6 * h.y, 0.0, 1.0);
                float e = length(cells - cell - h) - 1.6 * grown;
                if (e < edge) {
                    edge = e;
                    hue = h.x;
                    age = grown;
                }
            }
        float open = 1.0 - smoothstep(-0.04, 0.0, edge);
        // Each film pops once grown; the rest fades at the end.
        float fade = 1.0 - smoothstep(0.6, 1.0, progress);
        float pop = 1.0 - smoothstep(0.55, 0.95, age);
        float ring = exp(-edge * edge * 900.0) * fade * pop * step(0.001, progress);
        vec3 film = 0.7 + 0.5 * cos(6.28318 * (hue + 0.3 * edge + vec3(0.0, 0.33, 0.67)));
        float skin = c.a * (1.0 - open);
        float inner = c.a * open * 0.22 * fade * pop;
        c.rgb = mix(c.rgb, film * mix(0.9, 1.6, ring), max(open, ring));
        c.a = max(max(skin, inner), 0.85 * ring * smoothstep(0.0, 0.2, c.a)) * fade;
    }
    float dist = 100000.0;
    for (int i = 0; i < 3; ++i)
        dist = min(dist, abs(time - image_switches[i]));
    float cover = mix(0.3, 1.0, smoothstep(0.55, 0.9, dist));
    output_colour = vec4(c.rgb / cover, c.a * cover);
}
