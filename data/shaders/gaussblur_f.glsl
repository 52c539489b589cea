#version 330
// One direction of a separable Gaussian; the kernel spans +-direction
// (texture units) with sigma = |direction| / 2.5.
uniform sampler2D tex0;
uniform vec2 direction;
uniform vec4 tint;
in vec2 texcoord;
out vec4 output_colour;

const int max_side_taps = 40;

void main()
{
    vec2 size = vec2(textureSize(tex0, 0));
    vec2 half_texel = 0.5 / size;
    float span_pixels = length(direction * size);
    // A tap about every two texels (each bilinear tap covers two), so even
    // wide kernels show no ghost copies.
    int side = int(clamp(ceil(span_pixels / 2.0), 1.0, float(max_side_taps)));
    vec2 step = direction / float(side);

    vec4 sum = texture(tex0, clamp(texcoord, half_texel, 1.0 - half_texel));
    float total = 1.0;
    for (int i = 1; i <= side; ++i) {
        float x = 2.5 * float(i) / float(side);
        float w = exp(-0.5 * x * x);
        vec2 offset = step * float(i);
        sum += w * (texture(tex0, clamp(texcoord + offset, half_texel, 1.0 - half_texel)) +
                    texture(tex0, clamp(texcoord - offset, half_texel, 1.0 - half_texel)));
        total += 2.0 * w;
    }
    output_colour = sum / total * tint;
}
