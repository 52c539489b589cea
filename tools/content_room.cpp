/*
 * Builds a room out of axis-aligned boxes and writes it as a Wavefront OBJ mesh with its MTL
 * material file, both under data_dir/meshes. room_boxes lists the boxes with a material index,
 * box_faces expands each into quads, turn rotates every corner, and make_room_obj splits the quads
 * into triangles grouped by material. Both writers take their names from the one materials table,
 * which is what makes the usemtl and newmtl lines agree. They share no mutable state and can run
 * in either order.
 */
#include "content_room.h"
#include "content_draw.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct V3 {
    double x, y, z;
};

struct RoomMaterial {
    const char* name;
    double r, g, b; // diffuse; each leans to the channel whose flash lights it
};

// Indexed by Mat, so the rows must stay in enumerator order. The assertion below compares only the
// counts, so two swapped rows would still compile and recolour the room.
const RoomMaterial materials[] = {
    {"floor_warm", 0.85, 0.28, 0.12}, {"floor_green", 0.12, 0.70, 0.30}, {"wall_blue", 0.30, 0.40, 0.85},
    {"wall_violet", 0.62, 0.28, 0.78}, {"ceiling", 0.50, 0.22, 0.80},    {"pillar", 0.90, 0.75, 0.20},
    {"table", 0.78, 0.36, 0.14},       {"steps", 0.20, 0.80, 0.75},      {"lamp", 0.95, 0.90, 0.85},
    {"shelf", 0.25, 0.55, 0.90},       {"crate", 0.90, 0.20, 0.55},      {"sculpture", 0.30, 0.95, 0.25},
    {"window", 0.92, 0.88, 0.30},
};
// num_room_materials has to stay last, as it serves as the count for the assertion and for the
// material loop in make_room_obj.
enum Mat {
    floor_warm, floor_green, wall_blue, wall_violet, ceiling, pillar, table, steps, lamp, shelf, crate,
    sculpture, window_frame, num_room_materials
};
static_assert(sizeof materials / sizeof materials[0] == num_room_materials, "one entry per material");

// lo must be below hi on each axis. Nothing checks this, and swapping the two on one axis would
// turn the winding from box_faces inside out.
struct Box {
    V3 lo, hi;
    int material;
};

// Outer half extents and wall thickness, in model units.
constexpr double half_w = 0.95, half_h = 0.75, half_d = 0.95, wall = 0.08;
constexpr double floor_top = -half_h + wall, ceiling_bottom = half_h - wall;

void add(std::vector<Box>& boxes, double x0, double y0, double z0, double x1, double y1, double z1, int m)
{
    boxes.push_back({{x0, y0, z0}, {x1, y1, z1}, m});
}

