#version 330
// One point per particle: its place along this frame's step, from the state
// before the step (unit 0) and after it (unit 1).
layout(location = 4) in vec2 particle_coord; // corner of the particle's texel
uniform sampler2D particle_data_textures[4];
uniform int particle_data_texture_size;
uniform float ftime; // fraction of the step

out vec3 position;
out float weight;

void main()
{
    ivec2 texel = ivec2(particle_coord * float(particle_data_texture_size) + 0.5);
    vec4 previous = texelFetch(particle_data_textures[0], texel, 0);
    vec4 current = texelFetch(particle_data_textures[1], texel, 0);
    position = mix(previous.xyz, current.xyz, ftime);
    weight = current.w;
}
