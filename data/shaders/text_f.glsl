#version 330
// Text objects in "colour", each face lit by how squarely it faces the eye.
uniform vec3 colour;
in vec3 view_position;
out vec4 output_colour;

void main()
{
    vec3 n = normalize(cross(dFdx(view_position), dFdy(view_position)));
    float facing = abs(dot(n, normalize(view_position)));
    output_colour = vec4(colour * (0.35 + 0.65 * facing), 1.0);
}
