/*
 * Builds indexed triangle meshes in fixed-size CPU arrays and draws them from GL buffers. A
 * generator such as make_cube rewrites the mesh from index 0; transform, append and
 * unshare_vertices then rework it in place. None of these writes normals, so compute_normals has
 * to run after the last change of shape and before a draw that uses them. Changes set dirty, and
 * the next bind uploads the arrays again. The arrays do not grow: running past the capacities
 * given to the constructor ends the program through an assertion.
 */
#include "Mesh.h"
#include "Log.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Makes no GL call, so a mesh can be built before a context exists; bind creates the buffers on
// first use.
Mesh::Mesh(uint32_t max_vcount, uint32_t max_tcount)
    : vertices(NULL), normals(NULL), indices(NULL), vcount(0), tcount(0), vbo(0), ibo(0), dirty(false),
      max_vcount(max_vcount), max_tcount(max_tcount), tris(NULL), vertex_tris(NULL), has_adjacency(false)
{
    // The elements hold indeterminate values until written, normals included. The size_t product
    // below keeps 3 * max_tcount from wrapping at 32 bits.
    vertices = new Vec3[max_vcount];
    normals = new Vec3[max_vcount];
    indices = new uint32_t[3 * size_t(max_tcount)];
}

Mesh::~Mesh()
{
    release();
}

// Zeroes each handle and pointer after freeing it, so the destructor finds nothing left to free
// after an explicit call. A mesh that has been bound needs its GL context current here.
void Mesh::release()
{
    if (vbo) {
        glDeleteBuffers(1, &vbo);
        vbo = 0;
    }
    if (ibo) {
        glDeleteBuffers(1, &ibo);
        ibo = 0;
    }
    delete[] vertices;
    delete[] normals;
    delete[] indices;
    delete[] tris;
    delete[] vertex_tris;
    vertices = NULL;
    normals = NULL;
    indices = NULL;
    tris = NULL;
    vertex_tris = NULL;
}

void Mesh::check_arrays() const
{
    demo_assert(indices != NULL);
    demo_assert(vertices != NULL);
    demo_assert(normals != NULL);
}

// Every generator rewrites the mesh from index 0.
void Mesh::begin_generator()
{
    dirty = true;
    check_arrays();
    vcount = 0;
    tcount = 0;
}

void Mesh::bind()
{
    // Both buffers stay bound on return, as draw needs them.
    if (vbo == 0)
        glGenBuffers(1, &vbo);
    if (ibo == 0)
        glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    if (dirty) {
        dirty = false;
        check_arrays();
        // One vertex buffer holds all positions, then all normals. With 8 vertices a block is 8 *
        // 12 = 96 bytes, so the normals start at byte 96. draw computes the same offset from
        // vcount, which is why a change of vcount must also set dirty.
        GLsizeiptr block = GLsizeiptr(vcount) * sizeof(Vec3);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(tcount) * 3 * sizeof(uint32_t), indices, GL_STATIC_DRAW);
        glBufferData(GL_ARRAY_BUFFER, 2 * block, NULL, GL_STATIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, block, vertices);
        glBufferSubData(GL_ARRAY_BUFFER, block, block, normals);
    }
}

void Mesh::draw(bool with_normals)
{
    bind();
    // With no vertices, vcount - 1 below would wrap to the largest unsigned value.
    if (vcount > 0 && tcount > 0) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, (const void*)0);
        if (with_normals) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, (const void*)(size_t(vcount) * sizeof(Vec3)));
        }
        glDrawRangeElements(GL_TRIANGLES, 0, vcount - 1, GLsizei(tcount * 3), GL_UNSIGNED_INT, (const void*)0);
        glDisableVertexAttribArray(0);
        if (with_normals)
            glDisableVertexAttribArray(2);
    }
    // Client-memory arrays drawn later must not read from these buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Element operations.

void Mesh::set_vertex(uint32_t index, float x, float y, float z)
{
    dirty = true;
    int64_t i = index;
    demo_assert(i >= 0);
    demo_assert(i < max_vcount);
    vertices[i] = {x, y, z};
}

// Leaves tcount alone, unlike add_triangle, which appends at tcount and raises it. The corner
// indices are not checked here; compute_normals asserts that they are below vcount.
void Mesh::set_triangle(uint32_t index, uint32_t a, uint32_t b, uint32_t c)
{
    dirty = true;
    int64_t i = index;
    demo_assert(i >= 0);
    demo_assert(i < max_tcount);
    indices[3 * i] = a;
    indices[3 * i + 1] = b;
    indices[3 * i + 2] = c;
}

