// Mesh generators, whole-mesh operations, adjacency and Loop subdivision.
// No GL context: meshes are built, changed and destroyed on the CPU only.
#include "Mesh.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Arrays compare corner by corner, so the same triangle started at another corner counts as
// different. The tests rely on that to pin down the exact index order.
typedef std::array<uint32_t, 3> Tri;

Tri triangle(const Mesh& m, uint32_t t)
{
    return {m.indices[3 * t], m.indices[3 * t + 1], m.indices[3 * t + 2]};
}

Vec3 face_normal(const Mesh& m, uint32_t t)
{
    // The cross product is left unnormalised: its length is twice the area and its direction
    // follows from the winding. A triangle with no area gives the zero vector, so callers that
    // divide by the length need a real triangle.
    Tri c = triangle(m, t);
    return cross(m.vertices[c[1]] - m.vertices[c[0]], m.vertices[c[2]] - m.vertices[c[0]]);
}

void expect_vec(Vec3 a, Vec3 b, float tolerance, const std::string& what)
{
    // A tolerance of 0 asks for equal components, which the tests use where the arithmetic is
    // exact.
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Every directed edge once, every edge met once in each direction: closed
// and consistently oriented.
void expect_closed(const Mesh& m, const std::string& what)
{
    // The key is (from, to), so triangle (0, 1, 2) counts 0-1, 1-2 and 2-0. A doubled or wrongly
    // turned triangle brings a count to 2, and a hole leaves an edge without its reverse.
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (uint32_t t = 0; t < m.tcount; ++t) {
        Tri c = triangle(m, t);
        for (int k = 0; k < 3; ++k)
            ++directed[{c[k], c[(k + 1) % 3]}];
    }
    for (const auto& e : directed) {
        EXPECT_EQ(e.second, 1) << what << ": edge " << e.first.first << "-" << e.first.second;
        // The lookup uses find because [] would insert the missing edge into the map while it is
        // being walked.
        auto twin = directed.find({e.first.second, e.first.first});
        EXPECT_TRUE(twin != directed.end() && twin->second == 1)
            << what << ": edge " << e.first.first << "-" << e.first.second << " has no opposite";
    }
}

// Face normals point away from the centroid of the vertices.
void expect_outward(const Mesh& m, const std::string& what)
{
    // Comparing with the centroid works for solids whose faces can each be seen from it from
    // inside, as with the convex ones tested here. A shape with deep hollows could fail although
    // its winding is right.
    Vec3 centre = {0, 0, 0};
    for (uint32_t i = 0; i < m.vcount; ++i)
        centre = centre + m.vertices[i];
    centre = centre * (1.0f / float(m.vcount));
    for (uint32_t t = 0; t < m.tcount; ++t) {
        Tri c = triangle(m, t);
        Vec3 mid = (m.vertices[c[0]] + m.vertices[c[1]] + m.vertices[c[2]]) * (1.0f / 3);
        EXPECT_GT(dot(face_normal(m, t), mid - centre), 0) << what << ": triangle " << t;
    }
}

// Fixed solids: every position and triangle.

struct SolidCase {
    const char* name;
    std::function<void(Mesh&)> make;
    std::vector<Vec3> vertices;
    std::vector<Tri> triangles;
    // Zero where the generator must give exactly the listed floats, a small margin where the
    // listed numbers are rounded.
    float tolerance;
};

std::vector<SolidCase> solid_cases()
{
    // Here b is half the golden ratio, which with a = 0.5 gives the icosahedron edges of length 1:
    // vertices 0 and 1 differ by 2a in y alone.
    const float a = 0.5f, b = 0.80901700f;
    return {
        {"tetrahedron", [](Mesh& m) { m.make_tetrahedron(); },
         {{-1, -0.40824830f, -0.86602539f},
          {1, -0.40824830f, -0.86602539f},
          {0, -0.40824830f, 0.86602539f},
          {0, 0.40824830f, -0.14433756f}},
         {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}},
         0},
        {"regular tetrahedron", [](Mesh& m) { m.make_regular_tetrahedron(); },
         {{0, -0.666667f, -0.707107f},
          {0.816497f, -0.666667f, 0.707107f},
          {-0.816497f, -0.666667f, 0.707107f},
          {0, 0.666667f, 0.235702f}},
         {{0, 1, 2}, {1, 3, 2}, {0, 3, 1}, {2, 3, 0}},
         2e-6f},
        {"octahedron", [](Mesh& m) { m.make_octahedron(); },
         {{-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}},
         {{4, 1, 0}, {4, 2, 1}, {4, 3, 2}, {4, 0, 3}, {5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {5, 3, 0}},
         0},
        {"icosahedron", [](Mesh& m) { m.make_icosahedron(); },
         {{0, a, -b}, {0, -a, -b}, {b, 0, -a}, {b, 0, a}, {0, a, b}, {0, -a, b}, {-b, 0, a}, {-b, 0, -a},
          {a, b, 0}, {-a, b, 0}, {-a, -b, 0}, {a, -b, 0}},
         {{9, 8, 0},  {8, 2, 0},   {8, 3, 2},  {8, 4, 3},  {8, 9, 4},   {4, 9, 6},  {6, 9, 7},
          {9, 0, 7},  {11, 10, 1}, {2, 11, 1}, {2, 3, 11}, {3, 5, 11},  {5, 10, 11}, {5, 6, 10},
          {6, 7, 10}, {7, 1, 10},  {1, 7, 0},  {2, 1, 0},  {4, 5, 3},   {4, 6, 5}},
         0},
        {"face-centred cube", [](Mesh& m) { m.make_face_centred_cube(); },
         {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
          {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}},
         {{2, 0, 8},   {0, 4, 8},   {4, 6, 8},   {6, 2, 8},   {9, 3, 7},   {9, 7, 5},   {9, 5, 1},   {9, 1, 3},
          {4, 0, 10},  {0, 1, 10},  {1, 5, 10},  {5, 4, 10},  {11, 6, 7},  {11, 7, 3},  {11, 3, 2},  {11, 2, 6},
          {1, 0, 12},  {0, 2, 12},  {2, 3, 12},  {3, 1, 12},  {13, 5, 7},  {13, 7, 6},  {13, 6, 4},  {13, 4, 5}},
         0},
        // Open tube, 3 columns of 2 vertices, one triangle per cap.
        {"cylinder 3x1 capped", [](Mesh& m) { m.make_cylinder(3, true, true, 1); },
         {{1, 0, -1}, {1, 0, 1}, {-0.5f, 0.8660254f, -1}, {-0.5f, 0.8660254f, 1},
          {-0.5f, -0.8660254f, -1}, {-0.5f, -0.8660254f, 1}},
         {{1, 0, 2}, {2, 3, 1}, {3, 2, 4}, {4, 5, 3}, {5, 4, 0}, {0, 1, 5}, {4, 2, 0}, {1, 3, 5}},
         1e-6f},
        {"grid 3x2", [](Mesh& m) { m.make_grid(3, 2); },
         {{-1.5f, 0, -1}, {-0.5f, 0, -1}, {0.5f, 0, -1}, {-1.5f, 0, 0}, {-0.5f, 0, 0}, {0.5f, 0, 0}},
         {{0, 3, 4}, {0, 4, 1}, {1, 4, 2}, {2, 4, 5}},
         0},
    };
}

TEST(MeshGenerators, PositionsAndTrianglesOfEverySolid)
{
    for (const SolidCase& c : solid_cases()) {
        // The capacity of 64 exceeds every case in the table, so the counts come from the
        // generator and not from a limit.
        Mesh m(64, 64);
        c.make(m);
        EXPECT_TRUE(m.dirty) << c.name;
        // The two counts are asserted because the loops below index the mesh by the length of the
        // expected lists.
        ASSERT_EQ(m.vcount, c.vertices.size()) << c.name;
        ASSERT_EQ(m.tcount, c.triangles.size()) << c.name;
        for (size_t i = 0; i < c.vertices.size(); ++i)
            expect_vec(m.vertices[i], c.vertices[i], c.tolerance, std::string(c.name) + ", vertex " +
                                                                     std::to_string(i));
        for (size_t t = 0; t < c.triangles.size(); ++t)
            EXPECT_EQ(triangle(m, uint32_t(t)), c.triangles[t]) << c.name << ", triangle " << t;
    }
}

TEST(MeshGenerators, ClosedSolidsAreClosedAndFaceOutward)
{
    // The capped cylinder shares its rim vertices between tube and caps, and so it is closed by
    // index as well as by shape. It is the largest case, with 12 * 4 = 48 vertices and 2 * 12 * 3
    // + 2 * 10 = 92 triangles, hence the capacity of 128.
    const std::pair<const char*, std::function<void(Mesh&)>> solids[] = {
        {"tetrahedron", [](Mesh& m) { m.make_tetrahedron(); }},
        {"regular tetrahedron", [](Mesh& m) { m.make_regular_tetrahedron(); }},
        {"octahedron", [](Mesh& m) { m.make_octahedron(); }},
        {"icosahedron", [](Mesh& m) { m.make_icosahedron(); }},
        {"dodecahedron", [](Mesh& m) { m.make_dodecahedron(); }},
        {"cube", [](Mesh& m) { m.make_cube(); }},
        {"face-centred cube", [](Mesh& m) { m.make_face_centred_cube(); }},
        {"cylinder 12x3 capped", [](Mesh& m) { m.make_cylinder(12, true, true, 3); }},
    };
    for (const auto& s : solids) {
        Mesh m(128, 128);
        s.second(m);
        expect_closed(m, s.first);
        expect_outward(m, s.first);
    }
}

TEST(MeshGenerators, RegularSolidsHaveTheirEdgesAndRadii)
{
    // One mesh serves all four solids: each generator replaces the counts of the one before, it
    // does not add to them.
    Mesh m(64, 64);
    m.make_regular_tetrahedron();
    for (uint32_t t = 0; t < m.tcount; ++t) {
        Tri c = triangle(m, t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(length(m.vertices[c[k]] - m.vertices[c[(k + 1) % 3]]), 1.63299f, 1e-5f);
    }
    // The edge length is 1 because the coordinates are 0.5 and half the golden ratio; the vertices
    // therefore lie about 0.951 from the centre, not on the unit sphere.
    m.make_icosahedron();
    for (uint32_t t = 0; t < m.tcount; ++t) {
        Tri c = triangle(m, t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(length(m.vertices[c[k]] - m.vertices[c[(k + 1) % 3]]), 1.0f, 1e-6f);
    }
    m.make_dodecahedron();
    ASSERT_EQ(m.vcount, 20u);
    // Twelve pentagons are cut into three triangles each, on the 20 corners alone and without
    // centre points.
    ASSERT_EQ(m.tcount, 36u);
    for (uint32_t i = 0; i < m.vcount; ++i)
        EXPECT_NEAR(length(m.vertices[i]), 1.0f, 1e-6f) << i;
    m.make_cube();
    ASSERT_EQ(m.vcount, 8u);
    ASSERT_EQ(m.tcount, 12u);
    EXPECT_EQ(triangle(m, 0), (Tri{2, 0, 4}));
    EXPECT_EQ(triangle(m, 2), (Tri{3, 7, 5})); // +x side, reversed run
}

TEST(MeshGenerators, CylinderAndGridCounts)
{
    // The expected counts follow from segments * (rings + 1) vertices, 2 * segments * rings
    // triangles on the tube and segments - 2 for each cap. For 8 x 4 with both caps that is 40
    // vertices and 64 + 12 = 76 triangles.
    struct Case {
        uint32_t segments, rings;
        bool cap_a, cap_b;
        uint32_t vcount, tcount;
    };
    const Case cylinders[] = {
        {2, 1, true, true, 4, 4},      // two segments: no cap triangles
        {3, 1, true, false, 6, 7},     // one per cap
        {3, 1, false, true, 6, 7},
        {8, 4, true, true, 40, 76},    // 2*4*8 + 2*6
        {8, 4, false, false, 40, 64},
    };
    for (const Case& c : cylinders) {
        Mesh m(64, 128);
        m.make_cylinder(c.segments, c.cap_a, c.cap_b, c.rings);
        EXPECT_EQ(m.vcount, c.vcount) << c.segments << "x" << c.rings;
        EXPECT_EQ(m.tcount, c.tcount) << c.segments << "x" << c.rings;
    }
    Mesh m(64, 128);
    m.make_cylinder(4, false, false, 2);
    const float z[3] = {-1, 0, 1};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 3; ++j) {
            // Vertices are stored column by column, each with rings + 1 = 3 of them from z = -1 up
            // to 1. So vertex i * 3 + j is height j of the column at angle i * 90 degrees.
            Vec3 p = m.vertices[i * 3 + j];
            double angle = i * M_PI / 2;
            EXPECT_NEAR(p.x, std::cos(angle), 1e-6);
            EXPECT_NEAR(p.y, std::sin(angle), 1e-6);
            EXPECT_EQ(p.z, z[j]);
        }

    // Each row holds width, depth, vertices and triangles. 4 x 3 vertices enclose 3 * 2 cells of
    // two triangles, so 12. A single row or column has no cells, and a width of 0 must not wrap
    // around when 1 is taken from it.
    const uint32_t grids[][4] = {{1, 5, 5, 0}, {5, 1, 5, 0}, {1, 1, 1, 0}, {4, 3, 12, 12}, {0, 3, 0, 0}};
    for (const auto& g : grids) {
        m.make_grid(g[0], g[1]);
        EXPECT_EQ(m.vcount, g[2]) << g[0] << "x" << g[1];
        EXPECT_EQ(m.tcount, g[3]) << g[0] << "x" << g[1];
    }
    // The diagonals alternate in a checkerboard; every triangle faces +y.
    m.make_grid(4, 3);
    // Cell 0 is cut from vertex 0 to 5, while its right-hand neighbour (triangles 2 and 3) is cut
    // from 5 to 2. The first cell of the next row starts at triangle 6 and is cut from 8 to 5,
    // again the other way.
    EXPECT_EQ(triangle(m, 0), (Tri{0, 4, 5}));
    EXPECT_EQ(triangle(m, 2), (Tri{1, 5, 2}));
    EXPECT_EQ(triangle(m, 6), (Tri{4, 8, 5}));
    for (uint32_t t = 0; t < m.tcount; ++t) {
        // The cells have unit sides, so the unnormalised normal of each half cell has length 1 and
        // can be held against 0.99.
        Vec3 n = face_normal(m, t);
        EXPECT_GT(n.y, 0.99f) << t;
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.z, 0);
    }
}

// Capacity and index checks: the assertion and its text.

struct DeathCase {
    const char* name;
    // The limits of the mesh that each case gets; they are chosen so that the wanted check is the
    // one that fails.
    uint32_t max_vcount, max_tcount;
    std::function<void(Mesh&)> run;
    // This is a regular expression searched for in the child's stderr, so a part of the message is
    // enough and square brackets must be escaped.
    const char* message;
};

template <size_t N>
void expect_deaths(const DeathCase (&cases)[N])
{
    // EXPECT_DEATH runs its block in a child process, so the mesh is built there and the abort
    // leaves this loop free to go on. The array's length is deduced, which lets tables of
    // different sizes share the helper.
    for (const DeathCase& c : cases)
        EXPECT_DEATH(
            {
                Mesh m(c.max_vcount, c.max_tcount);
                c.run(m);
            },
            c.message)
            << c.name;
}

TEST(MeshDeathTest, CapacityAndIndexAssertions)
{
    // Where one limit is tested the other is large enough, or its check would fire first. The
    // capped cylinder, for instance, needs 8 vertices and 12 triangles: capacities 7 and 64 hit
    // the vertex check, 64 and 9 the triangle check.
    const DeathCase cases[] = {
        {"octahedron, 5 vertices", 5, 8, [](Mesh& m) { m.make_octahedron(); }, "i < max_vcount"},
        {"octahedron, 7 triangles", 6, 7, [](Mesh& m) { m.make_octahedron(); }, "i < max_tcount"},
        {"icosahedron, 19 triangles", 12, 19, [](Mesh& m) { m.make_icosahedron(); }, "i < max_tcount"},
        {"face-centred cube, 13 vertices", 13, 24, [](Mesh& m) { m.make_face_centred_cube(); },
         "vcount < max_vcount"},
        {"face-centred cube, 23 triangles", 14, 23, [](Mesh& m) { m.make_face_centred_cube(); },
         "tcount < max_tcount"},
        {"cube, 11 triangles", 8, 11, [](Mesh& m) { m.make_cube(); }, "i2 / 3 < max_tcount"},
        {"cylinder, vertices", 7, 64, [](Mesh& m) { m.make_cylinder(4, true, true, 1); }, "vcount < max_vcount"},
        {"cylinder, triangles", 64, 9, [](Mesh& m) { m.make_cylinder(4, true, true, 1); }, "tcount < max_tcount"},
        {"grid, vertices", 5, 64, [](Mesh& m) { m.make_grid(3, 2); }, "vcount < max_vcount"},
        {"grid, triangles", 6, 3, [](Mesh& m) { m.make_grid(3, 2); }, "tcount < max_tcount"},
        {"add_triangle", 4, 1,
         [](Mesh& m) {
             // The first triangle fills the only slot; the second must be refused.
             m.add_triangle(0, 1, 2);
             m.add_triangle(0, 2, 3);
         },
         "tcount < max_tcount"},
        {"add_quad second half", 4, 1, [](Mesh& m) { m.add_quad(0, 1, 2, 3); }, "tcount < max_tcount"},
        {"set_vertex", 4, 4, [](Mesh& m) { m.set_vertex(4, 0, 0, 0); }, "i < max_vcount"},
        {"set_triangle", 4, 4, [](Mesh& m) { m.set_triangle(4, 0, 1, 2); }, "i < max_tcount"},
        {"unshare, 59 vertices", 59, 20,
         [](Mesh& m) {
             // Unsharing gives each of the 20 triangles its own three corners, 60 vertices in all,
             // one more than fit.
             m.make_icosahedron();
             m.unshare_vertices();
         },
         "vcount < max_vcount"},
        {"append, vertices", 15, 64,
         [](Mesh& m) {
             // The tetrahedron's 4 vertices and the icosahedron's 12 make 16, one above the
             // capacity of 15.
             Mesh other(12, 20);
             other.make_icosahedron();
             m.make_tetrahedron();
             m.append(other, Mat4::identity());
         },
         "vcount < max_vcount"},
        {"append, triangles", 16, 23,
         [](Mesh& m) {
             // The 16 vertices fit exactly this time, so the failure has to come from the
             // triangles: 4 + 20 = 24 against 23.
             Mesh other(12, 20);
             other.make_icosahedron();
             m.make_tetrahedron();
             m.append(other, Mat4::identity());
         },
         "tcount < max_tcount"},
        // A corner index from vcount to 3 vcount - 1 is caught too.
        {"normals, corner past vcount", 8, 8,
         [](Mesh& m) {
             // Index 5 lies inside the allocated 8 entries but past the 4 vertices in use. A check
             // against the capacity would miss it.
             m.make_tetrahedron();
             m.set_triangle(2, 1, 3, 5);
             m.compute_normals();
         },
         "v2 < vcount"},
        {"normals, first corner", 8, 8,
         [](Mesh& m) {
             // Index 4 equals vcount, the first one that is out of range, so a check with <=
             // instead of < would let it through.
             m.make_tetrahedron();
             m.set_triangle(0, 4, 1, 2);
             m.compute_normals();
         },
         "v0 < vcount"},
        {"vertex()", 8, 8,
         [](Mesh& m) {
             m.make_tetrahedron();
             m.vertex(4);
         },
         "index < vcount"},
        {"point_on_triangle", 8, 8,
         [](Mesh& m) {
             // The weight u must not be negative; unlike a sum of u and v above 1, this is refused
             // and not folded back.
             m.make_tetrahedron();
             m.point_on_triangle(0, -0.5f, 0.25f);
         },
         "u >= 0.0f"},
        {"released arrays", 8, 8,
         [](Mesh& m) {
             // After release the array pointers are null, so the generator has to check them
             // before it writes its first triangle.
             m.release();
             m.make_tetrahedron();
         },
         "indices != NULL"},
    };
    expect_deaths(cases);
}

TEST(MeshDeathTest, AppendChecksTheOtherMesh)
{
    // The target mesh is sound and has room, so the failure can come only from the released mesh
    // passed in.
    Mesh released(4, 4);
    released.release();
    Mesh m(8, 8);
    EXPECT_DEATH(m.append(released, Mat4::identity()), "mesh.indices != NULL");
}

TEST(MeshDeathTest, AppendChecksItsOwnArraysFirst)
{
    Mesh released(4, 4);
    released.release();
    // Here the argument is the sound one. It is empty too, which shows that the target's arrays
    // are checked even when there is nothing to copy.
    Mesh other(4, 4);
    EXPECT_DEATH(released.append(other, Mat4::identity()), "indices != NULL");
}

TEST(MeshDeathTest, ExactCapacitiesAreEnough)
{
    // These are the same solids as in the failing cases, given exactly the room they need, to
    // catch a check that is one too strict.
    Mesh m(14, 24);
    m.make_face_centred_cube();
    EXPECT_EQ(m.vcount, 14u);
    EXPECT_EQ(m.tcount, 24u);
    Mesh u(60, 20);
    u.make_icosahedron();
    u.unshare_vertices();
    EXPECT_EQ(u.vcount, 60u);
}

// Whole-mesh operations.

TEST(MeshOperations, UnsharedIcosahedronGetsFlatNormals)
{
    Mesh m(64, 64);
    m.make_icosahedron();
    // Positions and triangles are copied first, since unshare_vertices rewrites both.
    std::vector<Vec3> shared(m.vertices, m.vertices + 12);
    std::vector<Tri> old;
    for (uint32_t t = 0; t < 20; ++t)
        old.push_back(triangle(m, t));
    m.unshare_vertices();
    ASSERT_EQ(m.vcount, 60u);
    ASSERT_EQ(m.tcount, 20u);
    m.compute_normals();
    for (uint32_t t = 0; t < 20; ++t) {
        // Corner k of triangle t now is vertex 3t + k, so the index list simply counts up and the
        // triangles keep their order.
        EXPECT_EQ(triangle(m, t), (Tri{3 * t, 3 * t + 1, 3 * t + 2}));
        Vec3 n = face_normal(m, t);
        n = n * (1 / length(n));
        for (uint32_t k = 0; k < 3; ++k) {
            // The positions are only copied, never recomputed, so they must match exactly. Corner
            // k also has to come from the old corner k, or the winding would change.
            Vec3 p = m.vertices[3 * t + k], q = shared[old[t][k]];
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << t << ", " << k;
            expect_vec(m.normals[3 * t + k], n, 1e-6f, "flat normal");
        }
    }
}

TEST(MeshOperations, SmoothNormalsOfASymmetricSolid)
{
    Mesh m(64, 64);
    m.make_icosahedron();
    m.compute_normals();
    for (uint32_t i = 0; i < 12; ++i) {
        // The solid is centred on the origin and five equal faces meet at each vertex, so by
        // symmetry the averaged normal points along the vertex's own position.
        Vec3 p = m.vertices[i];
        expect_vec(m.normals[i], p * (1 / length(p)), 1e-6f, "vertex " + std::to_string(i));
    }
}

TEST(MeshOperations, DegenerateTrianglesAndLooseVerticesGetZeroNormals)
{
    Mesh m(8, 8);
    // The count is set by hand before the vertices are filled in; set_vertex checks its index
    // against the capacity, not against vcount.
    m.vcount = 6;
    m.set_vertex(0, 0, 0, 0);
    m.set_vertex(1, 1, 0, 0);
    m.set_vertex(2, 0, 1, 0);
    m.set_vertex(3, 2, 2, 2); // on a zero-area triangle only
    m.set_vertex(4, 2, 2, 2);
    m.set_vertex(5, 9, 9, 9); // on no triangle
    m.add_triangle(0, 1, 2);
    // This triangle repeats a corner, and its two vertices coincide as well, so it has no
    // direction to give to vertices 3 and 4.
    m.add_triangle(3, 4, 3);
    // It has no area either, but it touches vertices 0 and 1, whose normals must stay exactly (0,
    // 0, 1) from the first triangle.
    m.add_triangle(0, 0, 1);
    m.compute_normals();
    for (uint32_t i = 0; i < 3; ++i)
        expect_vec(m.normals[i], {0, 0, 1}, 0, "vertex " + std::to_string(i));
    // Their normal sums have length 0. Dividing by that length would give NaN, and the comparison
    // with zero would fail.
    for (uint32_t i = 3; i < 6; ++i)
        expect_vec(m.normals[i], {0, 0, 0}, 0, "vertex " + std::to_string(i));
}

TEST(MeshOperations, TransformDividesByW)
{
    Mesh m(8, 8);
    m.make_octahedron();
    m.compute_normals();
    Vec3 n4 = m.normals[4];
    // With w = 2 each result is halved after the translation: vertex 0 at (-1, 0, 0) goes to (3,
    // 0, 0) / 2 = (1.5, 0, 0), and vertex 4 at (0, 1, 0) to (4, 1, 0) / 2.
    Mat4 half = Mat4::diagonal(1, 1, 1, 2);
    half[12] = 4; // translation before the divide
    m.transform(half);
    expect_vec(m.vertices[0], {1.5f, 0, 0}, 0, "vertex 0");
    expect_vec(m.vertices[4], {2, 0.5f, 0}, 0, "vertex 4");
    expect_vec(m.normals[4], n4, 0, "normal untouched");

    // w = z + 2: the points at z = 0 divide by 2, at z = 1 by 3.
    Mat4 perspective = Mat4::identity();
    // In column-major order element 11 is the factor of z in w and element 15 the constant.
    perspective[11] = 1;
    perspective[15] = 2;
    m.make_octahedron();
    m.transform(perspective);
    expect_vec(m.vertices[2], {0.5f, 0, 0}, 0, "vertex 2");
    expect_vec(m.vertices[3], {0, 0, 1.0f / 3}, 1e-7f, "vertex 3");
}

TEST(MeshOperations, AppendAddsATransformedCopy)
{
    Mesh m(64, 64), ico(12, 20);
    ico.make_icosahedron();
    m.make_tetrahedron();
    m.append(ico, Mat4::translation(10, 0, 0));
    // The appended vertices follow the 4 already there, so the copied triangles must have 4 added
    // to each index and the matrix must touch the new vertices alone.
    ASSERT_EQ(m.vcount, 16u);
    ASSERT_EQ(m.tcount, 24u);
    for (uint32_t i = 0; i < 12; ++i)
        expect_vec(m.vertices[4 + i], ico.vertices[i] + Vec3{10, 0, 0}, 0, "vertex " + std::to_string(i));
    for (uint32_t t = 0; t < 20; ++t) {
        Tri a = triangle(ico, t);
        EXPECT_EQ(triangle(m, 4 + t), (Tri{a[0] + 4, a[1] + 4, a[2] + 4}));
    }

    // An empty mesh changes nothing but the dirty flag.
    Mesh empty(4, 4);
    // The flag is cleared first because building the mesh had set it.
    m.dirty = false;
    m.append(empty, Mat4::identity());
    EXPECT_TRUE(m.dirty);
    EXPECT_EQ(m.vcount, 16u);
    EXPECT_EQ(m.tcount, 24u);

    // A mesh appended to itself doubles once.
    Mesh self(8, 8);
    // The capacity of 8 is exactly twice the tetrahedron. The source counts have to be fixed
    // before copying, as they grow with the target here.
    self.make_tetrahedron();
    self.append(self, Mat4::translation(0, 5, 0));
    EXPECT_EQ(self.vcount, 8u);
    EXPECT_EQ(self.tcount, 8u);
    // Triangle 7 is the copy of triangle 3, (2, 3, 0), with 4 added to each corner.
    EXPECT_EQ(triangle(self, 7), (Tri{6, 7, 4}));
    expect_vec(self.vertices[7], self.vertices[3] + Vec3{0, 5, 0}, 0, "self copy");
}

TEST(MeshOperations, EveryChangeSetsDirty)
{
    Mesh m(128, 128);
    EXPECT_FALSE(m.dirty);
    // The operations run one after another on the same mesh, so each must accept what the one
    // before it left. A new entry has to respect that, and subdivide_loop has to stay last because
    // its place is tested below.
    const std::function<void(Mesh&)> ops[] = {
        [](Mesh& x) { x.make_tetrahedron(); },
        [](Mesh& x) { x.make_regular_tetrahedron(); },
        [](Mesh& x) { x.make_octahedron(); },
        [](Mesh& x) { x.make_dodecahedron(); },
        [](Mesh& x) { x.make_cube(); },
        [](Mesh& x) { x.make_face_centred_cube(); },
        [](Mesh& x) { x.make_cylinder(5, true, false, 2); },
        [](Mesh& x) { x.make_grid(3, 3); },
        [](Mesh& x) { x.compute_normals(); },
        [](Mesh& x) { x.transform(Mat4::scale(2, 2, 2)); },
        [](Mesh& x) { x.flip_winding(); },
        [](Mesh& x) { x.perturb(); },
        [](Mesh& x) { x.unshare_vertices(); },
        [](Mesh& x) { x.set_vertex(0, 1, 2, 3); },
        [](Mesh& x) { x.add_triangle(0, 1, 2); },
        [](Mesh& x) { x.subdivide_loop(); },
    };
    m.make_icosahedron();
    for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); ++i) {
        // By now the mesh is unshared and holds (0, 1, 2) twice, which subdivision would refuse as
        // two triangles running along an edge the same way. A new icosahedron is closed, and its
        // 42 vertices and 80 triangles after the step fit.
        if (i == sizeof(ops) / sizeof(ops[0]) - 1)
            m.make_icosahedron();
        // Cleared after the rebuild, so the flag set by make_icosahedron cannot pass for the
        // operation's own.
        m.dirty = false;
        ops[i](m);
        EXPECT_TRUE(m.dirty) << "operation " << i;
    }
}