// Every piece is a closed axis-aligned box; pieces touch only face to face.
std::vector<Box> room_boxes()
{
    std::vector<Box> b;
    // Floor: three by three tiles with narrow gaps, in a checker of two materials.
    const double gap = 0.03, tile = (2 * half_w - 2 * gap) / 3, tile_d = (2 * half_d - 2 * gap) / 3;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            // With a tile 0.6133 wide and a gap of 0.03 the step is 0.6433, so the third tile
            // starts at 0.3367 and ends at 0.95, flush with the outer edge.
            double x0 = -half_w + i * (tile + gap), z0 = -half_d + k * (tile_d + gap);
            add(b, x0, -half_h, z0, x0 + tile, floor_top, z0 + tile_d, (i + k) % 2 ? floor_green : floor_warm);
        }
    // Ceiling around a square skylight.
    const double sky = 0.3;
    // The first two slabs span the full width; the other two fill only the strip between -sky and
    // sky, so the four meet without overlapping.
    add(b, -half_w, ceiling_bottom, -half_d, half_w, half_h, -sky, ceiling);
    add(b, -half_w, ceiling_bottom, sky, half_w, half_h, half_d, ceiling);
    add(b, -half_w, ceiling_bottom, -sky, -sky, half_h, sky, ceiling);
    add(b, sky, ceiling_bottom, -sky, half_w, half_h, sky, ceiling);
    // Back wall around a window with a cross of mullions.
    const double bz0 = -half_d, bz1 = -half_d + wall, wx = 0.35, wy0 = -0.1, wy1 = 0.4, m = 0.025;
    add(b, -half_w, floor_top, bz0, half_w, wy0, bz1, wall_blue);
    add(b, -half_w, wy1, bz0, half_w, ceiling_bottom, bz1, wall_blue);
    add(b, -half_w, wy0, bz0, -wx, wy1, bz1, wall_blue);
    add(b, wx, wy0, bz0, half_w, wy1, bz1, wall_blue);
    // The bars span z -0.935 to -0.885 inside a wall from -0.95 to -0.87, leaving them recessed by
    // 0.015 on both sides.
    const double wm = 0.5 * (wy0 + wy1), mz0 = bz0 + 0.015, mz1 = mz0 + 0.05;
    add(b, -m, wy0, mz0, m, wy1, mz1, window_frame);
    // The crossbar is two pieces that stop at the sides of the upright, because one full-width bar
    // would run through it.
    add(b, -wx, wm - m, mz0, -m, wm + m, mz1, window_frame);
    add(b, m, wm - m, mz0, wx, wm + m, mz1, window_frame);
    // Left wall with a doorway.
    const double lx0 = -half_w, lx1 = -half_w + wall, dz0 = -0.2, dz1 = 0.3, door_top = 0.25;
    // Side walls start at bz1 rather than -half_d, since the back wall already fills the corners.
    add(b, lx0, floor_top, bz1, lx1, ceiling_bottom, dz0, wall_violet);
    add(b, lx0, floor_top, dz1, lx1, ceiling_bottom, half_d, wall_violet);
    add(b, lx0, door_top, dz0, lx1, ceiling_bottom, dz1, wall_violet);
    // Right wall with three slit windows.
    const double rx0 = half_w - wall, rx1 = half_w, sy0 = -0.35, sy1 = 0.45, slit = 0.035;
    add(b, rx0, floor_top, bz1, rx1, sy0, half_d, wall_violet);
    add(b, rx0, sy1, bz1, rx1, ceiling_bottom, half_d, wall_violet);
    const double slits[3] = {-0.5, 0.0, 0.5};
    // z holds where the next solid piece begins, so slits must be in ascending order. The pieces
    // run from -0.87 to -0.535, -0.465 to -0.035, 0.035 to 0.465, and finally 0.535 to 0.95; slit
    // is half the width of an opening.
    double z = bz1;
    for (double s : slits) {
        add(b, rx0, sy0, z, rx1, sy1, s - slit, wall_violet);
        z = s + slit;
    }
    add(b, rx0, sy0, z, rx1, sy1, half_d, wall_violet);
    // Four pillars.
    const double pillars[4][2] = {{-0.7, -0.6}, {0.7, -0.6}, {-0.7, 0.7}, {0.7, 0.7}};
    for (const auto& p : pillars)
        add(b, p[0] - 0.05, floor_top, p[1] - 0.05, p[0] + 0.05, ceiling_bottom, p[1] + 0.05, pillar);
    // A table with a block on it.
    const double tx0 = -0.5, tx1 = 0.1, tz0 = -0.25, tz1 = 0.25, top0 = -0.25, top1 = -0.19, leg = 0.06;
    add(b, tx0, top0, tz0, tx1, top1, tz1, table);
    for (int i = 0; i < 4; ++i) {
        // The low bit of i picks the x side and the next bit the z side, with each leg inset by
        // 0.04. For i = 3 the leg starts at x 0.0, z 0.15.
        double lx = i % 2 ? tx1 - 0.04 - leg : tx0 + 0.04, lz = i / 2 ? tz1 - 0.04 - leg : tz0 + 0.04;
        add(b, lx, floor_top, lz, lx + leg, top0, lz + leg, table);
    }
    add(b, -0.3, top1, -0.1, -0.1, top1 + 0.2, 0.1, sculpture);
    // Steps climbing along the right wall towards the back.
    for (int i = 0; i < 5; ++i)
        add(b, 0.4, floor_top, 0.35 - 0.17 * (i + 1), rx0, floor_top + 0.12 * (i + 1), 0.35 - 0.17 * i, steps);
    // Three lamps hanging under the skylight.
    const double lamps[3][2] = {{-0.15, -0.1}, {0.12, 0.05}, {-0.02, 0.18}};
    for (const auto& l : lamps)
        add(b, l[0] - 0.06, 0.3, l[1] - 0.06, l[0] + 0.06, 0.42, l[1] + 0.06, lamp);
    // Two shelves on the back wall, with crates.
    for (int i = 0; i < 2; ++i) {
        double y = 0.05 + 0.22 * i;
        add(b, -0.8, y, bz1, -0.42, y + 0.05, bz1 + 0.16, shelf);
    }
    // The crate bottoms at 0.1 and 0.32 are the tops of the two shelves, written as plain numbers,
    // so they must be changed along with the shelf heights.
    add(b, -0.75, 0.1, bz1 + 0.02, -0.63, 0.22, bz1 + 0.14, crate);
    add(b, -0.58, 0.1, bz1 + 0.03, -0.48, 0.2, bz1 + 0.13, crate);
    add(b, -0.68, 0.32, bz1 + 0.02, -0.54, 0.46, bz1 + 0.14, crate);
    // Crates stacked on the floor at the front left.
    add(b, -0.75, floor_top, 0.3, -0.5, floor_top + 0.25, 0.55, crate);
    add(b, -0.45, floor_top, 0.38, -0.27, floor_top + 0.18, 0.56, crate);
    add(b, -0.7, floor_top + 0.25, 0.34, -0.54, floor_top + 0.41, 0.5, crate);
    return b;
}

