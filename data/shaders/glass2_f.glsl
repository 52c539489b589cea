#version 330
// Glass tetrahedra, raytraced inside the mesh's fragments: the faces refract
// and reflect, light bounces inside (total internal reflection), the faces
// carry the etched tet texture and the volume a faint self-lit haze, and the
// edges glow, so the glass reads even against a black backdrop.
uniform sampler3D tex0; // noise volume
uniform sampler2D tex1; // tet texture
uniform mat4 object;
uniform mat4 tetrahedra_mats[4];
uniform mat4 tetrahedra_mats_inv[4];
uniform mat4 modelview;
uniform mat4 modelview_inv;
uniform vec4 frustum; // near-plane left, right, bottom, top
uniform float znear;
uniform float rayjitter;
uniform int background;

in vec4 clip_position;
in vec3 local_position;
in vec3 local_normal;
out vec4 output_colour;
out vec4 output1;

const vec3 face_normal[4] = vec3[4](vec3(0.0, -1.0, 0.0), vec3(0.0, 0.333334, 0.942809),
                                    vec3(0.816496, 0.333333, -0.471405), vec3(-0.816496, 0.333333, -0.471405));
const float face_offset[4] = float[4](-0.666, -0.444, -0.111, -0.111);
const float ior = 1.5;
const int bounces = 4;
const vec3 absorption = vec3(0.55, 0.16, 0.12);
const vec3 rim_colour = vec3(0.45, 0.8, 1.0);

float face_value(int k, vec3 p) { return dot(face_normal[k], p) + face_offset[k]; }

// Where a ray enters and leaves the tetrahedron, with the faces it crosses.
bool trace(vec3 ro, vec3 rd, out float t_in, out int f_in, out float t_out, out int f_out)
{
    t_in = -1e20;
    t_out = 1e20;
    f_in = 0;
    f_out = 0;
    for (int k = 0; k < 4; ++k) {
        float dn = dot(face_normal[k], rd);
        float v = face_value(k, ro);
        if (abs(dn) < 1e-7) {
            if (v > 0.0)
                return false;
            continue;
        }
        float t = -v / dn;
        if (dn < 0.0) {
            if (t > t_in) {
                t_in = t;
                f_in = k;
            }
        } else if (t < t_out) {
            t_out = t;
            f_out = k;
        }
    }
    return t_in <= t_out && t_out > 0.0;
}

// Distance to the nearest edge of a point on face f.
float edge_distance(vec3 p, int f)
{
    float d = 1e20;
    for (int k = 0; k < 4; ++k)
        if (k != f)
            d = min(d, -face_value(k, p));
    return max(d, 0.0);
}

vec2 face_uv(vec3 p, int f)
{
    vec3 n = face_normal[f];
    vec3 u = normalize(abs(n.y) > 0.9 ? cross(n, vec3(1.0, 0.0, 0.0)) : cross(n, vec3(0.0, 1.0, 0.0)));
    vec3 v = cross(n, u);
    return vec2(dot(p, u), dot(p, v)) / 1.633 + 0.5;
}

float fresnel(float cos_theta)
{
    float m = 1.0 - clamp(cos_theta, 0.0, 1.0);
    return 0.04 + 0.96 * m * m * m * m * m;
}

// The studio the glass reflects: a teal sky brightest at the horizon, a high
// key light and two long strip lights behind the scene. haze adds the
// volume's streaks to the sky.
vec3 environment(vec3 d, float haze)
{
    float h = d.y;
    vec3 sky = vec3(0.015, 0.12, 0.17) * (0.35 + 2.2 * exp(-abs(h) * 4.0) + 1.2 * max(h, 0.0)) * (0.6 + 0.8 * haze);
    float key = pow(max(dot(d, normalize(vec3(-0.35, 0.85, 0.4))), 0.0), 24.0);
    float strip = smoothstep(0.96, 0.995, dot(d, normalize(vec3(0.55, 0.3, -0.78))));
    float strip2 = smoothstep(0.975, 0.998, dot(d, normalize(vec3(-0.7, 0.1, -0.7))));
    float ground = smoothstep(0.0, -0.3, h);
    return sky * (1.0 - 0.85 * ground) + key * vec3(1.4, 1.55, 1.7) + strip * vec3(0.4, 0.9, 1.1) +
           strip2 * vec3(0.9, 0.8, 0.7);
}

