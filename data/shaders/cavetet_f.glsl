#version 330
// Glowing glass tetrahedra, added over the cave: bright edges, the etched
// tet pattern on the faces, a shimmer from the noise volume inside, cold
// below and warming as they rise into the light from the opening.
uniform sampler2D tex0; // tet.png
uniform sampler3D tex1; // noise volume
in vec3 local_position;
in vec3 world_position;
in vec3 view_position;
in vec3 view_normal;
out vec4 output_colour;

const vec3 face_normal[4] = vec3[4](vec3(0.0, -1.0, 0.0), vec3(0.0, 0.333334, 0.942809),
                                    vec3(0.816496, 0.333333, -0.471405), vec3(-0.816496, 0.333333, -0.471405));
const float face_offset[4] = float[4](-0.666, -0.444, -0.111, -0.111);
const vec3 cold = vec3(0.35, 0.75, 1.0);
const vec3 warm = vec3(1.0, 0.75, 0.45);

void main()
{
    // The face this fragment lies on, and how far it is from that face's edges.
    float value[4];
    int face = 0;
    for (int k = 0; k < 4; ++k) {
        value[k] = dot(face_normal[k], local_position) + face_offset[k];
        if (value[k] > value[face])
            face = k;
    }
    float edge = 1e9;
    for (int k = 0; k < 4; ++k)
        if (k != face)
            edge = min(edge, -value[k]);
    edge = max(edge, 0.0);

    vec3 nf = face_normal[face];
    vec3 axis_u = normalize(abs(nf.y) > 0.9 ? cross(nf, vec3(1.0, 0.0, 0.0)) : cross(nf, vec3(0.0, 1.0, 0.0)));
    vec3 axis_v = cross(nf, axis_u);
    vec2 uv = vec2(dot(local_position, axis_u), dot(local_position, axis_v)) * 0.6 + 0.5;
    vec4 etch = texture(tex0, uv);

    vec3 shimmer = texture(tex1, world_position * 3.0 + local_position * 0.15).rgb;
    float facing = abs(dot(normalize(view_normal), normalize(-view_position)));
    float rim = pow(1.0 - facing, 3.0);

    float lines = exp(-edge * 28.0) * 1.6 + exp(-edge * 6.0) * 0.25;
    float body = 0.06 + 0.22 * etch.a * etch.a + 0.12 * shimmer.g * shimmer.b + 0.35 * rim;
    vec3 tint = mix(cold, warm, smoothstep(0.2, 1.3, world_position.y));
    vec3 colour = tint * (lines + body) * mix(vec3(1.0), etch.rgb, 0.5);
    // Under the water the glass glows through a green tint.
    if (world_position.y < 0.0)
        colour *= vec3(0.45, 0.85, 0.8) * exp(world_position.y * 2.0);
    output_colour = vec4(colour, 1.0);
}
