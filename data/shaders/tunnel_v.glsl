#version 330
// The tunnel tube, placed about the camera in steps of 8 units.
in vec3 vertex;
uniform mat4 modelview;
uniform mat4 projection;
out vec3 tube_position;
flat out vec3 tube_camera;

void main()
{
    tube_position = vertex;
    // modelview is a rotation and a translation.
    tube_camera = -(transpose(mat3(modelview)) * modelview[3].xyz);
    gl_Position = projection * (modelview * vec4(vertex, 1.0));
}
