#version 330
// Glass tetrahedra flying down the tunnel: each view ray refracts into the
// glass, bounces inside (total internal reflection) and leaves towards the
// tunnel wall, whose glowing veins it picks up. The faces carry the etched
// tet texture and glowing edges. "burn_up" (0 to 2) heats the glass from
// inside: embers first, then a white-hot core.
uniform sampler3D tex0; // noise volume (one level: fetched at level 0)
uniform sampler2D tex1; // tet texture
uniform mat4 object;
uniform float rayjitter;
uniform float time;
uniform float burn_up;

in vec3 local_position;
flat in vec3 local_camera;
out vec4 output_colour;

const vec3 face_normal[4] = vec3[4](vec3(0.0, 0.333333, 0.942809), vec3(-0.816497, 0.333333, -0.471405),
                                    vec3(0.816497, 0.333333, -0.471405), vec3(0.0, -1.0, 0.0));
const float face_offset[4] = float[4](-0.444, -0.111, -0.111, -0.666);
const float ior = 1.5;
const int bounces = 2;
const float wall_radius = 3.8;
const vec3 vein_colour = vec3(0.25, 0.65, 1.0);
const vec3 ring_colour = vec3(1.0, 0.55, 0.25);

float face_value(int k, vec3 p) { return dot(face_normal[k], p) + face_offset[k]; }

// Distance along rd from p (inside) to the face it leaves through.
float exit_face(vec3 p, vec3 rd, out int face)
{
    float t_out = 1e20;
    face = 0;
    for (int k = 0; k < 4; ++k) {
        float dn = dot(face_normal[k], rd);
        if (dn > 1e-6) {
            float t = -face_value(k, p) / dn;
            if (t < t_out) {
                t_out = t;
                face = k;
            }
        }
    }
    return max(t_out, 0.0);
}

float edge_distance(vec3 p, int f)
{
    float d = 1e20;
    for (int k = 0; k < 4; ++k)
        if (k != f)
            d = min(d, -face_value(k, p));
    return max(d, 0.0);
}

// Two axes in each face's plane for its texture.
const vec3 face_u[4] = vec3[4](vec3(-1.0, 0.0, 0.0), vec3(0.5, 0.0, -0.866025), vec3(0.5, 0.0, 0.866025),
                               vec3(0.0, 0.0, 1.0));
const vec3 face_v[4] = vec3[4](vec3(0.0, -0.942809, 0.333333), vec3(-0.288675, -0.94281, -0.166667),
                               vec3(0.288675, -0.94281, -0.166667), vec3(-1.0, 0.0, 0.0));

vec2 face_uv(vec3 p, int f) { return vec2(dot(p, face_u[f]), dot(p, face_v[f])) / 1.633 + 0.5; }

float fresnel(float cos_theta)
{
    float m = 1.0 - clamp(cos_theta, 0.0, 1.0);
    return 0.04 + 0.96 * m * m * m * m * m;
}

// The tunnel seen along a world ray: where it meets the wall, its veins and
// rings, fogged with distance.
vec3 tunnel_seen(vec3 o, vec3 d)
{
    float a = dot(d.xy, d.xy);
    float b = dot(o.xy, d.xy);
    float c = dot(o.xy, o.xy) - wall_radius * wall_radius;
    float s = a > 1e-6 ? (-b + sqrt(max(b * b - a * c, 0.0))) / a : 200.0;
    s = min(s, 200.0);
    vec3 p = o + d * s;
    vec3 n = textureLod(tex0, p * vec3(0.06, 0.06, 0.021), 0.0).rgb;
    float vg = (n.g - 0.5) * 18.0;
    float vein = exp(-vg * vg) * (0.5 + n.r);
    float rz = (fract(p.z / 16.0) - 0.5) * 30.0;
    float ring = exp(-rz * rz);
    vec3 colour = vec3(0.02, 0.03, 0.045) + vein_colour * vein * 1.6 + ring_colour * ring * 1.2;
    return colour * exp(-s * 0.035);
}