void main()
{
    // Which of the four this draw is.
    int self = 0;
    float best = 1e20;
    for (int i = 0; i < 4; ++i) {
        float d = distance(object[3].xyz, tetrahedra_mats[i][3].xyz);
        if (d < best) {
            best = d;
            self = i;
        }
    }
    mat4 to_local = tetrahedra_mats_inv[self];
    mat3 to_world = mat3(tetrahedra_mats[self]);

    // The pixel's view ray through the jittered near plane.
    vec2 ndc = clip_position.xy / clip_position.w;
    vec3 ray_view = vec3(mix(frustum.x, frustum.y, ndc.x * 0.5 + 0.5), mix(frustum.z, frustum.w, ndc.y * 0.5 + 0.5),
                         -znear);
    vec3 ro_world = (modelview_inv * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    vec3 rd_world = normalize(mat3(modelview_inv) * ray_view);
    vec3 ro = (to_local * vec4(ro_world, 1.0)).xyz;
    vec3 rd = normalize(mat3(to_local) * rd_world);

    float t_in, t_out;
    int f_in, f_out;
    vec3 entry;
    int face;
    if (trace(ro, rd, t_in, f_in, t_out, f_out) && t_in > 0.0) {
        entry = ro + rd * t_in;
        face = f_in;
    } else {
        entry = local_position;
        face = 0;
        for (int k = 1; k < 4; ++k)
            if (face_value(k, entry) > face_value(face, entry))
                face = k;
    }

    vec4 surface = texture(tex0, entry * 1.3);
    vec3 n = normalize(face_normal[face] + 0.025 * (surface.rgb - 0.5));
    float cos_i = -dot(rd, n);
    float f = fresnel(cos_i);
    vec3 world_reflect = to_world * reflect(rd, n);
    vec3 colour = f * environment(world_reflect, texture(tex0, world_reflect * 1.7).g);

    // Edges light up, brightest along the silhouette; the etched pattern of
    // the faces catches a little light of its own.
    float edge = edge_distance(entry, face);
    float rim = exp(-edge * 70.0) * (0.8 + 1.5 * (1.0 - clamp(cos_i, 0.0, 1.0)));
    colour += rim_colour * rim * 1.4;
    vec4 etch = texture(tex1, face_uv(entry, face));
    colour += etch.rgb * etch.a * etch.a * (0.06 + 0.4 * f);

    vec3 dir = refract(rd, n, 1.0 / ior);
    vec3 p = entry;
    vec3 through = vec3(1.0 - f);
    float haze = surface.g;
    for (int b = 0; b < bounces; ++b) {
        if (!trace(p - dir * 1e-3, dir, t_in, f_in, t_out, f_out))
            break;
        float seg = max(t_out - 1e-3, 0.0);
        vec3 q = p + dir * seg;

        // Haze along the path, at a point that rayjitter moves per sample.
        float at = fract(rayjitter + 0.618 * float(b));
        float c = texture(tex0, (p + dir * seg * at) * 0.9 + vec3(0.0, 0.13 * float(self), 0.0)).r;
        colour += through * seg * c * c * c * vec3(0.06, 0.27, 0.33);
        through *= exp(-seg * absorption);

        // The inner faces: etched tint and glowing edges seen through the glass.
        vec4 inner = texture(tex1, face_uv(q, f_out));
        vec3 tint = mix(vec3(1.0), inner.rgb, inner.a);
        float inner_rim = exp(-edge_distance(q, f_out) * 45.0);
        colour += through * rim_colour * (inner_rim * 0.5 + inner.a * inner.a * 0.12);

        vec3 n_out = face_normal[f_out];
        vec3 out_dir = refract(dir, -n_out, ior);
        if (dot(out_dir, out_dir) < 1e-6) {
            through *= tint;
        } else {
            float fo = fresnel(dot(out_dir, n_out));
            colour += through * (1.0 - fo) * tint * environment(to_world * out_dir, haze);
            through *= fo * tint;
        }
        dir = reflect(dir, -n_out);
        p = q;
    }

    vec4 view = modelview * (object * vec4(entry, 1.0));
    if (background != 0)
        colour = vec3(0.0);
    output_colour = vec4(colour, 1.0);
    output1 = vec4(-view.z, 0.0, 0.0, 1.0);
}
