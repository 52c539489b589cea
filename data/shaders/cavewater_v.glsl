#version 330
// The water plane: positions only.
in vec3 vertex;
uniform mat4 projection;
uniform mat4 modelview;
out vec3 world_position;

void main()
{
    world_position = vertex;
    gl_Position = projection * (modelview * vec4(vertex, 1.0));
}
