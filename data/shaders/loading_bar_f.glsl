#version 330
// Loading screen: the line drawing traced along its fill order, with a hot
// ink front at the newest pixels, over dim stone.
uniform sampler2D tex0;   // the drawing and its glow (RGBA)
uniform sampler2D tex1;   // fill order: rank / 65535, 1.0 where never reached
uniform sampler2D tex2;   // stone
uniform float aspect_ratio;
uniform float time;       // 0..1 over the load steps, a little more at the end
uniform float fade;       // 0 shown, 1 black
uniform float max_rank;   // largest rank / 65535; 0 when not given
in vec2 texcoord;
out vec4 output_colour;

const float drawing_height = 0.92;  // of the window
const float front_length = 0.018;   // of all ranks: how long a pixel stays hot
const vec3 ghost_colour = vec3(0.30, 0.34, 0.40);
const vec3 hot_colour = vec3(1.0, 0.78, 0.45);

// Smallest rank in the block of texels around t within radius r (texels).
float nearest_rank(ivec2 t, int r, ivec2 size)
{
    float m = 1.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            m = min(m, texelFetch(tex1, clamp(t + ivec2(x, y) * r, ivec2(0), size - 1), 0).r);
    return m;
}

// 1 at the newest revealed pixels, fading as the fill moves on; 0 ahead of it.
float heat(float rank, float threshold, float hot_span)
{
    return step(rank, threshold) * exp(-max(threshold - rank, 0.0) / hot_span);
}

void main()
{
    // The stone fills the window without stretching; the drawing is a centred square.
    vec2 centred = texcoord - 0.5;
    vec2 stone_uv = aspect_ratio >= 1.0 ? vec2(texcoord.x, 0.5 + centred.y / aspect_ratio)
                                        : vec2(0.5 + centred.x * aspect_ratio, texcoord.y);
    vec2 p = centred * vec2(aspect_ratio, 1.0) / drawing_height + 0.5;

    float vignette = 1.0 - 0.6 * dot(centred * vec2(aspect_ratio, 1.0), centred * vec2(aspect_ratio, 1.0));
    vec3 colour = texture(tex2, stone_uv).rgb * 0.42 * vignette;

    float span = max_rank > 0.0 ? max_rank * 1.05 : 0.55;
    float threshold = time * span;
    float hot_span = span * front_length;

    if (all(greaterThanEqual(p, vec2(0.0))) && all(lessThan(p, vec2(1.0)))) {
        vec4 ink = texture(tex0, p);
        ivec2 size = textureSize(tex1, 0);
        ivec2 t = ivec2(p * vec2(size));
        float near = nearest_rank(t, 1, size);
        float mid = nearest_rank(t, 3, size);
        float far = nearest_rank(t, 7, size);

        // Line pixels follow their own ranks; the glow around them follows the
        // nearest sampled ones, dimmer the farther they are, and what the
        // samples miss settles in at the end.
        float core = smoothstep(0.45, 0.9, ink.a);
        float glow_shown = max(max(step(near, threshold), 0.75 * step(mid, threshold)),
                               max(0.45 * step(far, threshold), smoothstep(0.9, 1.0, time)));
        float shown = mix(glow_shown, step(near, threshold), core);

        colour = mix(colour, ghost_colour, ink.a * core * 0.14 * (1.0 - shown));
        colour = mix(colour, ink.rgb, ink.a * shown);
        colour += hot_colour * (heat(near, threshold, hot_span) * ink.a * 1.6 +
                                (heat(mid, threshold, hot_span) * 0.18 + heat(far, threshold, hot_span) * 0.07) *
                                    (1.0 - core));
    }
    output_colour = vec4(colour * (1.0 - fade), 1.0);
}
