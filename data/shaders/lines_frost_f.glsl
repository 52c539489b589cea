#version 330
// Frost lines: a bright core in a faint halo, shimmering along the trail as
// the frost sets. A core thinner than a pixel is spread over the pixel with
// its light kept, so the lines hold at any size. Light only adds: no coverage.
uniform vec4 colour;
uniform float brightness;
uniform float time;
in float across;
in float along;
out vec4 output_colour;

void main()
{
    float d = abs(across);
    // The core's gaussian (variance 1/4 core radii) widened by the pixel's footprint.
    float w = fwidth(across);
    float variance = 0.25 + w * w / 12.0;
    float core = sqrt(0.25 / variance) * exp(-0.5 * d * d / variance);
    float profile = core + 0.12 * exp(-1.5 * d);
    float wave = 0.75 + 0.25 * sin(along * 0.11 - time * 4.0);
    float glint = pow(0.5 + 0.5 * sin(along * 1.7 + time * 9.0), 16.0);
    output_colour = vec4(colour.rgb * brightness * profile * (wave + 1.5 * glint), 0.0);
}
