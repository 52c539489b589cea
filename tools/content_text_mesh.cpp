/*
 * Turns laid-out glyphs into closed solids and writes meshes out as text. For one glyph at a time,
 * extrude_text has glyph_outline flatten the curves, through callbacks that FreeType calls with a
 * shared Outline, and tessellate fill the resulting contours with triangles. The contours are
 * joined into one list of points, and a point's position in that list is its identity from then
 * on: the tessellator returns it as a corner, and both caps and the side walls are numbered by it.
 * The order and number of points must therefore stay fixed once the list is built.
 */
#include "content_text_mesh.h"
#include "content_draw.h"
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <unordered_set>

namespace {

struct Point {
    double x, y;
};

// Closed polylines of one glyph in layout units, no point repeated in a row
// and the last not equal to the first.
struct Outline {
    // Borrowed: the layout and the glyph must outlive the Outline, since tessellate still reaches
    // the font's file name through them.
    const TextLayout* layout;
    const PlacedGlyph* glyph;
    double tolerance;
    std::vector<std::vector<Point>> contours;
    // Where the next segment starts, which FreeType does not pass to the callbacks. It stays
    // unscaled so that the curve sums run in font units and place converts their result once.
    Point pen = {0, 0};  // font units

    Point place(const FT_Vector* v) const
    {
        return {glyph->x + v->x * layout->scale, glyph->y + v->y * layout->scale};
    }
    Point place(Point font) const
    {
        return {glyph->x + font.x * layout->scale, glyph->y + font.y * layout->scale};
    }
    // Needs a contour already opened by move_to. A point equal to the one before it would give an
    // edge without length and a wall without area.
    void add(Point p)
    {
        std::vector<Point>& c = contours.back();
        if (c.empty() || c.back().x != p.x || c.back().y != p.y)
            c.push_back(p);
    }
    // Segments for a curve whose second differences are at most d (layout
    // units): the chord error of n uniform steps is at most d k / n^2.
    int steps(double d, double k) const { return std::max(1, (int)std::ceil(std::sqrt(d * k / tolerance))); }
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

int move_to(const FT_Vector* to, void* user)
{
    Outline& o = *(Outline*)user;
    o.contours.emplace_back();
    o.pen = {(double)to->x, (double)to->y};
    o.add(o.place(to));
    return 0;
}

int line_to(const FT_Vector* to, void* user)
{
    Outline& o = *(Outline*)user;
    o.pen = {(double)to->x, (double)to->y};
    o.add(o.place(to));
    return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user)
{
    Outline& o = *(Outline*)user;
    Point p0 = o.pen, p1 = {(double)control->x, (double)control->y}, p2 = {(double)to->x, (double)to->y};
    Point second = {p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y};
    // A quadratic's second derivative is twice this difference, and a chord strays by at most an
    // eighth of that times the step squared, hence 2 / 8 = 0.25. A scaled difference of 0.1 at
    // tolerance 0.004 gives sqrt(6.25) = 2.5, so 3 segments.
    int n = o.steps(std::hypot(second.x, second.y) * o.layout->scale, 0.25);
    // Starts at 1 because the segment before has already added p0; at i = n the weights are 0, 0
    // and 1, so the curve ends exactly on p2.
    for (int i = 1; i <= n; ++i) {
        double t = (double)i / n, s = 1 - t;
        o.add(o.place(Point{s * s * p0.x + 2 * s * t * p1.x + t * t * p2.x, s * s * p0.y + 2 * s * t * p1.y + t * t * p2.y}));
    }
    o.pen = p2;
    return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    Outline& o = *(Outline*)user;
    Point p0 = o.pen, p1 = {(double)c1->x, (double)c1->y}, p2 = {(double)c2->x, (double)c2->y},
          p3 = {(double)to->x, (double)to->y};
    // A cubic's second derivative is at most six times the larger of its two control differences,
    // hence the factor 6 / 8 = 0.75 below. The same 0.1 at tolerance 0.004 gives sqrt(18.75) =
    // 4.33, so 5 segments.
    double d = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                        std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    int n = o.steps(d * o.layout->scale, 0.75);
    for (int i = 1; i <= n; ++i) {
        double t = (double)i / n, s = 1 - t;
        double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
        o.add(o.place(Point{a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y}));
    }
    o.pen = p3;
    return 0;
}

Outline glyph_outline(const TextLayout& layout, const PlacedGlyph& glyph, double tolerance)
{
    Outline o{&layout, &glyph, tolerance, {}, {0, 0}};
    // The two zeros are FreeType's shift and delta: coordinates reach the callbacks as plain font
    // units.
    FT_Outline_Funcs funcs = {move_to, line_to, conic_to, cubic_to, 0, 0};
    if (FT_Outline_Decompose(&layout.font->outline(glyph.index), &funcs, &o) != 0)
        content_fail("FreeType cannot read the outline of glyph %u of '%s'", glyph.index,
                     layout.font->file().c_str());
    std::vector<std::vector<Point>> kept;
    for (std::vector<Point>& c : o.contours) {
        // FreeType closes a contour by returning to its start, while the tessellator and the wall
        // loop join last to first themselves.
        while (c.size() > 1 && distance(c.front(), c.back()) == 0)
            c.pop_back();
        // Fewer than three points enclose no area. Dropping them here, before the points are
        // numbered, keeps caps and walls on the same numbering.
        if (c.size() >= 3)
            kept.push_back(std::move(c));
    }
    o.contours = std::move(kept);
    return o;
}

// The GLU tessellator's output for one glyph: triangles over the glyph's
// point indices.
struct Tessellation {
    std::vector<uint32_t> corners;
    bool failed = false;
};

// The primitive type can be ignored: with an edge flag callback set, GLU sends nothing but
// separate triangles, so three corners in a row make one.
void GLAPIENTRY on_begin(GLenum, void*) {}
void GLAPIENTRY on_edge_flag(GLboolean, void*) {}  // asks for separate triangles
// The pointer is no address but the point's index, put there by the gluTessVertex call in
// tessellate.
void GLAPIENTRY on_vertex(void* vertex, void* data)
{
    ((Tessellation*)data)->corners.push_back((uint32_t)(uintptr_t)vertex);
}
// GLU asks here for a new vertex where contours meet. The point list has none to offer, so an
// existing one keeps GLU going until the polygon ends and the result is rejected.
void GLAPIENTRY on_combine(GLdouble*, void* vertices[4], GLfloat*, void** out, void* data)
{
    ((Tessellation*)data)->failed = true;  // the outline crosses itself
    *out = vertices[0];
}
void GLAPIENTRY on_error(GLenum, void* data) { ((Tessellation*)data)->failed = true; }

// Expects points to be the outline's contours joined in order; the returned corners index that
// list, three to a triangle.
std::vector<uint32_t> tessellate(const Outline& outline, const std::vector<Point>& points)
{
    // Filled completely before GLU is given addresses into it, so growth cannot move the
    // coordinates.
    std::vector<GLdouble> coords;
    coords.reserve(points.size() * 3);
    for (const Point& p : points) {
        coords.push_back(p.x);
        coords.push_back(p.y);
        coords.push_back(0.0);
    }
    Tessellation result;
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        content_fail("the GLU tessellator does not start");
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, (_GLUfuncptr)on_begin);
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, (_GLUfuncptr)on_edge_flag);
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, (_GLUfuncptr)on_vertex);
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, (_GLUfuncptr)on_combine);
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, (_GLUfuncptr)on_error);
    // The inside of a ring's hole lies within two contours, an even count, and stays empty
    // whichever way the contours run.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // Tells GLU the plane instead of letting it estimate one from the points.
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &result);
    size_t first = 0;
    for (const std::vector<Point>& contour : outline.contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < contour.size(); ++i)
            gluTessVertex(tess, &coords[3 * (first + i)], (void*)(uintptr_t)(first + i));
        gluTessEndContour(tess);
        first += contour.size();
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (result.failed || result.corners.size() % 3 != 0)
        content_fail("the outline of glyph %u of '%s' crosses itself", outline.glyph->index,
                     outline.layout->font->file().c_str());

    // Counter-clockwise in the layout's y-up plane.
    double area = 0;
    const std::vector<uint32_t>& c = result.corners;
    for (size_t t = 0; t < c.size(); t += 3) {
        // Adds twice the signed area: (0,0), (1,0), (0,1) gives +1, and the same corners in
        // reverse order -1.
        Point a = points[c[t]], b = points[c[t + 1]], d = points[c[t + 2]];
        area += (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
    }
    // GLU turns all triangles of a polygon the same way, so the sign of the sum settles them
    // together; exchanging two corners reverses a triangle.
    if (area < 0)
        for (size_t t = 0; t < result.corners.size(); t += 3)
            std::swap(result.corners[t + 1], result.corners[t + 2]);
    return result.corners;
}

