#version 330
// The logo's cells. While "time" runs from 0 to 5 a slanted band of light
// crosses the lettering (left to right as time rises); below 0 the cells
// fade out, gone at -5.
uniform sampler2D tex0;
uniform float time;
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec4 logo = texture(tex0, texcoord);
    float sweep = time / 5.0 * 1.4 - 0.2;
    float offset = texcoord.x - sweep - 0.25 * (texcoord.y - 0.5);
    float band = exp(-offset * offset * 150.0);
    float fade = clamp(1.0 + time / 5.0, 0.0, 1.0);
    output_colour = vec4(logo.rgb * (1.0 + 1.8 * band), logo.a * fade);
}
