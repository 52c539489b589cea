#version 330
// The colour volume, marched along the eye ray from the camera to the
// proxy's far face, clipped to the volume's box. Each voxel glows with its
// colour split into the three flash slots (red, green, blue weigh slots 0,
// 1, 2), so the air around each surface lights with that surface's flashes;
// a coarse mip level adds a wide haze and 3D noise breaks it into drifts.
uniform sampler3D volume_tex; // unit 0
uniform sampler3D noise_tex;  // unit 1
uniform mat4 inv_object;      // camera space to the room's frame before its scale
uniform vec3 box_min;
uniform vec3 box_max;
uniform vec3 material_colours[3];
in vec3 eye_position;
out vec4 output_colour;

const float room_scale = 0.333;

// A voxel's light; like the surfaces, it rises steeply with the flash.
vec3 glow(vec4 voxel)
{
    vec3 c = voxel.r * material_colours[0] + voxel.g * material_colours[1] + voxel.b * material_colours[2];
    float strength = dot(c, vec3(1.0 / 3.0));
    float rise = pow(strength / 2.9, 1.5);
    return c / max(strength, 1e-4) * (1.7 * rise / (1.0 + 0.6 * rise)) * voxel.a;
}

void main()
{
    // Nothing glows while every slot is dark.
    if (material_colours[0] + material_colours[1] + material_colours[2] == vec3(0.0)) {
        output_colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 origin = (inv_object * vec4(0.0, 0.0, 0.0, 1.0)).xyz / room_scale;
    vec3 far_point = (inv_object * vec4(eye_position, 1.0)).xyz / room_scale;
    vec3 ray = far_point - origin;

    // Where the ray (parameter 0 at the camera, 1 at the proxy) crosses the box.
    vec3 inv = 1.0 / ray;
    vec3 t0 = (box_min - origin) * inv;
    vec3 t1 = (box_max - origin) * inv;
    vec3 near_t = min(t0, t1);
    vec3 far_t = max(t0, t1);
    float enter = max(max(near_t.x, near_t.y), max(near_t.z, 0.0));
    float leave = min(min(far_t.x, far_t.y), min(far_t.z, 1.0));
    if (!(leave > enter)) {
        output_colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }

    vec3 size = box_max - box_min;
    float ray_length = length(ray);
    float voxel = max(size.x, max(size.y, size.z)) / 64.0;
    float fine = 2.5 * voxel, coarse = 6.0 * voxel;
    float jitter = texture(noise_tex, vec3(gl_FragCoord.xy / 16.0, 0.37)).r;
    float s = enter * ray_length + jitter * fine;
    float end = leave * ray_length;
    vec3 direction = ray / ray_length;
    float drift = 0.4 + 1.2 * texture(noise_tex, (origin + direction * 0.5 * (s + end)) * 0.9).g;

    vec3 sum = vec3(0.0);
    vec3 haze = vec3(0.0);
    int after_surface = 1000;
    for (int i = 0; i < 32 && s < end && after_surface > 0; ++i) {
        vec3 uvw = (origin + direction * s - box_min) / size;
        vec4 block = textureLod(volume_tex, uvw, 2.0);
        if (block.a < 0.004) {
            s += coarse;
            continue;
        }
        vec4 near_voxel = textureLod(volume_tex, uvw, 1.0);
        sum += glow(near_voxel);
        // Past the first surface the mesh hides the rest: stop soon after it.
        if (near_voxel.a > 0.8)
            after_surface = min(after_surface, 3);
        --after_surface;
        haze += glow(block);
        s += fine;
    }
    vec3 colour = (sum * 1.2 + haze * drift) * fine;
    output_colour = vec4(colour, 1.0);
}
