#version 330
// One point per particle: the vertex index picks its texel and, through a
// hash, how bright the particle burns: most are faint embers, a few sparks.
uniform sampler2D positions_tex;

out vec3 world_pos;
out float glow;

void main()
{
    int n = textureSize(positions_tex, 0).x;
    ivec2 texel = ivec2(gl_VertexID % n, gl_VertexID / n);
    world_pos = texelFetch(positions_tex, texel, 0).xyz;

    uint h = uint(gl_VertexID) * 2654435761u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    float r = float(h & 0xffffu) / 65535.0;
    glow = 0.06 + 1.2 * pow(r, 12.0) + 4.0 * pow(r, 200.0);
}
