#version 330
// Expands each particle in view into one small camera-facing triangle round
// its disc. Discs smaller than about a pixel keep that size and dim to match,
// so distant embers shimmer less.
layout(points) in;
layout(triangle_strip, max_vertices = 3) out;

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
    float half_size = 0.005 * particle_scale;
    float size = max(half_size, min_half_size * -centre.z / projection[0][0]);
    // Nothing to draw behind the camera or outside the view.
    vec4 clip = projection * centre;
    float reach = clip.w + 2.0 * size * max(projection[0][0], projection[1][1]);
    if (centre.z > -1e-3 || any(greaterThan(abs(clip.xy), vec2(reach))))
        return;
    strength = glow[0] * (half_size / size) * (half_size / size);
    // The triangle whose inscribed circle is the disc, counter-clockwise so
    // back-face culling keeps it.
    const vec2 corners[3] = vec2[3](vec2(0.0, 2.0), vec2(-1.7320508, -1.0), vec2(1.7320508, -1.0));
    for (int i = 0; i < 3; ++i) {
        corner = corners[i];
        gl_Position = projection * (centre + vec4(corners[i] * size, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
