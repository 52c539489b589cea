#version 330
// The sharp foreground (premultiplied by its coverage) over the blurred background.
uniform sampler2D tex0; // background
uniform sampler2D tex1; // foreground
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec4 bg = texture(tex0, texcoord);
    vec4 fg = texture(tex1, texcoord);
    float coverage = clamp(fg.a, 0.0, 1.0);
    output_colour = vec4(fg.rgb + bg.rgb * (1.0 - coverage), coverage + bg.a * (1.0 - coverage));
}
