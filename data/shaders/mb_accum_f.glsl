#version 330
// One motion-blur sample, pre-scaled for additive accumulation.
uniform sampler2D tex0;
uniform float scale;
uniform float time; // position of the sample within the shutter, 0..1
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    output_colour = texture(tex0, texcoord) * scale;
}
