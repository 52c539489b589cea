#version 330
// One point per particle: the vertex index picks its texel.
uniform sampler2D positions_tex;

out vec3 world_pos;

void main()
{
    int n = textureSize(positions_tex, 0).x;
    ivec2 texel = ivec2(gl_VertexID % n, gl_VertexID / n);
    world_pos = texelFetch(positions_tex, texel, 0).xyz;
}
