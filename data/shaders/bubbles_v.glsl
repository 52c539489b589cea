#version 330
// One bubble: its centre in view space and a number of its own.
uniform mat4 modelview;
in vec3 vertex;
out vec3 centre;
out float seed;

void main()
{
    centre = (modelview * vec4(vertex, 1.0)).xyz;
    seed = fract(sin(dot(vertex, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
    gl_Position = vec4(centre, 1.0);
}
