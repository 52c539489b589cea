#version 330
// Text objects: the letters' positions through "modelview" and "projection".
in vec3 vertex;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 view_position;

void main()
{
    vec4 p = modelview * vec4(vertex, 1.0);
    view_position = p.xyz;
    gl_Position = projection * p;
}
