#version 330
// Tower objects: view-space position and normal for the surface, the object-
// space position and eye ray for the glowing layers inside.
in vec3 vertex;
in vec3 normal;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 view_position;
out vec3 view_normal;
out vec3 object_position;
out vec3 object_ray;

void main()
{
    vec4 v = modelview * vec4(vertex, 1.0);
    mat3 m = mat3(modelview);
    mat3 to_object = inverse(m);
    view_position = v.xyz;
    view_normal = transpose(to_object) * normal;
    object_position = vertex;
    // The eye sits at the view-space origin: the ray to this point, in object space.
    object_ray = to_object * v.xyz;
    gl_Position = projection * v;
}
