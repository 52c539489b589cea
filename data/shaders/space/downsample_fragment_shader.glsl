#version 330
// 2:1 reduction into the lower-left region: the mean of the four texels
// this pixel covers (the source's own lower-left region when it is a
// reduction itself).
uniform sampler2D tex;
out vec4 output_colour;

void main()
{
    ivec2 p = 2 * ivec2(gl_FragCoord.xy);
    vec3 sum = texelFetch(tex, p, 0).rgb + texelFetch(tex, p + ivec2(1, 0), 0).rgb +
               texelFetch(tex, p + ivec2(0, 1), 0).rgb + texelFetch(tex, p + ivec2(1, 1), 0).rgb;
    output_colour = vec4(0.25 * sum, 0.0);
}
