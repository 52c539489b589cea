#version 330
// Expands each particle into a small quad facing the camera.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 modelview;
uniform mat4 projection;
uniform float particle_scale;

in vec3 world_pos[];
out vec2 corner;

void main()
{
    vec4 centre = modelview * vec4(world_pos[0], 1.0);
    float half_size = 0.005 * particle_scale;
    // Counter-clockwise, so back-face culling keeps it.
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        corner = corners[i];
        gl_Position = projection * (centre + vec4(corners[i] * half_size, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