// Keeps the direction: 1 to 2 and 2 to 1 give different keys, which the wall search relies on.
uint64_t edge_key(uint32_t a, uint32_t b) { return (uint64_t)a << 32 | b; }

}  // namespace

TriangleMesh extrude_text(const TextLayout& layout, double depth, double tolerance)
{
    TriangleMesh mesh;
    const float front = (float)(depth / 2), back = (float)(-depth / 2);
    for (const PlacedGlyph& glyph : layout.glyphs) {
        Outline outline = glyph_outline(layout, glyph, tolerance);
        // A space, for example, has no contours and adds nothing to the mesh.
        if (outline.contours.empty())
            continue;
        std::vector<Point> points;
        for (const std::vector<Point>& contour : outline.contours)
            points.insert(points.end(), contour.begin(), contour.end());
        std::vector<uint32_t> cap = tessellate(outline, points);

        // Front vertices first, then the back ones.
        const uint32_t base = (uint32_t)mesh.vertices.size(), n = (uint32_t)points.size();
        // Point i becomes vertex base + i in front and base + n + i behind. Sending layout y to -z
        // keeps a counter-clockwise triangle counter-clockwise when seen from +y.
        for (float y : {front, back})
            for (const Point& p : points)
                mesh.vertices.push_back({(float)p.x, y, (float)-p.y});
        std::unordered_set<uint64_t> cap_edges;
        for (size_t t = 0; t < cap.size(); t += 3) {
            uint32_t a = cap[t], b = cap[t + 1], c = cap[t + 2];
            mesh.triangles.push_back({base + a, base + b, base + c});
            // The back cap faces the other way, so its last two corners change places.
            mesh.triangles.push_back({base + n + a, base + n + c, base + n + b});
            // Edges inside the cap enter the set in both directions, once from each neighbouring
            // triangle, and outline edges in one.
            cap_edges.insert(edge_key(a, b));
            cap_edges.insert(edge_key(b, c));
            cap_edges.insert(edge_key(c, a));
        }

        // A wall on every outline edge, run against the cap's direction on it.
        uint32_t first = 0;
        for (const std::vector<Point>& contour : outline.contours) {
            const uint32_t size = (uint32_t)contour.size();
            for (uint32_t i = 0; i < size; ++i) {
                // The remainder joins the last point to the first: with 4 points, i = 3 gives the
                // edge 3 to 0.
                uint32_t a = first + i, b = first + (i + 1) % size;
                if (!cap_edges.count(edge_key(a, b))) {
                    // An outline edge found in neither direction has no cap triangle on it, and a
                    // wall there would leave the solid open.
                    if (!cap_edges.count(edge_key(b, a)))
                        content_fail("the cap of glyph %u of '%s' leaves its outline", glyph.index,
                                     layout.font->file().c_str());
                    std::swap(a, b);
                }
                // The cap runs a -> b here, its inside on the left.
                mesh.triangles.push_back({base + b, base + a, base + n + a});
                mesh.triangles.push_back({base + b, base + n + a, base + n + b});
            }
            first += size;
        }
    }
    return mesh;
}

bool write_obj(const std::string& path, const std::vector<NamedMesh>& objects)
{
    std::string tmp = path + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "w");
    bool ok = out != nullptr;
    // OBJ counts vertices from 1 through the whole file: after a first object of 8 vertices, the
    // next object's vertex 0 is written as 9.
    uint32_t offset = 1;
    for (const NamedMesh& object : objects) {
        if (!ok)
            break;
        ok = std::fprintf(out, "o %s\n", object.name.c_str()) > 0;
        for (const Vec3& v : object.mesh.vertices)
            ok = ok && std::fprintf(out, "v %.6f %.6f %.6f\n", v.x, v.y, v.z) > 0;
        for (const auto& t : object.mesh.triangles)
            ok = ok && std::fprintf(out, "f %u %u %u\n", t[0] + offset, t[1] + offset, t[2] + offset) > 0;
        offset += (uint32_t)object.mesh.vertices.size();
    }
    // Closing flushes what is still buffered, so a full disk may show up only here. The file is
    // closed even when an earlier write failed.
    if (out && std::fclose(out) != 0)
        ok = false;
    return finish_file(ok, tmp, path);
}
