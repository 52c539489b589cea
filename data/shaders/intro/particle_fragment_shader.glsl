#version 330
// The sprite's round falloff, tinted from warm white to amber by w.
in vec4 sprite; // place in the disc (x, y), brightness, w
out vec4 output_colour;

void main()
{
    float r2 = dot(sprite.xy, sprite.xy);
    float falloff = max(1.0 - r2, 0.0);
    vec3 tint = mix(vec3(1.0, 0.9, 0.78), vec3(1.0, 0.55, 0.2), sprite.w * sprite.w);
    output_colour = vec4(tint * (sprite.z * falloff * falloff), 0.0);
}