TEST(MeshOperations, ReleaseWithoutBuffersTouchesNoGl)
{
    Mesh m(8, 8);
    m.make_tetrahedron();
    m.release();
    EXPECT_EQ(m.vertices, nullptr);
    EXPECT_EQ(m.normals, nullptr);
    EXPECT_EQ(m.indices, nullptr);
    // Both buffer names are still 0, as nothing was uploaded. There is no GL context in this test,
    // so release must not make a GL call for them.
    EXPECT_EQ(m.vbo, 0u);
    EXPECT_EQ(m.ibo, 0u);
    EXPECT_EQ(m.vcount, 4u); // counts stay
    EXPECT_EQ(m.tcount, 4u);
    m.release(); // and again from the destructor
}

TEST(MeshOperations, SmallHelpers)
{
    Mesh m(64, 64);
    m.make_octahedron();
    m.flip_winding();
    // The triangle was (4, 1, 0): the first and third corners are exchanged and the middle one
    // stays.
    EXPECT_EQ(triangle(m, 0), (Tri{0, 1, 4}));

    m.make_tetrahedron();
    // The two numbers weigh the first and second corner; the third gets the rest, 1 - 0.25 - 0.5 =
    // 0.25.
    Vec3 p = m.point_on_triangle(0, 0.25f, 0.5f);
    expect_vec(p, m.vertices[0] * 0.25f + m.vertices[1] * 0.5f + m.vertices[2] * 0.25f, 1e-6f, "inside");
    // The weights add up to 1.25, a point outside the triangle, so they become 1 - 0.75 and 1 -
    // 0.5.
    p = m.point_on_triangle(0, 0.75f, 0.5f); // folded back to (0.25, 0.5)
    expect_vec(p, m.vertices[0] * 0.25f + m.vertices[1] * 0.5f + m.vertices[2] * 0.25f, 1e-6f, "folded");

    // The caller provides one float for each triangle, 8 for the octahedron. Its edges are the
    // square root of 2 long, which makes each area sqrt(3) / 4 * 2.
    float areas[8];
    m.make_octahedron();
    m.triangle_areas(areas);
    for (float a : areas)
        EXPECT_FLOAT_EQ(a, std::sqrt(3.0f) / 2);
    expect_vec(m.check_triangle(0), Vec3{-1, 1, -1} * (1 / std::sqrt(3.0f)), 1e-6f, "unit face normal");
    expect_vec(m.vertex(4), {0, 1, 0}, 0, "vertex()");

    // Extruding a face keeps a closed solid closed.
    m.make_tetrahedron();
    // With no direction given, the face moves along its own normal. Triangle 0 is the base and
    // faces down, so its corners drop by 0.5.
    m.extrude_triangle(0, nullptr, 0.5f);
    // Three moved corners and one centre on each of the three sides make 4 + 6 = 10 vertices. Each
    // side is cut into four triangles around its centre, so 12 are added to the 4.
    EXPECT_EQ(m.vcount, 10u);
    EXPECT_EQ(m.tcount, 16u);
    // The extruded triangle keeps its slot and takes the new corners; the old ones stay behind for
    // the sides.
    EXPECT_EQ(triangle(m, 0), (Tri{4, 5, 6}));
    expect_vec(m.vertices[4], m.vertices[0] + Vec3{0, -0.5f, 0}, 1e-6f, "moved corner");
    expect_vec(m.vertices[7], (m.vertices[0] + m.vertices[1] + m.vertices[4] + m.vertices[5]) * 0.25f, 1e-6f,
               "side centre");
    expect_closed(m, "extruded tetrahedron");
    const Vec3 up = {0, 1, 0};
    m.make_grid(2, 2);
    // A given direction replaces the normal and is scaled by the distance: (0, 1, 0) times 2.
    m.extrude_triangle(1, &up, 2);
    expect_vec(m.vertices[4], m.vertices[0] + Vec3{0, 2, 0}, 0, "given direction");
}