void Mesh::add_triangle(uint32_t a, uint32_t b, uint32_t c)
{
    dirty = true;
    demo_assert(tcount < max_tcount);
    indices[3 * size_t(tcount)] = a;
    indices[3 * size_t(tcount) + 1] = b;
    indices[3 * size_t(tcount) + 2] = c;
    ++tcount;
}

// The corners go around the outline in order. The cut runs from a to c, and both triangles keep
// the winding of the quad.
void Mesh::add_quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    add_triangle(a, b, c);
    add_triangle(c, d, a);
}

// Fixed solids.

namespace {

struct SolidVertex {
    float x, y, z;
};

struct SolidTriangle {
    uint32_t a, b, c;
};

} // namespace

template <size_t NV, size_t NT>
static void write_solid(Mesh& mesh, const SolidVertex (&v)[NV], const SolidTriangle (&t)[NT])
{
    // The counts come from the array sizes, so tables and counts cannot disagree. set_vertex and
    // set_triangle assert the capacity for each element.
    mesh.vcount = NV;
    mesh.tcount = NT;
    for (size_t i = 0; i < NV; ++i)
        mesh.set_vertex(uint32_t(i), v[i].x, v[i].y, v[i].z);
    for (size_t i = 0; i < NT; ++i)
        mesh.set_triangle(uint32_t(i), t[i].a, t[i].b, t[i].c);
}

void Mesh::make_tetrahedron()
{
    begin_generator();
    // The base is equilateral with sides of 2, but the apex is only 0.816 above it, where a
    // regular tetrahedron would need 1.633.
    static const SolidVertex v[] = {
        {-1, -0.40824830f, -0.86602539f},
        {1, -0.40824830f, -0.86602539f},
        {0, -0.40824830f, 0.86602539f},
        {0, 0.40824830f, -0.14433756f},
    };
    static const SolidTriangle t[] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    write_solid(*this, v, t);
}

void Mesh::make_regular_tetrahedron()
{
    begin_generator();
    SolidVertex v[] = {
        {0, 153.21100f, -94.280899f},
        {81.649696f, 153.21100f, 47.140499f},
        {-81.649696f, 153.21100f, 47.140499f},
        {0, 286.54431f, -0.0f},
    };
    // Centre the corners' bounding box on the origin.
    SolidVertex lo = v[0], hi = v[0];
    for (const SolidVertex& p : v) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    // The origin becomes the middle of the box, not the centroid. y runs from 153.211 to 286.544,
    // so its centre is 219.878, and after the scale by 0.01 the solid reaches from about -0.667 to
    // 0.667.
    SolidVertex centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    for (SolidVertex& p : v)
        p = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    static const SolidTriangle t[] = {{0, 1, 2}, {1, 3, 2}, {0, 3, 1}, {2, 3, 0}};
    write_solid(*this, v, t);
    transform(Mat4::diagonal(0.01f, 0.01f, 0.01f, 1));
}

