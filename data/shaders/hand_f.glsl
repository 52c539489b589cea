#version 330
// A hand-drawn frame over the picture: the frame fitted to the screen
// (centred, its aspect kept against "screen_res", transparent outside it
// through the texture's border), its straight alpha premultiplied for the
// (one, one minus source alpha) blend.
uniform sampler2D tex;
uniform vec2 screen_res; // the size the frames are made for
in vec2 texcoord;
out vec4 output_colour;

void main()
{
    vec2 frame = vec2(textureSize(tex, 0));
    float screen_aspect = screen_res.x / screen_res.y;
    float frame_aspect = frame.x / frame.y;
    vec2 uv = texcoord - 0.5;
    if (screen_aspect > frame_aspect)
        uv.x *= screen_aspect / frame_aspect;
    else
        uv.y *= frame_aspect / screen_aspect;
    vec4 stroke = texture(tex, uv + 0.5);
    float a = 0.9 * stroke.a;
    output_colour = vec4(stroke.rgb * a, a);
}
