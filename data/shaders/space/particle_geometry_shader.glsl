#version 330
// Each particle as a soft sprite about two pixels wide at 1280x720 (the same
// share of the screen at any size), "cscale" times as wide; one triangle
// round the sprite's disc. Far stars are brighter, a little wider, and
// twinkle; particles right at the lens fade out.
layout(points) in;
layout(triangle_strip, max_vertices = 3) out;

uniform mat4 projection;
uniform float aspect_ratio; // height / width
uniform float cscale;
uniform float time;

in vec4 eye_position[];
in vec2 tone[];
out vec4 sprite; // place in the disc (x, y), brightness, w

const float radius = 1.1 / 360.0; // NDC height
const float star_w = 0.86;

void main()
{
    if (tone[0].x <= 0.0)
        return;
    vec4 clip = projection * eye_position[0];
    if (clip.w < 0.05)
        return;
    float w = tone[0].y;
    float star = w > star_w ? (w - star_w) / (1.0 - star_w) : -1.0;
    vec2 extent = vec2(radius * aspect_ratio, radius) * (cscale * clip.w * (star > 0.8 ? 1.6 : 1.0));
    if (any(greaterThan(abs(clip.xy), vec2(clip.w) + 2.0 * extent)))
        return;
    float b = tone[0].x * smoothstep(0.05, 0.5, clip.w);
    if (star >= 0.0)
        // The band's stars (as the init pass chose them) are fainter, a milky haze.
        b *= (fract(w * 731.0) < 0.6 ? 0.2 : 0.24) * (1.0 + 14.0 * pow(star, 8.0)) *
             (0.7 + 0.3 * sin(time * (2.0 + 3.0 * fract(w * 517.0)) + w * 2000.0));
    else
        b *= 0.035 + 0.025 * w;

    const vec2 corners[3] = vec2[3](vec2(-1.7320508, -1.0), vec2(1.7320508, -1.0), vec2(0.0, 2.0));
    for (int i = 0; i < 3; ++i) {
        sprite = vec4(corners[i], b, w);
        gl_Position = vec4(clip.xy + corners[i] * extent, clip.zw);
        EmitVertex();
    }
    EndPrimitive();
}
