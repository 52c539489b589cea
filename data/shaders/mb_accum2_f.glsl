#version 330
// One motion-blur sample, pre-scaled for additive accumulation.
// A sample spread over many passes, each carrying a small share of the frame
// (below a tenth), is smeared instead: every pass reads it displaced along a
// noise streak, at a point of the streak that steps with "time" (seconds since
// the smear began, 30 passes' worth of streak per second, 2048 and above
// meaning no smear), and the streaks lengthen as "time" grows.
uniform sampler2D tex0;      // the sample
uniform sampler2D noise_tex; // 128x128 noise, repeating
uniform float subtime;       // the sample's place among the frame's samples, 0..1
uniform float time;
uniform float scale;
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec2 uv = texcoord;
    if (scale < 0.1 && time < 1024.0) {
        // Direction from coarse noise, stretched across the picture so
        // neighbouring pixels streak together.
        vec2 n = texture(noise_tex, texcoord * vec2(0.35, 1.6) + vec2(0.0, 0.5 * subtime)).rg - 0.5;
        float along = fract(time * 30.0);
        float reach = 0.012 + 0.035 * time;
        uv += n * (reach * along);
    }
    output_colour = texture(tex0, uv) * scale;
}
