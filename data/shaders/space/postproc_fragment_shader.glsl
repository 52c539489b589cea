#version 330
// The frame plus its blurred quarter-size image as a cool glow, which
// swells while the particles gather into the triangle.
uniform sampler2D particle_output_texture; // the frame
uniform sampler2D blur_texture;            // bilinear; the blur is in its lower-left quarter region
uniform float time;
out vec4 output_colour;

void main()
{
    vec3 sharp = texelFetch(particle_output_texture, ivec2(gl_FragCoord.xy), 0).rgb;

    vec2 size = vec2(textureSize(blur_texture, 0));
    vec2 region = vec2(textureSize(blur_texture, 0) >> 2);
    vec2 p = gl_FragCoord.xy / vec2(textureSize(particle_output_texture, 0)) * region;
    // Texel centres of the region only, so no bilinear tap falls outside it.
    p = clamp(p, vec2(0.5), region - 0.5);
    vec3 glow = texture(blur_texture, p / size).rgb;

    float strength = 0.45 + 0.4 * smoothstep(31.0, 33.5, time);
    output_colour = vec4(sharp + strength * glow * vec3(0.85, 0.95, 1.15), 0.0);
}
