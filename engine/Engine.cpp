// Mesh adjacency and Loop subdivision.
#include "Log.h"
#include "Mesh.h"
#include <algorithm>
#include <cstddef>

void Mesh::build_adjacency(Vec3* new_positions, int* edge_counter)
{
    delete[] tris;
    delete[] vertex_tris;
    tris = new MeshTri[tcount];
    vertex_tris = new MeshTri*[vcount];
    std::fill(vertex_tris, vertex_tris + vcount, nullptr);
    for (uint32_t t = 0; t < tcount; ++t) {
        MeshTri& tri = tris[t];
        for (int k = 0; k < 3; ++k) {
            tri.v[k] = indices[3 * t + k];
            demo_assert(tri.v[k] < vcount);
            tri.adj_tris[k] = NULL;
            tri.edge_verts[k] = -1;
            vertex_tris[tri.v[k]] = &tri;
        }
    }

    edges.clear();
    for (uint32_t t = 0; t < tcount; ++t) {
        MeshTri& tri = tris[t];
        for (int k = 0; k < 3; ++k) {
            uint32_t a = tri.v[k], b = tri.v[(k + 1) % 3];
            std::pair<uint32_t, uint32_t> key(std::min(a, b), std::max(a, b));
            auto found = edges.find(key);
            if (found == edges.end()) {
                edges[key] = EdgeRef{&tri, k};
                continue;
            }
            // The twin stays in the map until the end, so a third triangle
            // on the same edge finds it already linked.
            const EdgeRef* it = &found->second;
            demo_assert(tri.adj_tris[k] == NULL);
            demo_assert(it->tri->adj_tris[it->edge_num] == NULL);
            MeshTri& twin = *it->tri;
            int m = it->edge_num;
            // The twin runs the edge the other way (consistent orientation).
            demo_assert(twin.v[m] == b);
            tri.adj_tris[k] = &twin;
            twin.adj_tris[m] = &tri;
            if (edge_counter) {
                uint32_t new_vertex = vcount + uint32_t(*edge_counter);
                tri.edge_verts[k] = int(new_vertex);
                twin.edge_verts[m] = int(new_vertex);
                ++*edge_counter;
                if (new_positions) {
                    demo_assert(new_vertex < max_vcount);
                    uint32_t c = tri.v[(k + 2) % 3];
                    uint32_t d = 0;
                    if (twin.v[0] == a)
                        d = twin.v[1];
                    else if (twin.v[1] == a)
                        d = twin.v[2];
                    else if (twin.v[2] == a)
                        d = twin.v[0];
                    else
                        demo_assert(0);
                    new_positions[new_vertex] =
                        (vertices[a] + vertices[b]) * 0.375f + (vertices[c] + vertices[d]) * 0.125f;
                }
            }
        }
    }
    // What is left are the boundary edges.
    for (auto it = edges.begin(); it != edges.end();) {
        if (it->second.tri->adj_tris[it->second.edge_num])
            it = edges.erase(it);
        else
            ++it;
    }
    has_adjacency = true;
}

// Position of old vertex i by the Loop rule over its ring of neighbours.
static Vec3 smoothed_vertex(const Vec3* p, uint32_t i, MeshTri* first_tri)
{
    auto corner_of = [i](const MeshTri* t) {
        int k = 0;
        while (k < 3 && t->v[k] != i)
            ++k;
        demo_assert(k < 3);
        return k;
    };
    Vec3 sum = {0, 0, 0};
    int j = 0;
    // One way: the corner before i, across the edge that ends at i.
    MeshTri* tri = first_tri;
    do {
        int k = corner_of(tri);
        int before = (k + 2) % 3;
        sum = sum + p[tri->v[before]];
        ++j;
        tri = tri->adj_tris[before];
    } while (tri != NULL && tri != first_tri);
    if (tri == NULL) {
        // A boundary: the other way from the start, the corner after i,
        // across the edge that starts at i, up to the boundary again.
        tri = first_tri;
        for (;;) {
            int k = corner_of(tri);
            sum = sum + p[tri->v[(k + 1) % 3]];
            ++j;
            tri = tri->adj_tris[k];
            if (tri == NULL)
                break;
            demo_assert(tri != first_tri);
        }
    }
    float beta = j == 3 ? 3.0f / 16.0f : 3.0f / (8.0f * float(j));
    return p[i] * (1 - float(j) * beta) + sum * beta;
}

void Mesh::subdivide_loop()
{
    dirty = true;
    check_arrays();
    const uint32_t n = vcount, old_tcount = tcount;
    demo_assert(tcount <= max_tcount / 4);
    // The new positions keep the full capacity, like the array they replace.
    Vec3* new_positions = new Vec3[max_vcount];
    int counter = 0;
    build_adjacency(new_positions, &counter);

    for (auto& edge : edges) {
        uint32_t new_vertex = n + uint32_t(counter);
        demo_assert(new_vertex < max_vcount);
        new_positions[new_vertex] = (vertices[edge.first.first] + vertices[edge.first.second]) * 0.5f;
        edge.second.tri->edge_verts[edge.second.edge_num] = int(new_vertex);
        ++counter;
    }

    for (uint32_t i = 0; i < n; ++i)
        new_positions[i] = vertex_tris[i] ? smoothed_vertex(vertices, i, vertex_tris[i]) : vertices[i];

    for (uint32_t t = 0; t < old_tcount; ++t) {
        const MeshTri& tri = tris[t];
        uint32_t a = tri.v[0], b = tri.v[1], c = tri.v[2];
        uint32_t d = uint32_t(tri.edge_verts[0]), e = uint32_t(tri.edge_verts[1]), f = uint32_t(tri.edge_verts[2]);
        const uint32_t quarters[4][3] = {{d, e, f}, {a, d, f}, {b, e, d}, {c, f, e}};
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < 3; ++k)
                indices[12 * size_t(t) + 3 * q + k] = quarters[q][k];
    }

    vcount = n + uint32_t(counter);
    tcount = 4 * old_tcount;
    delete[] vertices;
    vertices = new_positions;
}
