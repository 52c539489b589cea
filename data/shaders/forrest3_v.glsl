#version 330
// The white triangle, the terrain, the valley strip and the glowing
// tetrahedra. The clouds are blended over a flight sample without knowing
// where ground is, so the sample leaves nothing empty: the terrain's border
// rows and columns rise into a wall far out, which the fragment stage paints
// as sky.
in vec3 vertex;
uniform mat4 modelview;
uniform mat4 projection;
uniform vec3 colour;
uniform float fog;
out vec3 view_position;
out vec3 object_position;
out float horizon_wall; // 0 on the ground, above 0 on the wall

const float wall_height = 1500.0;

bool on_terrain_border(vec3 p)
{
    return p.x >= 299.99 || p.x <= -295.31 || p.y <= -179.99 || p.y >= 415.31;
}

void main()
{
    vec3 p = vertex;
    horizon_wall = 0.0;
    // Only the terrain is drawn dark in fog.
    if (fog > 0.5 && colour == vec3(0.0) && on_terrain_border(p)) {
        p.z = wall_height;
        horizon_wall = 1.0;
    }
    vec4 view = modelview * vec4(p, 1.0);
    view_position = view.xyz;
    object_position = p;
    gl_Position = projection * view;
}
