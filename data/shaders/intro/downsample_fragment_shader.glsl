#version 330
// Halving: the mean of the 2x2 texels under this pixel.
uniform sampler2D tex;
out vec4 output_colour;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy) * 2;
    vec3 sum = texelFetch(tex, p, 0).rgb + texelFetch(tex, p + ivec2(1, 0), 0).rgb +
               texelFetch(tex, p + ivec2(0, 1), 0).rgb + texelFetch(tex, p + ivec2(1, 1), 0).rgb;
    output_colour = vec4(0.25 * sum, 0.0);
}
