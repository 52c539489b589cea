#version 330
// The closing scene's final image: a warm paper tone, a soft vignette and
// faint grain, the white opening added on and the fade to black.
uniform sampler2D tex0; // the frame (its alpha is never written)
uniform sampler2D tex1; // 128x128 noise, repeating
uniform float fade;
uniform vec3 addcolour;
uniform int frame_num;
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec3 colour = texture(tex0, texcoord).rgb;
    colour *= vec3(1.0, 0.985, 0.955);

    vec2 size = vec2(textureSize(tex0, 0));
    vec2 centred = (texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    colour *= mix(1.0, 0.84, smoothstep(0.4, 1.15, length(centred)));

    vec2 jump = floor(fract(vec2(float(frame_num) * 0.618034, float(frame_num) * 0.754878)) * 128.0);
    vec3 noise = texture(tex1, (floor(gl_FragCoord.xy) + jump + 0.5) / 128.0).rgb;
    colour += ((noise.r + noise.g + noise.b) / 3.0 - 0.5) * 0.025;

    colour = clamp(colour + addcolour, 0.0, 1.0) * fade;
    output_colour = vec4(colour, 1.0);
}
