#version 330
// Final image of the particle clouds: the frame with a soft highlight
// roll-off, a vignette and faint animated grain, and an optional overlay
// (tex2, straight alpha) added as rgb * alpha * tex2_fade. Without tex2_fade
// (0) the overlay is never read.
uniform sampler2D tex0; // the frame (alpha never written)
uniform sampler2D tex1; // 128x128 noise, repeating
uniform sampler2D tex2; // overlay
uniform int frame_num;
uniform float tex2_fade;
in vec2 texcoord;
out vec4 output_colour;

const vec3 luma_weights = vec3(0.2126, 0.7152, 0.0722);

// Identity below the knee, then an exponential approach to white.
vec3 roll_off(vec3 c)
{
    const float knee = 0.6;
    const float room = 1.0 - knee;
    vec3 over = max(c - knee, 0.0);
    return min(c, vec3(knee)) + room * (1.0 - exp(-over / room));
}

void main()
{
    vec3 colour = max(texture(tex0, texcoord).rgb, 0.0);

    vec2 size = vec2(textureSize(tex0, 0));
    vec2 centred = (texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    colour *= mix(1.0, 0.6, smoothstep(0.3, 1.1, length(centred)));
    colour = roll_off(colour);

    // Grain: one noise texel per pixel, a new offset every frame.
    vec2 jump = floor(fract(vec2(float(frame_num) * 0.618034, float(frame_num) * 0.754878)) * 128.0);
    vec3 noise = texture(tex1, (floor(gl_FragCoord.xy) + jump + 0.5) / 128.0).rgb;
    float grain = (noise.r + noise.g + noise.b) / 3.0 - 0.5;
    colour += grain * (0.012 + 0.03 * dot(colour, luma_weights));

    if (tex2_fade > 0.0) {
        vec4 overlay = texture(tex2, texcoord);
        colour += overlay.rgb * overlay.a * tex2_fade;
    }
    output_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