// The whole room turned a few degrees about an oblique axis, so that no face
// lies in an axis-aligned plane.
V3 turn(V3 p)
{
    const double angle = 8.0 * M_PI / 180.0;
    V3 k = {1.0, 1.3, 0.8};
    double n = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
    // The rotation formula below (Rodrigues) holds only for a unit axis; without this division it
    // would distort the room as well as turn it.
    k = {k.x / n, k.y / n, k.z / n};
    double c = std::cos(angle), s = std::sin(angle), d = k.x * p.x + k.y * p.y + k.z * p.z;
    V3 kxp = {k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x};
    return {p.x * c + kxp.x * s + k.x * d * (1 - c), p.y * c + kxp.y * s + k.y * d * (1 - c),
            p.z * c + kxp.z * s + k.z * d * (1 - c)};
}

double axis(const V3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// The four corners of each face, counter-clockwise seen from outside.
void box_faces(const Box& box, std::vector<V3>& corners)
{
    for (int a = 0; a < 3; ++a)
        for (int side = 0; side < 2; ++side) {
            // Taking the axes cyclically keeps (u, v, a) right-handed: a = 1 gives u = 2 and v =
            // 0. A fixed ascending pair would reverse the winding for that axis.
            const int u = (a + 1) % 3, v = (a + 2) % 3;
            const double fixed = side ? axis(box.hi, a) : axis(box.lo, a);
            // (u, v) runs counter-clockwise about +a; the low face runs the other way.
            const int order[2][4][2] = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
            for (const auto& o : order[side]) {
                double c[3];
                c[a] = fixed;
                c[u] = o[0] ? axis(box.hi, u) : axis(box.lo, u);
                c[v] = o[1] ? axis(box.hi, v) : axis(box.lo, v);
                // Appends 24 corners per box, four in a row for each face; make_room_obj relies on
                // that grouping.
                corners.push_back({c[0], c[1], c[2]});
            }
        }
}

bool write_text(const std::string& path, const std::string& text)
{
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // an error while flushing buffered data still counts as failure.
    if (f)
        ok = std::fclose(f) == 0 && ok;
    return finish_file(ok, tmp, path);
}

} // namespace

bool make_room_obj(const std::string& data_dir)
{
    const std::vector<Box> boxes = room_boxes();
    std::string text = "# The room: walls, floor tiles, ceiling and furniture, grouped by material.\n"
                       "mtllib meshes/cube.mtl\no room\n";
    // Faces are collected apart from the vertices and appended at the end, so every vertex line
    // precedes the faces that use it.
    std::string faces;
    char line[160];
    // OBJ indices start at 1 and run on across boxes and materials: the first box uses 1 to 24,
    // the second starts at 25.
    int vertex = 1;
    // Going material by material gives each one a single usemtl group, whatever order room_boxes
    // lists the pieces in.
    for (int m = 0; m < num_room_materials; ++m) {
        faces += std::string("usemtl ") + materials[m].name + "\n";
        for (const Box& box : boxes) {
            if (box.material != m)
                continue;
            std::vector<V3> corners;
            box_faces(box, corners);
            for (const V3& c : corners) {
                V3 p = turn(c);
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
                text += line;
            }
            // Each quad is cut along its first-to-third diagonal, so corners 1 to 4 become
            // triangles 1 2 3 and 1 3 4, both keeping the quad's winding. Corners are not shared
            // between faces.
            for (size_t q = 0; q < corners.size(); q += 4, vertex += 4) {
                std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", vertex, vertex + 1, vertex + 2, vertex,
                              vertex + 2, vertex + 3);
                faces += line;
            }
        }
    }
    return write_text(data_dir + "/meshes/cube.obj", text + faces);
}

bool make_room_mtl(const std::string& data_dir)
{
    std::string text = "# Materials of the room.\n";
    char line[160];
    for (const RoomMaterial& m : materials) {
        // Ambient and specular are zero, leaving the diffuse colour as the only reflectance.
        std::snprintf(line, sizeof line, "newmtl %s\nKa 0 0 0\nKd %.3f %.3f %.3f\nKs 0 0 0\n", m.name, m.r, m.g, m.b);
        text += line;
    }
    return write_text(data_dir + "/meshes/cube.mtl", text);
}