void Mesh::make_octahedron()
{
    begin_generator();
    // Corner 4 is the top and 5 the bottom, each at distance 1 from the origin; the first four
    // triangles fan around the top, the others around the bottom.
    static const SolidVertex v[] = {{-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}};
    static const SolidTriangle t[] = {{4, 1, 0}, {4, 2, 1}, {4, 3, 2}, {4, 0, 3},
                                      {5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {5, 3, 0}};
    write_solid(*this, v, t);
}

void Mesh::make_icosahedron()
{
    begin_generator();
    // b / a is the golden ratio, which makes the edges equal: corners 0 and 1 are 2a = 1 apart,
    // and so are corners 0 and 8.
    const float a = 0.5f, b = 0.80901700f;
    const SolidVertex v[] = {
        {0, a, -b}, {0, -a, -b}, {b, 0, -a}, {b, 0, a}, {0, a, b},   {0, -a, b},
        {-b, 0, a}, {-b, 0, -a}, {a, b, 0},  {-a, b, 0}, {-a, -b, 0}, {a, -b, 0},
    };
    static const SolidTriangle t[] = {
        {9, 8, 0},   {8, 2, 0},   {8, 3, 2},  {8, 4, 3},  {8, 9, 4},  {4, 9, 6},  {6, 9, 7},
        {9, 0, 7},   {11, 10, 1}, {2, 11, 1}, {2, 3, 11}, {3, 5, 11}, {5, 10, 11}, {5, 6, 10},
        {6, 7, 10},  {7, 1, 10},  {1, 7, 0},  {2, 1, 0},  {4, 5, 3},  {4, 6, 5},
    };
    write_solid(*this, v, t);
}

void Mesh::make_dodecahedron()
{
    begin_generator();
    // Vertices 0-11 in the icosahedron's pattern, 12-19 the cube corners
    // (index = x-bit + 2 y-bit + 4 z-bit).
    const float p = 0.35682210f, q = 0.93417239f, r = 0.57735032f;
    // All corners lie on the unit sphere, since p^2 + q^2 = 1 and 3 r^2 = 1.
    const SolidVertex v[] = {
        {0, p, -q},  {0, -p, -q}, {q, 0, -p},  {q, 0, p},    {0, p, q},    {0, -p, q},   {-q, 0, p},
        {-q, 0, -p}, {p, q, 0},   {-p, q, 0},  {-p, -q, 0},  {p, -q, 0},   {-r, -r, -r}, {r, -r, -r},
        {-r, r, -r}, {r, r, -r},  {-r, -r, r}, {r, -r, r},   {-r, r, r},   {r, r, r},
    };
    vcount = 20;
    for (uint32_t i = 0; i < 20; ++i)
        set_vertex(i, v[i].x, v[i].y, v[i].z);
    // Pentagons, counter-clockwise from outside.
    static const uint32_t pentagons[12][5] = {
        {0, 14, 9, 8, 15},  {1, 13, 11, 10, 12}, {0, 15, 2, 13, 1}, {3, 19, 4, 5, 17},
        {4, 19, 8, 9, 18},  {5, 16, 10, 11, 17}, {4, 18, 6, 16, 5}, {0, 1, 12, 7, 14},
        {2, 15, 8, 19, 3},  {6, 18, 9, 14, 7},   {6, 7, 12, 10, 16}, {2, 3, 17, 11, 13},
    };
    // The first triangle of every pentagon is written before the remaining pairs, so a face is not
    // contiguous in the index array: pentagon k owns triangles k, 12 + 2k and 13 + 2k, as in 3, 18
    // and 19 for k = 3.
    for (const uint32_t* f : pentagons)
        add_triangle(f[0], f[1], f[2]);
    for (const uint32_t* f : pentagons)
        add_quad(f[2], f[3], f[4], f[0]);
}

namespace {

// The corners of [-1, 1]^3, index = x-bit + 2 y-bit + 4 z-bit.
void write_cube_corners(Vec3* vertices, uint32_t& vcount, uint32_t max_vcount)
{
    for (int k = 0; k < 2; ++k) {
        float z = k ? 1.0f : -1.0f;
        const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const float* c : corner) {
            demo_assert(vcount < max_vcount);
            vertices[vcount++] = {c[0], c[1], z};
        }
    }
}

} // namespace

// Works on plain arrays and resets both counts itself, which is why make_cube does not call
// begin_generator. The result is 8 corners and 12 triangles, two in a row for each face.
void make_cube_arrays(Vec3* vertices, uint32_t* indices, uint32_t& vcount, uint32_t& tcount,
                      uint32_t max_vcount, uint32_t max_tcount)
{
    vcount = 0;
    tcount = 0;
    write_cube_corners(vertices, vcount, max_vcount);
    uint32_t i2 = 0;
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t s = 0; s < 2; ++s) {
            // Face s of axis j: d is the corner with only the bit of axis j set to s, and a and b
            // are the bits of the other two axes. For j = 0, s = 0 they are a = 2, b = 4, d = 0,
            // so run is 2, 0, 4, 4, 6, 2: the face x = -1, wound outward.
            uint32_t a = 1u << ((j + 1) % 3), b = 1u << ((j + 2) % 3), d = s << j;
            uint32_t run[6] = {d + a, d, d + b, d + b, d + a + b, d + a};
            for (int t = 0; t < 2; ++t) {
                demo_assert(i2 / 3 < max_tcount);
                for (int c = 0; c < 3; ++c) {
                    int n = 3 * t + c;
                    // The opposite face uses the same pattern, so it is read backwards to turn its
                    // winding outward too. For j = 0, s = 1 this gives 3, 7, 5 and 5, 1, 3.
                    indices[i2++] = s ? run[5 - n] : run[n];
                }
                ++tcount;
            }
        }
}

void Mesh::make_cube()
{
    dirty = true;
    check_arrays();
    make_cube_arrays(vertices, indices, vcount, tcount, max_vcount, max_tcount);
}

