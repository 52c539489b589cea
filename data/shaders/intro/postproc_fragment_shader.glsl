#version 330
// The sharp points plus their blurred quarter-size image as a soft glow.
uniform sampler2D particle_output_texture;
uniform sampler2D blur_texture; // bilinear; only its lower-left quarter region holds the blur
uniform float time;
out vec4 output_colour;

void main()
{
    vec3 sharp = texelFetch(particle_output_texture, ivec2(gl_FragCoord.xy), 0).rgb;

    vec2 size = vec2(textureSize(blur_texture, 0));
    vec2 region = vec2(textureSize(blur_texture, 0) >> 2);
    vec2 p = gl_FragCoord.xy / vec2(textureSize(particle_output_texture, 0)) * region;
    // Texel centres only, so bilinear taps never leave the region.
    p = clamp(p, vec2(0.5), region - 0.5);
    vec3 glow = texture(blur_texture, p / size).rgb;

    output_colour = vec4(sharp + 0.9 * glow, 0.0);
}
