#version 330
// One simulation step of one particle: gravity, air drag, collision with the
// scene's depth, and a rain that never runs dry.
//
// Particles start at rest high above the scene (80 units up and more). They
// drop from there fast, and each brakes towards a settling height of its own,
// spread over the height of the view and below, so the rain is there within a
// few dozen steps whatever the frame rate; from then on each falls at its own
// gentle terminal speed. A particle that leaves the bottom comes back at the
// top of the same band, so the band stays evenly filled.
//
// depth_tex holds the positive view-space distance (-z in view space) of the
// surface seen through each pixel; 0 (the cleared value) means no surface.
uniform sampler2D depth_tex;
uniform sampler2D particle_pos_tex;
uniform sampler2D particle_vel_tex;
uniform mat4 view_mv;
uniform mat4 view_p;
uniform mat4 inv_view_mv;
uniform mat4 inv_view_p;
uniform float gravity_scale;

out vec3 output0;
out vec3 output1;

const float gravity = 0.0003;      // velocity change per step, times gravity_scale
const float drag_low = 0.993;      // velocity kept per step, the particle's own
const float drag_high = 0.997;     //   value between these two
const float thickness = 0.25;      // how far behind a surface still counts as inside it
const float restitution = 0.5;     // normal speed kept by a bounce
const float friction = 0.8;        // tangential speed kept by a bounce
const float bounce_speed = 0.2;    // speed limit of a bouncing particle
const float start_height = 80.0;   // at rest at this height or above: the start state
const float sky_speed = 10.0;      // the first drop from the start state
const float band_bottom = -40.0;   // the rain's band: below it a particle
const float band_top = 30.0;       //   comes back at its top
const float settle_speed = 0.2;    // speed limit at and below the settling height
const float braking = 0.35;        // the limit grows by this per unit above it
const float air = 0.00012;         // sideways push of the slow air currents, per step

uint hash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float hash_unit(inout uint state)
{
    state = hash(state);
    return float(state >> 8) * (1.0 / 16777216.0);
}

// View-space point of the surface seen through pixel p (depth d > 0).
vec3 surface_point(ivec2 p, float d, vec2 size)
{
    vec2 ndc = (vec2(p) + 0.5) / size * 2.0 - 1.0;
    vec4 near_point = inv_view_p * vec4(ndc, -1.0, 1.0);
    vec3 ray = near_point.xyz / near_point.w;
    return ray * (d / -ray.z);
}

float depth_at(ivec2 p, ivec2 size, float fallback)
{
    float d = texelFetch(depth_tex, clamp(p, ivec2(0), size - 1), 0).r;
    return d > 0.0 ? d : fallback;
}

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 pos = texelFetch(particle_pos_tex, texel, 0).xyz;
    vec3 vel = texelFetch(particle_vel_tex, texel, 0).xyz;

    // The particle's own drag and settling height.
    uint seed = uint(texel.x) * 2654435761u ^ uint(texel.y) * 2246822519u;
    float drag = mix(drag_low, drag_high, hash_unit(seed));
    float settle_height = mix(band_bottom, band_top, hash_unit(seed));
    float g = gravity * gravity_scale;

    if (pos.y >= start_height && vel == vec3(0.0))
        vel.y = -sky_speed;
    vel.y -= g;
    // Air currents in the band that turn with height, so the fall meanders.
    if (pos.y < band_top)
        vel.xz += air * vec2(sin(0.21 * pos.y + 0.13 * pos.z), cos(0.17 * pos.y + 0.11 * pos.x + 1.3));
    vel *= drag;
    float limit = settle_speed + braking * max(pos.y - settle_height, 0.0);
    float speed = length(vel);
    if (speed > limit)
        vel *= limit / speed;
    vec3 new_pos = pos + vel;

    vec4 view_pos = view_mv * vec4(new_pos, 1.0);
    vec4 clip = view_p * view_pos;
    float particle_depth = -view_pos.z;
    if (particle_depth > 0.0 && clip.w > 0.0) {
        vec3 ndc = clip.xyz / clip.w;
        if (all(lessThan(abs(ndc.xy), vec2(1.0)))) {
            ivec2 size = textureSize(depth_tex, 0);
            vec2 fsize = vec2(size);
            ivec2 p = clamp(ivec2((ndc.xy * 0.5 + 0.5) * fsize), ivec2(0), size - 1);
            float scene_depth = texelFetch(depth_tex, p, 0).r;
            // Behind the surface, but not by more than this step's move plus
            // the surface thickness: it has just gone through.
            float behind = particle_depth - scene_depth;
            if (scene_depth > 0.0 && behind > 0.0 && behind < thickness + length(vel)) {
                // Surface normal from the neighbouring depths.
                vec3 c = surface_point(p, scene_depth, fsize);
                ivec2 px = p + ivec2(1, 0), mx = p - ivec2(1, 0);
                ivec2 py = p + ivec2(0, 1), my = p - ivec2(0, 1);
                vec3 dx = surface_point(px, depth_at(px, size, scene_depth), fsize) -
                          surface_point(mx, depth_at(mx, size, scene_depth), fsize);
                vec3 dy = surface_point(py, depth_at(py, size, scene_depth), fsize) -
                          surface_point(my, depth_at(my, size, scene_depth), fsize);
                vec3 n_view = cross(dx, dy);
                if (dot(n_view, n_view) < 1e-20)
                    n_view = -c;
                n_view = normalize(n_view);
                if (dot(n_view, c) > 0.0)
                    n_view = -n_view; // towards the camera
                // Camera matrices are rigid, so directions map by the rotation part.
                vec3 n = normalize((inv_view_mv * vec4(n_view, 0.0)).xyz);

                // A fast drop lands softly.
                float hit_speed = length(vel);
                if (hit_speed > bounce_speed)
                    vel *= bounce_speed / hit_speed;
                float vn = dot(vel, n);
                if (vn < 0.0)
                    vel = (vel - vn * n) * friction - vn * restitution * n;
                // Back onto the surface along the particle's own view ray.
                vec3 hit_view = view_pos.xyz * (scene_depth / particle_depth);
                new_pos = (inv_view_mv * vec4(hit_view, 1.0)).xyz + n * 0.02;
            }
        }
    }

    if (new_pos.y < band_bottom) {
        uint state = uint(texel.x) * 73856093u ^ uint(texel.y) * 19349663u ^ floatBitsToUint(new_pos.x);
        float e = 0.0, d = 0.0;
        // A point of the disc of radius 0.5, as at the start.
        for (int i = 0; i < 8; ++i) {
            e = hash_unit(state) - 0.5;
            d = hash_unit(state) - 0.5;
            if (e * e + d * d <= 0.25)
                break;
        }
        vec2 ed = vec2(e, d);
        float r = length(ed);
        if (r > 0.5)
            ed *= 0.5 / r;
        // In at the top as far as it went out at the bottom, already at its
        // terminal speed.
        float y = band_top + max(new_pos.y - band_bottom, band_bottom - band_top);
        new_pos = vec3(40.0 * ed.x, y, 40.0 * ed.y - 5.0);
        vel = vec3(0.0, -min(g * drag / (1.0 - drag), settle_speed), 0.0);
    }

    output0 = new_pos;
    output1 = vel;
}
