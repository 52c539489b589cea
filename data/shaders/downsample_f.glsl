#version 330
// Halving pass: a 2x2 box from four bilinear taps.
uniform sampler2D tex0;
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec2 texel = 0.25 / vec2(textureSize(tex0, 0));
    output_colour = 0.25 * (texture(tex0, texcoord + vec2(-texel.x, -texel.y)) +
                            texture(tex0, texcoord + vec2(texel.x, -texel.y)) +
                            texture(tex0, texcoord + vec2(-texel.x, texel.y)) +
                            texture(tex0, texcoord + vec2(texel.x, texel.y)));
}
