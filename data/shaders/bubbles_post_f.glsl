#version 330
// Colours one bubble layer: the sprites' summed light, softly limited, with
// a thin-film tint whose bands follow how much film is crossed (so dense foam
// shows colour bands) and drift across the screen with time. Light adds and
// covers nothing, so alpha stays 0. One read a pixel: the pass runs 24 times
// a frame.
uniform sampler2D tex0; // the layer, red channel
uniform float time;
in vec2 texcoord;
out vec4 output_colour;

vec3 film_tint(float phase)
{
    return 0.5 + 0.5 * cos(6.28318 * (phase + vec3(0.0, 0.33, 0.67)));
}

void main()
{
    float v = texture(tex0, texcoord).r;
    if (v < 0.002) {
        output_colour = vec4(0.0);
        return;
    }
    float drift = 0.25 * sin(2.3 * texcoord.x + 1.7 * texcoord.y + 0.35 * time);
    float phase = 2.0 * v + drift + 0.04 * time;
    vec3 tint = mix(vec3(1.0), film_tint(phase), 0.65 * smoothstep(0.0, 0.06, v));
    float light = 1.0 - exp(-v);
    output_colour = vec4(light * tint * vec3(0.8, 0.95, 1.15), 0.0);
}