// Adjacency and subdivision.

// Expected positions after one Loop step, from neighbour sets of the old mesh.
struct LoopReference {
    std::vector<Vec3> old_vertex;                          // by old index
    std::map<std::pair<uint32_t, uint32_t>, Vec3> on_edge; // by (smaller, larger)
    std::vector<Tri> old_triangles;
};

// The rules are worked out again from plain sets, without the mesh's own adjacency, so that an
// error there cannot hide in both. It must be called before subdivide_loop, which replaces the
// positions and triangles read here.
LoopReference loop_reference(const Mesh& m)
{
    LoopReference r;
    // Sets, because an interior edge is met from two triangles and its neighbour must still count
    // once.
    std::vector<std::set<uint32_t>> ring(m.vcount);
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> opposite;
    for (uint32_t t = 0; t < m.tcount; ++t) {
        Tri c = triangle(m, t);
        r.old_triangles.push_back(c);
        for (int k = 0; k < 3; ++k) {
            uint32_t a = c[k], b = c[(k + 1) % 3];
            ring[a].insert(b);
            ring[b].insert(a);
            // The ordered key makes both triangles of an edge add their third corner to the same
            // list. One entry then means a boundary edge, two an interior one.
            opposite[{std::min(a, b), std::max(a, b)}].push_back(c[(k + 2) % 3]);
        }
    }
    const Vec3* p = m.vertices;
    for (uint32_t i = 0; i < m.vcount; ++i) {
        size_t j = ring[i].size();
        // A vertex without neighbours stays put, and leaving early also avoids dividing by j = 0
        // below.
        if (j == 0) {
            r.old_vertex.push_back(p[i]);
            continue;
        }
        // The share of each neighbour: 3/16 for three of them, otherwise 3/(8j), which gives 3/40
        // for five and 1/16 for six. Boundary vertices follow the same rule, with no special case.
        double beta = j == 3 ? 3.0 / 16 : 3.0 / (8.0 * j);
        Vec3 sum = {0, 0, 0};
        for (uint32_t n : ring[i])
            sum = sum + p[n];
        // The vertex keeps 1 - j * beta, so the weights add up to 1 and the result moves along
        // with the mesh when it is translated.
        r.old_vertex.push_back(p[i] * float(1 - j * beta) + sum * float(beta));
    }
    for (const auto& e : opposite) {
        Vec3 a = p[e.first.first], b = p[e.first.second];
        // A boundary edge has no second triangle to draw on and takes its plain midpoint. An
        // interior edge weighs its ends by 3/8 and the two opposite corners by 1/8, again 1 in
        // total.
        if (e.second.size() == 1)
            r.on_edge[e.first] = (a + b) * 0.5f;
        else
            r.on_edge[e.first] = (a + b) * 0.375f + (p[e.second[0]] + p[e.second[1]]) * 0.125f;
    }
    return r;
}

