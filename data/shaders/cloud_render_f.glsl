#version 330
// The burn-up cloud ray marched through its volume, centred on the burning
// tetrahedron: dark smoke that the arcs light blue-white from within.
uniform sampler3D tex0;      // density volume
uniform sampler3D noise_tex; // noise volume
uniform sampler2D arc_tex;   // the arc pattern on the billboard
uniform mat4 modelview;      // volume space (world orientation) to view
uniform vec3 cam_origin;     // the camera in volume space
uniform vec4 frustum;        // near-plane left, right, bottom, top
uniform float znear;
uniform float rayjitter;
uniform float time;          // since the burn-up began
in vec2 ndc;
in vec2 rect_uv;
out vec4 output_colour;

const float half_size = 3.0; // the volume spans +-3 units, as the billboard
const int steps = 18;
const vec3 smoke_colour = vec3(0.03, 0.035, 0.05);
const vec3 arc_light = vec3(0.45, 0.7, 1.0);

void main()
{
    vec3 view_dir = vec3(mix(frustum.x, frustum.y, ndc.x * 0.5 + 0.5), mix(frustum.z, frustum.w, ndc.y * 0.5 + 0.5),
                         -znear);
    mat3 rotation = mat3(modelview);
    vec3 dir = normalize(transpose(rotation) * view_dir);
    vec3 o = cam_origin;

    // Where the ray crosses the volume's box.
    vec3 inv = 1.0 / mix(dir, vec3(1e-6), lessThan(abs(dir), vec3(1e-6)));
    vec3 t_a = (vec3(-half_size) - o) * inv;
    vec3 t_b = (vec3(half_size) - o) * inv;
    vec3 t_min = min(t_a, t_b), t_max = max(t_a, t_b);
    float t0 = max(max(max(t_min.x, t_min.y), t_min.z), 0.0);
    float t1 = min(min(t_max.x, t_max.y), t_max.z);
    if (t1 <= t0)
        discard;

    float dt = (t1 - t0) / float(steps);
    float transmit = 1.0;
    vec3 light = vec3(0.0);
    float flicker = 0.8 + 0.2 * sin(time * 47.0) * sin(time * 29.0);
    for (int i = 0; i < steps; ++i) {
        vec3 p = o + dir * (t0 + dt * (float(i) + rayjitter));
        float d = textureLod(tex0, p / (2.0 * half_size) + 0.5, 0.0).r;
        if (d <= 0.002)
            continue;
        d *= 0.5 + textureLod(noise_tex, p * 0.6 + vec3(0.0, 0.2 * time, 0.0), 0.0).r;

        // Lit by the arcs on the billboard plane and the glow at the centre.
        vec3 b = rotation * p;
        vec2 arc_uv = b.xy / (2.0 * half_size) + 0.5;
        float arcs = textureLod(arc_tex, arc_uv, 0.0).r + textureLod(arc_tex, arc_uv + vec2(0.02, 0.01), 0.0).r +
                     textureLod(arc_tex, arc_uv - vec2(0.01, 0.02), 0.0).r;
        float near_plane = exp(-abs(b.z) * 2.5);
        float centre = exp(-dot(p, p) * 1.2);
        vec3 lit = smoke_colour + arc_light * (arcs * near_plane * 0.8 + centre * 1.6 * flicker);

        float absorb = 1.0 - exp(-d * 0.9 * dt);
        light += transmit * absorb * lit;
        transmit *= 1.0 - absorb;
    }
    float alpha = 1.0 - transmit;
    // Soft edges inside the rectangle.
    alpha *= smoothstep(0.0, 0.2, rect_uv.x) * smoothstep(1.0, 0.8, rect_uv.x) * smoothstep(0.0, 0.2, rect_uv.y) *
             smoothstep(1.0, 0.8, rect_uv.y);
    if (alpha < 1e-4)
        discard;
    output_colour = vec4(light / max(1.0 - transmit, 1e-4), alpha);
}
