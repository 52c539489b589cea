#version 330
// Ribbon fragments: brightest along the middle.
uniform vec4 colour;
in float across;
out vec4 output_colour;

void main()
{
    float profile = 1.0 - across * across;
    output_colour = colour * profile;
}
