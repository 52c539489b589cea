#version 330
// Ribbon fragments, premultiplied: dark strands cover, coloured ones glow.
uniform vec4 colour;
in vec2 ribbon;
in float strength;
in float view_depth;
out vec4 output_colour;
out vec4 output1;

void main()
{
    float x = ribbon.x;
    float profile = 1.0 - x * x;
    profile *= profile;
    float cover = clamp(strength * 2.5, 0.0, 1.0) * profile * colour.a;
    // Coloured strands are light, not matter: mostly added, a little cover.
    float glow = 1.0 + 16.0 * max(max(colour.r, colour.g), colour.b);
    float alpha = mix(cover, cover * 0.3, step(0.001, dot(colour.rgb, vec3(1.0))));
    output_colour = vec4(colour.rgb * glow * cover, alpha);
    output1 = vec4(view_depth * alpha, 0.0, 0.0, alpha);
}
