#version 330
// The sprite's round falloff in a cool tint: deep blue for the disc's
// faint particles, blue-white for its bright ones and the far stars.
in vec4 sprite; // place in the disc (x, y), brightness, w
out vec4 output_colour;

const float star_w = 0.86;

void main()
{
    float falloff = max(1.0 - dot(sprite.xy, sprite.xy), 0.0);
    float w = sprite.w;
    vec3 tint = w > star_w ? vec3(0.82, 0.9, 1.0) : mix(vec3(0.32, 0.5, 1.0), vec3(0.8, 0.88, 1.0), w * w / (star_w * star_w));
    output_colour = vec4(tint * (sprite.z * falloff * falloff), 0.0);
}
