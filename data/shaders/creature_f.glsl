#version 330
// A dark oval body across its quad, softly edged.
in vec2 quad_coord;
in float view_depth;
out vec4 output_colour;
out vec4 output1;

void main()
{
    vec2 p = quad_coord * 2.0 - 1.0;
    float body = 1.0 - smoothstep(0.6, 1.0, length(p * vec2(1.0, 1.6)));
    if (body <= 0.0)
        discard;
    output_colour = vec4(0.0, 0.0, 0.0, body);
    output1 = vec4(view_depth, 0.0, 0.0, 1.0);
}
