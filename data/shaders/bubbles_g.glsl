#version 330
// Each bubble becomes a camera-facing square of the layer's radius, wound
// counter-clockwise. Bubbles behind or close to the camera are dropped; near
// ones fade out before they fill the screen. The big bubbles crowd a hundred
// deep in the cluster, the small wide set a few: each layer's light is
// scaled so the foam glows without burning out.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 projection;
uniform vec2 radii; // world units
uniform float time;
in vec3 centre[];
in float seed[];
out vec2 spot;          // -1..1 across the sprite
out float strength;
out vec2 swirl_origin;  // where the film's noise is read

const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));

void main()
{
    float s = seed[0];
    vec3 c = centre[0];
    // A slow wobble of its own.
    c.x += 0.08 * sin(0.6 * time + 6.2832 * s);
    c.y += 0.08 * sin(0.45 * time + 17.0 * s) + 0.03 * time * (s - 0.3);

    float dist = -c.z;
    float near_fade = smoothstep(2.5, 6.0, dist);
    if (near_fade <= 0.0)
        return;
    vec2 r = radii * (0.8 + 0.4 * s);
    float layer_gain = radii.x > 0.55 ? 0.016 : (radii.x > 0.35 ? 0.04 : 1.0);
    strength = near_fade * layer_gain;
    swirl_origin = vec2(s * 7.31, fract(s * 91.7)) + vec2(0.011, 0.007) * time;
    for (int i = 0; i < 4; ++i) {
        spot = corners[i];
        gl_Position = projection * vec4(c.xy + r * corners[i], c.z, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
