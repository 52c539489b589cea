#version 330
// Final image: two bloom strengths over the frame, vignette, a gentle
// highlight roll-off and faint animated film grain.
uniform sampler2D tex0;       // the frame
uniform sampler2D tex1;       // 128x128 noise, repeating
uniform sampler2D bloom_tex;  // narrow bloom, quarter size
uniform sampler2D bloom2_tex; // wide bloom, quarter size
uniform float time;
uniform int frame_num;
uniform vec3 addcolour;
uniform vec3 addcolour2; // a second lift over the grain (0 where a scene leaves it unset)
uniform vec4 tint;
in vec2 texcoord;
out vec4 output_colour;

const vec3 luma_weights = vec3(0.2126, 0.7152, 0.0722);

// Dim blur contributes little, bright glow nearly all of itself.
vec3 glow(vec3 blurred)
{
    float l = dot(blurred, luma_weights);
    return blurred * (l / (l + 0.15));
}

// Identity below the knee, then an exponential approach to white.
vec3 roll_off(vec3 c)
{
    const float knee = 0.75;
    const float room = 1.0 - knee;
    vec3 over = max(c - knee, 0.0);
    return min(c, vec3(knee)) + room * (1.0 - exp(-over / room));
}

void main()
{
    vec3 colour = texture(tex0, texcoord).rgb;
    colour += 0.35 * glow(texture(bloom_tex, texcoord).rgb);
    colour += 0.45 * glow(texture(bloom2_tex, texcoord).rgb);

    vec2 size = vec2(textureSize(tex0, 0));
    vec2 centred = (texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    colour *= mix(1.0, 0.72, smoothstep(0.35, 1.05, length(centred)));

    colour = roll_off(max(colour, 0.0));

    // Grain: one noise texel per pixel, a new offset every frame, strongest in the mid-tones.
    vec2 jump = floor(fract(vec2(float(frame_num) * 0.618034, float(frame_num) * 0.754878)) * 128.0);
    vec3 noise = texture(tex1, (floor(gl_FragCoord.xy) + jump + 0.5) / 128.0).rgb;
    float grain = (noise.r + noise.g + noise.b) / 3.0 - 0.5;
    float l = dot(colour, luma_weights);
    colour += grain * 0.035 * (0.25 + 4.0 * l * (1.0 - l));

    colour += addcolour + addcolour2;
    output_colour = vec4(colour, 1.0) * tint;
}
