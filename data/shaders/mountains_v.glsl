#version 330
// Terrain and boxes: positions only.
in vec3 vertex;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 world_position;
out vec3 view_position;

void main()
{
    vec4 view = modelview * vec4(vertex, 1.0);
    world_position = vertex;
    view_position = view.xyz;
    gl_Position = projection * view;
}
