#version 330
// Text objects: extruded letters placed by "modelview".
in vec3 vertex;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 eye_position;

void main()
{
    vec4 eye = modelview * vec4(vertex, 1.0);
    eye_position = eye.xyz;
    gl_Position = projection * eye;
}