void main()
{
    vec3 rd = normalize(local_position - local_camera);
    mat3 to_world = mat3(object);
    vec3 world_exit_origin = object[3].xyz;

    // The face this fragment lies on: the plane it is nearest to.
    int face = 0;
    for (int k = 1; k < 4; ++k)
        if (face_value(k, local_position) > face_value(face, local_position))
            face = k;
    vec3 entry = local_position;

    vec4 grain = textureLod(tex0, entry * 1.3 + vec3(0.0, 0.0, 0.1 * time), 0.0);
    vec3 n = normalize(face_normal[face] + 0.03 * (grain.rgb - 0.5));
    float cos_i = -dot(rd, n);
    float f = fresnel(cos_i);
    vec3 world_reflect = to_world * reflect(rd, n);
    vec3 colour = f * tunnel_seen(to_world * entry + world_exit_origin, world_reflect) * 1.5;

    // Edges and the etched lattice catch light of their own.
    float heat = clamp(burn_up, 0.0, 2.0);
    vec3 rim_colour = mix(vec3(0.45, 0.8, 1.0), vec3(1.0, 0.45, 0.12), clamp(heat, 0.0, 1.0));
    float rim = exp(-edge_distance(entry, face) * 60.0) * (0.7 + 1.6 * (1.0 - clamp(cos_i, 0.0, 1.0)));
    colour += rim_colour * rim * (1.2 + heat);
    vec4 etch = texture(tex1, face_uv(entry, face));
    colour += etch.rgb * etch.a * etch.a * (0.05 + 0.35 * f);

    // Inside: refract, march the path for the glow, bounce off the faces.
    vec3 dir = refract(rd, n, 1.0 / ior);
    vec3 p = entry;
    vec3 through = vec3(1.0 - f) * mix(vec3(0.85, 0.95, 1.0), vec3(1.0, 0.8, 0.6), clamp(heat, 0.0, 1.0));
    for (int b = 0; b < bounces; ++b) {
        int out_face;
        float seg = exit_face(p, dir, out_face);
        vec3 q = p + dir * seg;

        // Heat: ember noise along the path, hotter towards the middle.
        if (heat > 0.0) {
            for (int i = 0; i < 2; ++i) {
                vec3 x = p + dir * seg * ((float(i) + fract(rayjitter + 0.37 * float(b))) / 2.0);
                float ember = textureLod(tex0, x * 1.7 + vec3(0.0, -0.35 * time, 0.0), 0.0).r;
                float core = clamp(1.0 - length(x - vec3(0.0, -0.333, 0.235)) * 1.6, 0.0, 1.0);
                float g = pow(ember, 3.0) * heat * 1.4 + core * core * max(heat - 0.9, 0.0) * 2.5;
                vec3 glow = mix(vec3(1.0, 0.25, 0.04), vec3(1.0, 0.85, 0.6), clamp(g * 0.6, 0.0, 1.0));
                colour += through * glow * g * seg * 0.75;
            }
        }

        colour += through * rim_colour * exp(-edge_distance(q, out_face) * 40.0) * 0.45;
        through *= exp(-seg * vec3(0.35, 0.12, 0.08));

        vec3 n_out = face_normal[out_face];
        vec3 out_dir = refract(dir, -n_out, ior);
        // Out through the face, or all of it back inside (total internal reflection).
        if (dot(out_dir, out_dir) > 1e-6) {
            float fo = fresnel(dot(out_dir, n_out));
            colour += through * (1.0 - fo) * tunnel_seen(to_world * q + world_exit_origin, to_world * out_dir);
            through *= fo;
        }
        dir = reflect(dir, -n_out);
        p = q;
    }

    // Opaque: full coverage for the layer combination.
    output_colour = vec4(colour, 1.0);
}
