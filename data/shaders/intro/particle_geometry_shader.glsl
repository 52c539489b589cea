#version 330
// Each particle as a soft sprite of about two pixels at 1280x720 (the same
// share of the screen at any size): one triangle around the sprite's disc,
// the cheapest shape to raster. Dim, so that density reads as light.
layout(points) in;
layout(triangle_strip, max_vertices = 3) out;

uniform mat4 modelview;
uniform mat4 projection;
uniform float aspect_ratio; // height / width

in vec3 position[];
in float weight[];
out vec4 sprite; // place in the disc (x, y), brightness, w

const float radius = 1.0 / 360.0; // NDC height
const float brightness = 0.06;

void main()
{
    vec4 clip = projection * (modelview * vec4(position[0], 1.0));
    // clip.w is the distance in front of the eye.
    if (clip.w < 0.15)
        return;
    vec2 extent = vec2(radius * aspect_ratio, radius) * clip.w;
    if (any(greaterThan(abs(clip.xy), vec2(clip.w) + 2.0 * extent)))
        return;
    float w = weight[0];
    // Points right at the lens fade out instead of flashing past.
    float b = brightness * smoothstep(0.15, 0.6, clip.w) * (0.6 + 0.8 * w);

    const vec2 corners[3] = vec2[3](vec2(-1.7320508, -1.0), vec2(1.7320508, -1.0), vec2(0.0, 2.0));
    for (int i = 0; i < 3; ++i) {
        sprite = vec4(corners[i], b, w);
        gl_Position = vec4(clip.xy + corners[i] * extent, clip.zw);
        EmitVertex();
    }
    EndPrimitive();
}