// Like the cube, but each face is a fan of four triangles around a vertex at its centre, for 14
// vertices and 24 triangles. The centre of face s of axis j has index 8 + 2j + s.
void Mesh::make_face_centred_cube()
{
    begin_generator();
    write_cube_corners(vertices, vcount, max_vcount);
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t s = 0; s < 2; ++s) {
            uint32_t a = 1u << ((j + 1) % 3), b = 1u << ((j + 2) % 3), d = s << j;
            demo_assert(vcount < max_vcount);
            uint32_t m = vcount;
            float centre[3] = {0, 0, 0};
            centre[j] = s ? 1.0f : -1.0f;
            vertices[m] = {centre[0], centre[1], centre[2]};
            // One edge of the face and then the centre, four times. Reading it backwards for s = 1
            // reverses each triangle as well as their order.
            uint32_t run[12] = {d + a, d, m, d, d + b, m, d + b, d + a + b, m, d + a + b, d + a, m};
            for (int t = 0; t < 4; ++t) {
                demo_assert(tcount < max_tcount);
                for (int c = 0; c < 3; ++c) {
                    int n = 3 * t + c;
                    indices[3 * tcount + c] = s ? run[11 - n] : run[n];
                }
                ++tcount;
            }
            ++vcount;
        }
}

// A tube of radius 1 along z from -1 to 1, stored as one column of rings + 1 vertices per segment.
// rings must be at least 1, or the height becomes 0 / 0. With 6 segments, 1 ring and both caps it
// has 12 vertices and 12 + 4 + 4 = 20 triangles. The caps share the rim vertices with the side, so
// computed normals blend across the rim unless unshare_vertices runs first.
void Mesh::make_cylinder(uint32_t segments, bool cap_a, bool cap_b, uint32_t rings)
{
    begin_generator();
    for (uint32_t i = 0; i < segments; ++i) {
        double half_turn = double(float(i) / float(segments)) * M_PI;
        float angle = float(half_turn * 2);
        float x = float(std::cos(double(angle))), y = float(std::sin(double(angle)));
        for (uint32_t j = 0; j <= rings; ++j) {
            demo_assert(vcount < max_vcount);
            vertices[vcount++] = {x, y, float(j) / float(rings) * 2 - 1};
            if (j < rings) {
                // e is ring j of this column and d the same ring of the next one, which may not be
                // written yet; only its index is needed. The modulo joins the last column to
                // column 0.
                uint32_t e = i * (rings + 1) + j;
                uint32_t d = ((i + 1) % segments) * (rings + 1) + j;
                demo_assert(tcount < max_tcount);
                set_triangle(tcount++, e + 1, e, d);
                demo_assert(tcount < max_tcount);
                set_triangle(tcount++, d, d + 1, e + 1);
            }
        }
        // Each cap is a fan from column 0, and the first triangle needs columns 0, 1 and 2. cap_a
        // closes z = -1 and cap_b closes z = 1, with opposite winding so that both face outward.
        if (i >= 2) {
            uint32_t c = i * (rings + 1);
            if (cap_a) {
                demo_assert(tcount < max_tcount);
                set_triangle(tcount++, c, c - rings - 1, 0);
            }
            if (cap_b) {
                demo_assert(tcount < max_tcount);
                set_triangle(tcount++, rings, c - 1, c + rings);
            }
        }
    }
}

// w and h count points, not cells: 3 by 3 gives 9 vertices and 8 triangles, and a size of 1 gives
// no triangles. The points lie 1 apart in the plane y = 0, and w = 4 puts x at -2, -1, 0 and 1.
void Mesh::make_grid(uint32_t w, uint32_t h)
{
    begin_generator();
    for (uint32_t i = 0; i < h; ++i)
        for (uint32_t j = 0; j < w; ++j) {
            demo_assert(vcount < max_vcount);
            vertices[vcount++] = {float(j) - 0.5f * float(w), 0, float(i) - 0.5f * float(h)};
            if (j + 1 < w && i + 1 < h) {
                uint32_t p = i * w + j, q = p + 1, r = p + w, s = r + 1;
                // Alternates the diagonal like a chessboard: odd cells are cut from q to r, even
                // ones from p to s. All triangles face +y.
                bool odd = (i ^ j) & 1;
                demo_assert(tcount < max_tcount);
                if (odd)
                    set_triangle(tcount++, p, r, q);
                else
                    set_triangle(tcount++, p, r, s);
                demo_assert(tcount < max_tcount);
                if (odd)
                    set_triangle(tcount++, q, r, s);
                else
                    set_triangle(tcount++, p, s, q);
            }
        }
}

