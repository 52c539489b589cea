#version 330
// One motion-blur sample, pre-scaled for additive accumulation. A sample
// spread over many passes that each carry a small share (below a tenth) is
// smeared while "time" (seconds since the smear began; 2048 and above: no
// smear) runs: every pass reads it shifted along a streak whose direction
// follows coarse noise and whose length grows with "time" and varies
// across the streaks, each pass at another point of the streak.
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
        vec2 flow = texture(noise_tex, texcoord * 0.45 + vec2(0.02 * time, 0.0)).rg - 0.5;
        vec2 direction = normalize(flow + vec2(0.35, 0.05));
        // Thin streaks: the length changes quickly across the direction.
        vec2 across = vec2(-direction.y, direction.x);
        float strand = texture(noise_tex, vec2(dot(texcoord, across) * 5.0, 0.5 * subtime + 0.3)).b;
        float reach = (0.004 + 0.06 * time * time) * (0.3 + 1.4 * strand);
        float along = fract(time * 30.0);
        uv -= direction * (reach * along);
    }
    output_colour = texture(tex0, uv) * scale;
}
