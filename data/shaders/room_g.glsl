#version 330
// Passes the proxy's far faces through with their camera-space corners.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 proxy_eye[];
out vec3 eye_position;

void main()
{
    for (int i = 0; i < 3; ++i) {
        eye_position = proxy_eye[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
