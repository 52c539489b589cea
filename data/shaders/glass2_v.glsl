#version 330
// Tetrahedron mesh: the fragments the glass raytrace fills.
in vec3 vertex;
in vec3 normal;
uniform mat4 object;
uniform mat4 modelview;
uniform mat4 projection;
out vec4 clip_position;
out vec3 local_position;
out vec3 local_normal;

void main()
{
    local_position = vertex;
    local_normal = normal;
    clip_position = projection * (modelview * (object * vec4(vertex, 1.0)));
    gl_Position = clip_position;
}
