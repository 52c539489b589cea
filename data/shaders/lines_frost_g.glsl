#version 330
// Each trail segment becomes a camera-facing ribbon: a core of half-width
// "radii" (at the segment's start and end) inside a soft halo, wound to face
// the viewer, and cut off with the block half it lies on. Some segments grow
// a short barb to one side, so the lines feather like frost.
layout(lines) in;
layout(triangle_strip, max_vertices = 8) out;

uniform mat4 projection;
uniform vec2 radii;

in vec3 view_point[];
in float cut_distance[];
in float point_index[];
out float across; // -halo .. halo, in core radii
out float along;  // trail point index

const float halo = 3.0;

float hash(float n)
{
    uint h = uint(int(n) + 7919) * 2654435761u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return float(h & 0xffffu) / 65535.0;
}

// A quad from a to b, half-widths ra and rb along side, counter-clockwise on
// screen so that culling keeps it.
void emit_ribbon(vec3 a, vec3 b, vec3 side, float ra, float rb, float cut_a, float cut_b, float along_a,
                 float along_b)
{
    vec4 corners[4];
    for (int i = 0; i < 4; ++i) {
        float s = (i & 1) == 0 ? -1.0 : 1.0;
        corners[i] = projection * vec4((i < 2 ? a : b) + side * (s * (i < 2 ? ra : rb) * halo), 1.0);
    }
    vec2 p0 = corners[0].xy / corners[0].w, p1 = corners[1].xy / corners[1].w, p2 = corners[2].xy / corners[2].w;
    vec2 e1 = p1 - p0, e2 = p2 - p0;
    bool flip = e1.x * e2.y - e1.y * e2.x < 0.0;
    for (int k = 0; k < 4; ++k) {
        int i = flip ? (k ^ 1) : k;
        across = ((i & 1) == 0 ? -1.0 : 1.0) * halo;
        along = i < 2 ? along_a : along_b;
        gl_ClipDistance[0] = i < 2 ? cut_a : cut_b;
        gl_Position = corners[i];
        EmitVertex();
    }
    EndPrimitive();
}

void main()
{
    // Wholly on the other half: all of it would be clipped.
    if (cut_distance[0] < 0.0 && cut_distance[1] < 0.0)
        return;
    vec3 a = view_point[0];
    vec3 b = view_point[1];
    vec3 dir = b - a;
    vec3 side = cross(dir, -(a + b) * 0.5);
    float len = length(side);
    side = len > 1e-12 ? side / len : vec3(1.0, 0.0, 0.0);
    emit_ribbon(a, b, side, radii.x, radii.y, cut_distance[0], cut_distance[1], point_index[0], point_index[1]);

    // A barb from the segment's start, swept back from the direction of travel.
    float h = hash(point_index[0]);
    float seg = length(dir);
    if (h > 0.75 && seg > 1e-9) {
        vec3 forward = dir / seg;
        float s = fract(h * 7.31) > 0.5 ? 1.0 : -1.0;
        vec3 barb = normalize(forward * 0.55 + side * s);
        float barb_length = radii.x * (6.0 + 14.0 * fract(h * 13.7));
        vec3 tip = a + barb * barb_length;
        vec3 barb_side = normalize(cross(barb, -(a + tip) * 0.5));
        emit_ribbon(a, tip, barb_side, radii.x * 0.7, radii.x * 0.2, cut_distance[0], cut_distance[0],
                    point_index[0], point_index[0]);
    }
}
