#version 330
// Text objects: flat-shaded from the face each fragment lies on, so faces
// turned to the viewer read bright and the extruded sides dimmer. Opaque.
uniform vec3 colour;
in vec3 eye_position;
out vec4 output_colour;

void main()
{
    vec3 n = normalize(cross(dFdx(eye_position), dFdy(eye_position)));
    vec3 to_eye = normalize(-eye_position);
    if (dot(n, to_eye) < 0.0)
        n = -n;
    float facing = max(dot(n, to_eye), 0.0);
    float key = max(dot(n, normalize(vec3(-0.4, 0.6, 0.7))), 0.0);
    float shade = 0.25 + 0.55 * key + 0.35 * pow(facing, 4.0);
    output_colour = vec4(colour * shade, 1.0);
}
