#version 330
// The proxy icosahedron around the room, in camera space.
in vec3 vertex;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 proxy_eye;

void main()
{
    vec4 eye = modelview * vec4(vertex, 1.0);
    proxy_eye = eye.xyz;
    gl_Position = projection * eye;
}
