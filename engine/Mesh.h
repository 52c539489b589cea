// Fixed-capacity indexed triangle mesh with lazy GPU upload.
#pragma once
#include "Mat.h"
#include "gl.h"
#include <cstdint>
#include <map>
#include <utility>

struct MeshTri {
    uint32_t v[3];
    MeshTri* adj_tris[3]; // neighbour across edge k (corner k to k+1), or null
    int edge_verts[3];    // new vertex on edge k (subdivision)
};

struct EdgeRef {
    MeshTri* tri;
    int edge_num;
};

class Mesh {
public:
    Vec3* vertices;
    Vec3* normals;
    uint32_t* indices;
    uint32_t vcount;
    uint32_t tcount;
    GLuint vbo;
    GLuint ibo;
    bool dirty;
    uint32_t max_vcount;
    uint32_t max_tcount;
    MeshTri* tris;
    MeshTri** vertex_tris;
    std::map<std::pair<uint32_t, uint32_t>, EdgeRef> edges;
    bool has_adjacency;

    Mesh(uint32_t max_vcount, uint32_t max_tcount);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void release();
    // Creates the buffers on first use, uploads when dirty; leaves both bound.
    void bind();
    // Binds, points attribute 0 (and 2 when with_normals) at the buffer and
    // draws every triangle; an empty mesh draws nothing.
    void draw(bool with_normals);

    void set_vertex(uint32_t i, float x, float y, float z);
    void set_triangle(uint32_t i, uint32_t a, uint32_t b, uint32_t c);
    void add_triangle(uint32_t a, uint32_t b, uint32_t c);
    void add_quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

    void make_tetrahedron();
    void make_regular_tetrahedron();
    void make_octahedron();
    void make_icosahedron();
    void make_dodecahedron();
    void make_cube();
    void make_face_centred_cube();
    void make_cylinder(uint32_t segments, bool cap_a, bool cap_b, uint32_t rings);
    void make_grid(uint32_t w, uint32_t h);

    void compute_normals();
    void transform(const Mat4& m);
    void append(const Mesh& mesh, const Mat4& m);
    void unshare_vertices();

    void flip_winding();
    void perturb();
    Vec3 point_on_triangle(uint32_t triangle, float u, float v) const;
    void triangle_areas(float* areas) const;
    Vec3 check_triangle(uint32_t index) const; // unit face normal
    Vec3 vertex(uint32_t index) const;
    Vec3 normal(uint32_t index) const;
    void extrude_triangle(uint32_t index, const Vec3* direction, float distance);

    // Adjacency and one step of Loop subdivision.
    void build_adjacency(Vec3* new_positions, int* edge_counter);
    void subdivide_loop();

private:
    void check_arrays() const;
    void begin_generator();
};

void make_cube_arrays(Vec3* vertices, uint32_t* indices, uint32_t& vcount, uint32_t& tcount,
                      uint32_t max_vcount, uint32_t max_tcount);
