#version 330
// A layer of the next cloud generation: cumulus-like density from the noise
// volume (tiling in x and y with the volume), read at a place the previous
// generation nudges, so the clouds churn for a few frames and then settle.
// Reads only the previous generation, this texel and the one below it.
uniform sampler3D tex0;      // previous generation, fetched texel by texel
uniform sampler3D noise_tex; // 16^3 random RGB, repeating
uniform int layer;
uniform float layerf;        // layer / 64
in vec2 texcoord;
out vec4 output_colour;

const int size = 64;

// Integer frequencies keep x and y periodic over the volume.
float fbm(vec3 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 5; ++i) {
        sum += amplitude * texture(noise_tex, p).r;
        p = p * 2.0 + vec3(0.0, 0.0, 0.173);
        amplitude *= 0.5;
    }
    return sum / 0.96875;
}

void main()
{
    ivec2 xy = ivec2(gl_FragCoord.xy);
    float here = texelFetch(tex0, ivec3(xy, layer), 0).r;
    float below = texelFetch(tex0, ivec3(xy, max(layer - 1, 0)), 0).r;

    float h = layerf + 0.5 / float(size);
    vec3 p = vec3(texcoord, h * 1.5);
    p += vec3(0.011, 0.007, 0.01) * (here + below - 0.6);

    // Broad cells of cloud and clear sky, then billows inside them.
    float cells = texture(noise_tex, vec3(p.xy, 0.37 + 0.2 * h)).g;
    float billow = fbm(p * vec3(2.0, 2.0, 1.0) + vec3(0.0, 0.0, 0.5));
    float coverage = smoothstep(0.38, 0.62, cells);

    // Flat bases low in the volume, rounded tops that thin out higher up.
    float profile = smoothstep(0.02, 0.14, h) * (1.0 - smoothstep(0.35 + 0.4 * coverage, 0.98, h));
    float density = clamp((billow - 0.32) * 1.9 * profile * (0.35 + 0.65 * coverage), 0.0, 1.0);
    output_colour = vec4(density, 0.0, 0.0, 1.0);
}
