#version 330
// Cave rock. The first ring (the rim of the opening, v = 0) is drawn pulled
// up to a point high on the axis, so the first strip closes the opening with
// a narrow cone of sky that the tetrahedra can rise into.
in vec3 vertex;
in vec2 coord;  // u around the tube, v along it
in vec3 normal; // out of the tube
uniform mat4 projection;
uniform mat4 modelview;
out vec3 world_position;
out vec2 surface_coord;
out vec3 outward_normal;

void main()
{
    vec3 p = coord.y == 0.0 ? vec3(0.0, 2.5, 0.0) : vertex;
    world_position = p;
    surface_coord = coord;
    outward_normal = normal;
    gl_Position = projection * (modelview * vec4(p, 1.0));
}
