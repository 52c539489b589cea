#version 330
// The rising tetrahedra: flat-shaded faces, local position for the edges.
in vec3 vertex;
in vec3 normal;
uniform mat4 projection;
uniform mat4 modelview;
uniform mat4 object;
out vec3 local_position;
out vec3 world_position;
out vec3 view_position;
out vec3 view_normal;

void main()
{
    vec4 world = object * vec4(vertex, 1.0);
    vec4 view = modelview * world;
    local_position = vertex;
    world_position = world.xyz;
    view_position = view.xyz;
    view_normal = mat3(modelview) * (mat3(object) * normal);
    gl_Position = projection * view;
}
