#version 330
// A credit card laid over the picture, faded by "alpha".
uniform sampler2D tex0;
uniform float alpha;
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec4 card = texture(tex0, texcoord);
    output_colour = vec4(card.rgb, card.a * alpha);
}