// Checks every vertex and the four triangles of each old one.
void expect_loop_step(const Mesh& m, const LoopReference& r, const std::string& what)
{
    // Old vertices keep their indices 0 to n - 1; the vertices made on edges come after them.
    const uint32_t n = uint32_t(r.old_vertex.size());
    ASSERT_EQ(m.vcount, n + r.on_edge.size()) << what;
    ASSERT_EQ(m.tcount, 4 * r.old_triangles.size()) << what;
    for (uint32_t i = 0; i < n; ++i)
        expect_vec(m.vertices[i], r.old_vertex[i], 2e-6f, what + ", old vertex " + std::to_string(i));
    std::set<uint32_t> edge_vertices;
    for (uint32_t t = 0; t < r.old_triangles.size(); ++t) {
        const Tri& o = r.old_triangles[t];
        // Old triangle t becomes triangles 4t to 4t + 3 with the middle one first. Its corners d,
        // e and f lie on the old edges 0-1, 1-2 and 2-0, and the other three each hold one old
        // corner with the same winding.
        Tri centre = triangle(m, 4 * t);
        uint32_t d = centre[0], e = centre[1], f = centre[2];
        EXPECT_EQ(triangle(m, 4 * t + 1), (Tri{o[0], d, f})) << what;
        EXPECT_EQ(triangle(m, 4 * t + 2), (Tri{o[1], e, d})) << what;
        EXPECT_EQ(triangle(m, 4 * t + 3), (Tri{o[2], f, e})) << what;
        const uint32_t on[3] = {d, e, f};
        for (int k = 0; k < 3; ++k) {
            uint32_t a = o[k], b = o[(k + 1) % 3];
            // The range is asserted first because the index is used to read the vertex array just
            // below.
            ASSERT_GE(on[k], n) << what;
            ASSERT_LT(on[k], m.vcount) << what;
            edge_vertices.insert(on[k]);
            expect_vec(m.vertices[on[k]], r.on_edge.at({std::min(a, b), std::max(a, b)}), 2e-6f,
                       what + ", edge " + std::to_string(a) + "-" + std::to_string(b));
        }
    }
    // If two triangles each made their own vertex on a shared edge, the positions would still
    // agree, but this set would be larger than the number of edges.
    EXPECT_EQ(edge_vertices.size(), r.on_edge.size()) << what << ": one new vertex per edge";
}

