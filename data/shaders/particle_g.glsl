#version 330
// Expands each particle into a small quad facing the camera. Quads smaller
// than about a pixel keep that size and dim to match, so distant embers
// shimmer less.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 modelview;
uniform mat4 projection;
uniform float particle_scale;

in vec3 world_pos[];
in float glow[];
out vec2 corner;
out float strength;

// Smallest half-size, in clip units per unit of depth.
const float min_half_size = 0.0016;

void main()
{
    vec4 centre = modelview * vec4(world_pos[0], 1.0);
    if (centre.z > -1e-3)
        return;
    float half_size = 0.005 * particle_scale;
    float least = min_half_size * -centre.z / projection[0][0];
    float size = max(half_size, least);
    strength = glow[0] * (half_size / size) * (half_size / size);
    // Counter-clockwise, so back-face culling keeps it.
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        corner = corners[i];
        gl_Position = projection * (centre + vec4(corners[i] * size, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
