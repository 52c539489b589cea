#version 330
// Solids placed by "modelview": the view-space position and normal for
// lighting, and the position in the mesh's own space for cuts and surface
// patterns.
in vec3 vertex;
in vec3 normal;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 view_position;
out vec3 view_normal;
out vec3 object_position;

void main()
{
    vec4 v = modelview * vec4(vertex, 1.0);
    view_position = v.xyz;
    view_normal = transpose(inverse(mat3(modelview))) * normal;
    object_position = vertex;
    gl_Position = projection * v;
}
