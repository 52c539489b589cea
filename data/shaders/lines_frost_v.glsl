#version 330
// Trail points into view space; the cut between the block's halves is
// decided in the block's own space.
in vec3 vertex;
uniform mat4 modelview;
uniform float clip_side;
out vec3 view_point;
out float cut_distance;
out float point_index;

void main()
{
    vec4 v = modelview * vec4(vertex, 1.0);
    view_point = v.xyz;
    cut_distance = clip_side * vertex.x;
    point_index = float(gl_VertexID);
    gl_Position = v;
}
