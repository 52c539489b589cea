#version 330
// One motion-blur sample, pre-scaled for additive accumulation.
// A sample spread over many passes, each carrying a small share of the frame
// (below a tenth), is smeared instead: every pass reads it displaced along a
// streak, at a point of the streak that steps with "time" (seconds since the
// smear began, 30 passes' worth of streak per second, 2048 and above meaning
// no smear). The streaks follow a slow flow across the picture, lengthen as
// "time" grows, and vary in length every few pixels across the flow, so they
// read as thin strands.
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
        // The direction turns slowly across the picture, mostly sideways.
        vec2 flow = texture(noise_tex, texcoord * 0.03 + vec2(0.01 * time, 0.0)).rg - 0.5;
        vec2 direction = normalize(1.5 * flow + vec2(0.6, 0.15));
        vec2 across = vec2(-direction.y, direction.x);
        float strand = texture(noise_tex, vec2(dot(texcoord, across) * 2.0, 0.37 + 0.5 * subtime)).b;
        float reach = (0.004 + 0.06 * time * time) * (0.2 + 1.6 * strand * strand);
        float along = fract(time * 30.0);
        uv -= direction * (reach * along);
    }
    output_colour = texture(tex0, uv) * scale;
}