// Whole-mesh operations.

// v / |v|, or zero for a zero-length (or non-finite) vector.
static Vec3 normalised_or_zero(Vec3 v)
{
    float len = length(v);
    // The negated comparison is also true for NaN, which len <= 0 would let through.
    if (!(len > 0) || !std::isfinite(len))
        return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}

// Each triangle adds its unit normal to its three corners, whatever its area, so a face cut into
// two triangles can count twice at a corner. Corner 1 of make_cube gets +x once, -y twice and -z
// twice, giving (1, -2, -2) / 3. A vertex in no triangle, or one whose normals cancel exactly,
// ends with zero.
void Mesh::compute_normals()
{
    dirty = true;
    check_arrays();
    for (uint32_t i = 0; i < vcount; ++i)
        normals[i] = {0, 0, 0};
    for (uint32_t t = 0; t < tcount; ++t) {
        uint32_t v0 = indices[3 * t], v1 = indices[3 * t + 1], v2 = indices[3 * t + 2];
        demo_assert(v0 < vcount);
        demo_assert(v1 < vcount);
        demo_assert(v2 < vcount);
        Vec3 n = normalised_or_zero(cross(vertices[v1] - vertices[v0], vertices[v2] - vertices[v0]));
        normals[v0] = normals[v0] + n;
        normals[v1] = normals[v1] + n;
        normals[v2] = normals[v2] + n;
    }
    for (uint32_t i = 0; i < vcount; ++i)
        normals[i] = normalised_or_zero(normals[i]);
}

// Moves positions only; existing normals go stale. A mirroring matrix also turns the winding
// inside out.
void Mesh::transform(const Mat4& m)
{
    dirty = true;
    check_arrays();
    for (uint32_t i = 0; i < vcount; ++i)
        vertices[i] = m.transform_point(vertices[i]);
}

// Copies positions and triangles but not normals, and shifts the indices by the old vertex count:
// after 8 existing vertices, index 3 becomes 11.
void Mesh::append(const Mesh& mesh, const Mat4& m)
{
    dirty = true;
    check_arrays();
    demo_assert(mesh.indices != NULL);
    demo_assert(mesh.vertices != NULL);
    demo_assert(mesh.normals != NULL);
    // Counts taken first, so a mesh can append a copy of itself.
    const uint32_t base = vcount, add_vcount = mesh.vcount, add_tcount = mesh.tcount;
    for (uint32_t i = 0; i < add_vcount; ++i) {
        demo_assert(vcount < max_vcount);
        vertices[vcount++] = m.transform_point(mesh.vertices[i]);
    }
    for (uint32_t t = 0; t < add_tcount; ++t) {
        demo_assert(tcount < max_tcount);
        for (int c = 0; c < 3; ++c)
            indices[3 * tcount + c] = mesh.indices[3 * t + c] + base;
        ++tcount;
    }
}

// Gives each triangle three vertices of its own, so compute_normals then yields flat faces. The
// cube grows from 8 to 36 vertices, so max_vcount must be at least 3 * tcount. Vertices in no
// triangle are dropped.
void Mesh::unshare_vertices()
{
    dirty = true;
    check_arrays();
    const uint32_t old_vcount = vcount;
    // The new vertices overwrite the array from index 0, while later triangles still need the old
    // positions.
    std::vector<Vec3> old(vertices, vertices + old_vcount);
    vcount = 0;
    for (uint32_t t = 0; t < tcount; ++t)
        for (int c = 0; c < 3; ++c) {
            uint32_t corner = indices[3 * t + c];
            demo_assert(corner < old_vcount);
            demo_assert(vcount < max_vcount);
            vertices[vcount] = old[corner];
            indices[3 * t + c] = vcount++;
        }
}

// Operations the show does not use.

void Mesh::flip_winding()
{
    dirty = true;
    check_arrays();
    for (uint32_t t = 0; t < tcount; ++t) {
        uint32_t a = indices[3 * t];
        indices[3 * t] = indices[3 * t + 2];
        indices[3 * t + 2] = a;
    }
}

// The shift depends on the index, not the position, so separate vertices at one place move apart.
void Mesh::perturb()
{
    dirty = true;
    check_arrays();
    for (uint32_t i = 0; i < vcount; ++i)
        vertices[i].y += 0.05f * std::cos(float(i));
}

