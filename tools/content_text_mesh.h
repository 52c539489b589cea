// Text meshes for the content tool: the glyph outlines of a layout
// (content_type.h) flattened to a fixed tolerance, capped through the GLU
// tessellator (odd winding, so holes stay holes) and extruded into closed
// solids, written as Wavefront OBJ with one "o" per text.
//
//     TextStyle style;
//     style.align = Align::centre;       // cap height 1
//     TriangleMesh m = extrude_text(layout_text(Font::find("DejaVu Sans:bold"), "join us", style), 0.25, 0.004);
//     write_obj(data_dir + "/meshes/text.obj", {{"join_us", m}});
#pragma once
#include "Mat.h"
#include "content_type.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TriangleMesh {
    std::vector<Vec3> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;  // counter-clockwise seen from outside
};

// The layout's glyphs as solids, one per connected piece of a glyph: layout
// x along +x, layout y up along -z (the baseline on z = 0), the front cap at
// y = depth / 2 facing +y, the back cap at -depth / 2, side walls between.
// Every edge lies on two triangles, once in each direction. No point of a
// flattened curve lies farther than tolerance (layout units) from the curve.
// Ends the tool when a glyph's outline crosses itself.
TriangleMesh extrude_text(const TextLayout& layout, double depth, double tolerance);

struct NamedMesh {
    std::string name;
    TriangleMesh mesh;
};

// "o <name>" for each object in order, then its "v" and "f" lines (indices
// count over the whole file); no materials. The file appears complete or
// not at all. False with a message on failure.
bool write_obj(const std::string& path, const std::vector<NamedMesh>& objects);