TEST(MeshSubdivision, TetrahedronByTheLoopRules)
{
    Mesh m(64, 64);
    m.make_tetrahedron();
    // The old positions are copied because the step overwrites them.
    const std::vector<Vec3> p(m.vertices, m.vertices + 4);
    LoopReference r = loop_reference(m);
    m.subdivide_loop();
    expect_loop_step(m, r, "tetrahedron");
    // A tetrahedron has 6 edges, so 4 + 6 vertices, and each of its 4 triangles turns into 4.
    EXPECT_EQ(m.vcount, 10u);
    EXPECT_EQ(m.tcount, 16u);
    // Valence 3: beta = 3/16, so 7/16 of the vertex and 3/16 of each neighbour.
    expect_vec(m.vertices[3], p[3] * (7.0f / 16) + (p[0] + p[1] + p[2]) * (3.0f / 16), 1e-6f, "apex");
    // Interior edges are numbered as their second triangle is met.
    const std::pair<uint32_t, uint32_t> edge_order[6] = {{0, 1}, {1, 3}, {1, 2}, {2, 3}, {0, 3}, {0, 2}};
    for (uint32_t k = 0; k < 6; ++k) {
        // c becomes the smallest index that is not on the edge, and d the last one left, since 0 +
        // 1 + 2 + 3 = 6. Edge 1-3 gives c = 0 and d = 6 - 1 - 3 - 0 = 2.
        uint32_t a = edge_order[k].first, b = edge_order[k].second, c = 0;
        while (c == a || c == b)
            ++c;
        uint32_t d = 6 - a - b - c;
        expect_vec(m.vertices[4 + k], (p[a] + p[b]) * 0.375f + (p[c] + p[d]) * 0.125f, 1e-6f,
                   "edge vertex " + std::to_string(4 + k));
    }
    // The old triangle 0-1-2 has its edges at places 0, 2 and 5 of the order above, so its middle
    // triangle is 4 + 0, 4 + 2 and 4 + 5.
    EXPECT_EQ(triangle(m, 0), (Tri{4, 6, 9}));
    EXPECT_EQ(triangle(m, 1), (Tri{0, 4, 9}));
    EXPECT_EQ(triangle(m, 2), (Tri{1, 6, 4}));
    EXPECT_EQ(triangle(m, 3), (Tri{2, 9, 6}));
    expect_closed(m, "subdivided tetrahedron");
    // The adjacency of the old triangles stays until it is built again.
    EXPECT_TRUE(m.has_adjacency);
    ASSERT_NE(m.tris, nullptr);
    // Code that reads tris after a step therefore sees the old corners, although vertices and
    // indices are new already.
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ((Tri{m.tris[t].v[0], m.tris[t].v[1], m.tris[t].v[2]}), r.old_triangles[t]) << t;

    m.build_adjacency(nullptr, nullptr);
    // The map keeps boundary edges alone, so for a closed mesh it must end up empty and every side
    // must have a neighbour.
    EXPECT_TRUE(m.edges.empty());
    for (uint32_t t = 0; t < m.tcount; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(m.tris[t].adj_tris[k], nullptr);
}

TEST(MeshSubdivision, IcosahedronTwiceStaysClosed)
{
    // Each step adds one vertex per edge and multiplies the triangles by 4: 12 + 30 = 42 and 80,
    // then 42 + 120 = 162 and 320. The capacity has to hold the second result.
    Mesh m(200, 400);
    m.make_icosahedron();
    const Vec3 p0 = m.vertices[0];
    Vec3 ring = {0, 0, 0};
    for (uint32_t i : {9u, 8u, 2u, 7u, 1u}) // the five neighbours of vertex 0
        ring = ring + m.vertices[i];
    LoopReference r = loop_reference(m);
    m.subdivide_loop();
    expect_loop_step(m, r, "icosahedron");
    EXPECT_EQ(m.vcount, 42u);
    EXPECT_EQ(m.tcount, 80u);
    // Valence 5: beta = 3/40.
    expect_vec(m.vertices[0], p0 * (1 - 5 * 3.0f / 40) + ring * (3.0f / 40), 1e-6f, "vertex 0");
    expect_closed(m, "icosahedron, one step");
    expect_outward(m, "icosahedron, one step");

    // The edge vertices of the first step have valence 6 (beta = 1/16).
    r = loop_reference(m);
    m.subdivide_loop();
    expect_loop_step(m, r, "icosahedron, second step");
    EXPECT_EQ(m.vcount, 162u);
    EXPECT_EQ(m.tcount, 320u);
    expect_closed(m, "icosahedron, two steps");
    // The twelve original vertices stay alike.
    for (uint32_t i = 1; i < 12; ++i)
        EXPECT_NEAR(length(m.vertices[i]), length(m.vertices[0]), 1e-6f) << i;
}

TEST(MeshSubdivision, SingleTriangleBoundary)
{
    Mesh m(8, 8);
    m.vcount = 3;
    m.set_vertex(0, 0, 0, 0);
    m.set_vertex(1, 4, 0, 0);
    m.set_vertex(2, 0, 8, 0);
    m.add_triangle(0, 1, 2);
    // Worked out for corner 1: (4, 0, 0) * 0.625 plus (0, 8, 0) and (0, 0, 0) * 0.1875 gives (2.5,
    // 1.5, 0).
    const std::vector<Vec3> p(m.vertices, m.vertices + 3);
    m.subdivide_loop();
    ASSERT_EQ(m.vcount, 6u);
    ASSERT_EQ(m.tcount, 4u);
    // Two neighbours each: beta = 3/16, weight 5/8 on the vertex.
    for (uint32_t i = 0; i < 3; ++i)
        expect_vec(m.vertices[i], p[i] * 0.625f + (p[(i + 1) % 3] + p[(i + 2) % 3]) * 0.1875f, 1e-6f,
                   "corner " + std::to_string(i));
    // Boundary midpoints in key order: 0-1, 0-2, 1-2.
    expect_vec(m.vertices[3], {2, 0, 0}, 0, "0-1");
    expect_vec(m.vertices[4], {0, 4, 0}, 0, "0-2");
    expect_vec(m.vertices[5], {2, 4, 0}, 0, "1-2");
    // The middle triangle follows the old one's edges 0-1, 1-2, 2-0, while the vertices are
    // numbered by key. That is why it reads 3, 5, 4 and not 3, 4, 5.
    const Tri expected[4] = {{3, 5, 4}, {0, 3, 4}, {1, 5, 3}, {2, 4, 5}};
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(triangle(m, t), expected[t]) << t;
    EXPECT_EQ(m.edges.size(), 3u); // the old boundary edges
}

TEST(MeshSubdivision, GridWithBoundaryAndLooseVertex)
{
    Mesh m(64, 64);
    m.make_grid(3, 3);
    LoopReference r = loop_reference(m);
    m.subdivide_loop();
    expect_loop_step(m, r, "grid");
    // The 3 x 3 grid has 6 edges along each axis and 4 diagonals, so 9 + 16 = 25 vertices; its 8
    // triangles become 32.
    EXPECT_EQ(m.vcount, 25u);
    EXPECT_EQ(m.tcount, 32u);
    for (uint32_t t = 0; t < m.tcount; ++t)
        EXPECT_GT(face_normal(m, t).y, 0) << t;

    // A vertex on no triangle keeps its place.
    Mesh loose(16, 16);
    loose.vcount = 4;
    loose.set_vertex(0, 0, 0, 0);
    loose.set_vertex(1, 1, 0, 0);
    loose.set_vertex(2, 0, 1, 0);
    loose.set_vertex(3, 7, 8, 9);
    loose.add_triangle(0, 1, 2);
    loose.subdivide_loop();
    // Three edges add three vertices behind the loose one, which keeps index 3.
    EXPECT_EQ(loose.vcount, 7u);
    expect_vec(loose.vertices[3], {7, 8, 9}, 0, "loose vertex");
}

TEST(MeshSubdivision, AdjacencyOfAnOpenMesh)
{
    Mesh m(16, 16);
    m.make_grid(2, 3); // two cells, four triangles, one column of cells
    m.build_adjacency(nullptr, nullptr);
    EXPECT_TRUE(m.has_adjacency);
    // 9 edges: 3 interior, 6 on the boundary.
    EXPECT_EQ(m.edges.size(), 6u);
    for (const auto& e : m.edges) {
        const MeshTri* t = e.second.tri;
        // An entry names a triangle and the side on which the edge lies; side k runs from corner k
        // to the next. The key is the same pair in ascending order, whichever way the side runs.
        uint32_t a = t->v[e.second.edge_num], b = t->v[(e.second.edge_num + 1) % 3];
        EXPECT_EQ(e.first, std::make_pair(std::min(a, b), std::max(a, b)));
        EXPECT_EQ(t->adj_tris[e.second.edge_num], nullptr);
    }
    int linked = 0;
    for (uint32_t t = 0; t < m.tcount; ++t)
        for (int k = 0; k < 3; ++k)
            if (const MeshTri* u = m.tris[t].adj_tris[k]) {
                ++linked;
                // The neighbour shares the edge, run the other way.
                uint32_t a = m.tris[t].v[k], b = m.tris[t].v[(k + 1) % 3];
                bool found = false;
                // The matching side of the neighbour may have any number, so all three are tried
                // for the reversed run b to a.
                for (int j = 0; j < 3; ++j)
                    found |= u->v[j] == b && u->v[(j + 1) % 3] == a;
                EXPECT_TRUE(found);
            }
    // Each of the 3 interior edges is counted from both of its triangles.
    EXPECT_EQ(linked, 6);
    for (uint32_t i = 0; i < m.vcount; ++i) {
        // Which of its triangles a vertex points to is left open; it must just be one that uses
        // it.
        const MeshTri* t = m.vertex_tris[i];
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->v[0] == i || t->v[1] == i || t->v[2] == i);
    }
}

