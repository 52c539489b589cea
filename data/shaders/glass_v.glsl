#version 330
// Glass tetrahedron: the fragments its ray trace fills, in its own frame.
in vec3 vertex;
uniform mat4 object;
uniform mat4 modelview;
uniform mat4 modelview_inv;
uniform mat4 projection;
out vec3 local_position;
flat out vec3 local_camera;

void main()
{
    local_position = vertex;
    // object is a rotation and a translation: its inverse is the transpose.
    vec3 camera_world = modelview_inv[3].xyz;
    local_camera = transpose(mat3(object)) * (camera_world - object[3].xyz);
    gl_Position = projection * (modelview * (object * vec4(vertex, 1.0)));
}
