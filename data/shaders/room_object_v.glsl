#version 330
// The room mesh; its smooth normals come in at location 3.
in vec3 vertex;
layout(location = 3) in vec3 room_normal;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 object_position;
out vec3 object_normal;
out vec3 view_position;

void main()
{
    vec4 eye = modelview * vec4(vertex, 1.0);
    object_position = vertex;
    object_normal = room_normal;
    view_position = eye.xyz;
    gl_Position = projection * eye;
}
