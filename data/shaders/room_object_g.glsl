#version 330
// Gives each corner its distances, in room units, to the triangle's two
// shorter edges; the longest edge (the diagonal of a box face) gets none.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 object_position[];
in vec3 object_normal[];
in vec3 view_position[];
out vec3 room_position;
out vec3 room_normal;
out vec3 eye_position;
out vec3 edge_distance;

void main()
{
    vec3 p0 = object_position[0], p1 = object_position[1], p2 = object_position[2];
    // Edge k lies opposite corner k.
    vec3 lengths = vec3(length(p2 - p1), length(p0 - p2), length(p1 - p0));
    float twice_area = length(cross(p1 - p0, p2 - p0));
    vec3 heights = twice_area / max(lengths, vec3(1e-6));
    float longest = max(lengths.x, max(lengths.y, lengths.z));
    vec3 skip = vec3(equal(lengths, vec3(longest)));
    for (int i = 0; i < 3; ++i) {
        vec3 corner = vec3(0.0);
        corner[i] = heights[i];
        edge_distance = mix(corner, vec3(1000.0), skip);
        room_position = object_position[i];
        room_normal = object_normal[i];
        eye_position = view_position[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