// Weights the corners by u, v and 1 - u - v. A pair in the far half of the unit square is folded
// back: (0.8, 0.6) becomes (0.2, 0.4) with w = 0.4. Both inputs must lie in [0, 1].
Vec3 Mesh::point_on_triangle(uint32_t triangle, float u, float v) const
{
    check_arrays();
    demo_assert(triangle < tcount);
    if (u + v > 1) {
        u = 1 - u;
        v = 1 - v;
    }
    demo_assert(u >= 0.0f);
    demo_assert(u <= 1.0f);
    demo_assert(v >= 0.0f);
    demo_assert(v <= 1.0f);
    float w = 1 - u - v;
    demo_assert(w >= 0.0f);
    demo_assert(w <= 1.0f);
    demo_assert(fabsf((u + v + w) - 1.0f) < 0.0001f);
    uint32_t v0 = indices[3 * triangle], v1 = indices[3 * triangle + 1], v2 = indices[3 * triangle + 2];
    demo_assert(v0 < vcount);
    demo_assert(v1 < vcount);
    demo_assert(v2 < vcount);
    return u * vertices[v0] + v * vertices[v1] + w * vertices[v2];
}

// areas needs room for tcount floats; a degenerate triangle gets 0.
void Mesh::triangle_areas(float* areas) const
{
    check_arrays();
    demo_assert(areas != NULL);
    for (uint32_t t = 0; t < tcount; ++t) {
        uint32_t v0 = indices[3 * t], v1 = indices[3 * t + 1], v2 = indices[3 * t + 2];
        demo_assert(v0 < vcount);
        demo_assert(v1 < vcount);
        demo_assert(v2 < vcount);
        areas[t] = 0.5f * length(cross(vertices[v1] - vertices[v0], vertices[v2] - vertices[v0]));
    }
}

// The unit normal of one triangle, taken from the positions, so it does not depend on
// compute_normals; zero for a degenerate triangle.
Vec3 Mesh::check_triangle(uint32_t index) const
{
    check_arrays();
    demo_assert(index < tcount);
    uint32_t v0 = indices[3 * index], v1 = indices[3 * index + 1], v2 = indices[3 * index + 2];
    demo_assert(v0 < vcount);
    demo_assert(v1 < vcount);
    demo_assert(v2 < vcount);
    return normalised_or_zero(cross(vertices[v1] - vertices[v0], vertices[v2] - vertices[v0]));
}

Vec3 Mesh::vertex(uint32_t index) const
{
    demo_assert(index < vcount);
    return vertices[index];
}

Vec3 Mesh::normal(uint32_t index) const
{
    demo_assert(index < vcount);
    return normals[index];
}

// Moves the triangle out on three new corners and walls the gap, adding 6 vertices and 12
// triangles. The index then names the moved triangle, and the old place is left open. A null
// direction means the triangle's own normal; a given one is not normalised, so its length scales
// the distance.
void Mesh::extrude_triangle(uint32_t index, const Vec3* direction, float distance)
{
    dirty = true;
    check_arrays();
    demo_assert(index < tcount);
    Vec3 dir = direction ? *direction : check_triangle(index);
    Vec3 offset = dir * distance;
    uint32_t* tri = indices + 3 * size_t(index);
    uint32_t old_corner[3], new_corner[3];
    for (int c = 0; c < 3; ++c) {
        // Saved first, because the triangle's entries are overwritten before the sides are built
        // from the old corners.
        old_corner[c] = tri[c];
        demo_assert(old_corner[c] < vcount);
    }
    for (int c = 0; c < 3; ++c) {
        demo_assert(vcount < max_vcount);
        new_corner[c] = vcount;
        vertices[vcount++] = vertices[old_corner[c]] + offset;
    }
    for (int c = 0; c < 3; ++c)
        tri[c] = new_corner[c];
    // Each side: the old edge a-b, the moved edge a'-b', a fan around their mean.
    for (int k = 0; k < 3; ++k) {
        uint32_t a = old_corner[k], b = old_corner[(k + 1) % 3];
        uint32_t a1 = new_corner[k], b1 = new_corner[(k + 1) % 3];
        demo_assert(vcount < max_vcount);
        uint32_t m = vcount;
        vertices[vcount++] = (vertices[a] + vertices[b] + vertices[a1] + vertices[b1]) * 0.25f;
        add_triangle(a, b, m);
        add_triangle(b, b1, m);
        add_triangle(b1, a1, m);
        add_triangle(a1, a, m);
    }
}