TEST(MeshSubdivisionDeathTest, BrokenMeshesAndCapacities)
{
    const DeathCase cases[] = {
        {"edge on three triangles", 8, 8,
         [](Mesh& m) {
             m.vcount = 5;
             for (uint32_t i = 0; i < 5; ++i)
                 m.set_vertex(i, float(i), float(i * i), 0);
             // The second triangle runs 0-1 backwards and is linked with the first. The third
             // finds that link already taken.
             m.add_triangle(0, 1, 2);
             m.add_triangle(1, 0, 3);
             m.add_triangle(1, 0, 4);
             m.build_adjacency(nullptr, nullptr);
         },
         "it->tri->adj_tris\\[it->edge_num\\] == NULL"},
        {"inconsistent orientation", 8, 8,
         [](Mesh& m) {
             m.vcount = 4;
             for (uint32_t i = 0; i < 4; ++i)
                 m.set_vertex(i, float(i), float(i * i), 0);
             m.add_triangle(0, 1, 2);
             // Both triangles run from 0 to 1, so the twin's side does not start at b as it would
             // with matching winding.
             m.add_triangle(0, 1, 3);
             m.build_adjacency(nullptr, nullptr);
         },
         "twin.v\\[m\\] == b"},
        {"corner past vcount", 8, 8,
         [](Mesh& m) {
             m.vcount = 3;
             // With three vertices, index 3 is the first invalid one, though the array has room
             // for 8.
             m.add_triangle(0, 1, 3);
             m.build_adjacency(nullptr, nullptr);
         },
         "tri.v\\[k\\] < vcount"},
        {"too few vertices for the edge points", 9, 16,
         [](Mesh& m) {
             // The step needs 4 + 6 = 10 vertices and gets 9, while the triangles fit exactly, so
             // the vertex check must be the one to fail.
             m.make_tetrahedron();
             m.subdivide_loop();
         },
         "new_vertex < max_vcount"},
        {"too few vertices for a boundary midpoint", 5, 16,
         [](Mesh& m) {
             // A lone triangle has three boundary edges and needs 6 vertices, one more than there
             // are. This reaches the check for midpoints and not the one for interior edges.
             m.vcount = 3;
             m.add_triangle(0, 1, 2);
             m.subdivide_loop();
         },
         "new_vertex < max_vcount"},
        {"too few triangles", 10, 15,
         [](Mesh& m) {
             // The limit is tested before multiplying: 15 / 4 is 3 in integers, and 4 triangles
             // are more than that.
             m.make_tetrahedron();
             m.subdivide_loop();
         },
         "tcount <= max_tcount / 4"},
    };
    expect_deaths(cases);
}

TEST(MeshSubdivision, ExactCapacityIsEnoughAndTheArrayKeepsIt)
{
    Mesh m(10, 16);
    m.make_tetrahedron();
    m.subdivide_loop();
    EXPECT_EQ(m.vcount, 10u);
    EXPECT_EQ(m.tcount, 16u);

    // The replaced position array still holds max_vcount entries.
    Mesh big(100, 64);
    // Subdividing swaps in a new position array. If that were sized for the 10 vertices in use,
    // writing entry 99 would run past its end.
    big.make_tetrahedron();
    big.subdivide_loop();
    big.set_vertex(99, 1, 2, 3);
    expect_vec(big.vertices[99], {1, 2, 3}, 0, "last slot");
    big.make_icosahedron();
    // Later generators and appends must also be able to use the full room: 12 vertices and their
    // copies make 24.
    big.append(big, Mat4::translation(3, 0, 0));
    EXPECT_EQ(big.vcount, 24u);
}

} // namespace
