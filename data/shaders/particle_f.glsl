#version 330
// Soft round ember, added onto the scene.
in vec2 corner;
in float strength;
out vec4 output_colour;

void main()
{
    float r2 = dot(corner, corner);
    if (r2 >= 1.0)
        discard;
    float falloff = (1.0 - r2) * (1.0 - r2);
    output_colour = vec4(vec3(1.0, 0.62, 0.28) * (strength * falloff), 0.0);
}
