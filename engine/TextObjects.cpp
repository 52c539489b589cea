/*
 * Loads a model into plain vertex and index arrays, uploads them to two buffers and draws single
 * named sub-objects as index ranges. The order is load_text_mesh, upload_text_mesh, draws, then
 * release_text_mesh. Drawing still looks names up in text_mesh, so the model must outlive the
 * upload.
 */
#include "TextObjects.h"
#include "GlState.h"
#include "Log.h"
#include <cstring>

// The flags rank heading, accent, bright: with heading and bright both set the result is the
// heading colour.
Vec3 text_label_colour(bool heading, bool accent, bool bright)
{
    if (heading)
        return {1, 0.9f, 0.7f};
    if (accent)
        return {1, 0.65f, 0.85f};
    if (bright)
        return {2, 2, 2};
    return {1, 1, 1};
}

// Frees only the CPU copies; the GL buffers need release_text_mesh while a context is current.
TextObjects::~TextObjects()
{
    delete[] text_vertices;
    delete[] text_indices;
}

void TextObjects::load_text_mesh(const char* path)
{
    int err = text_mesh.load(path);
    demo_assert(err==0);
    // Reported before the assertion so that the log names the file and its count.
    if (text_mesh.subobjects.size() <= 5)
        report_error("Could not use model '%s': it has %zu objects (\"o\" lines), fewer than the 6 the text needs.\n",
                     path, text_mesh.subobjects.size());
    demo_assert(text_mesh.subobjects.size() > 5);

    num_text_indices = 3 * (int)text_mesh.triangles.size();
    num_text_vertices = (int)text_mesh.vertices.size();
    // Deleting the old arrays first lets a second load replace the mesh without a leak.
    delete[] text_vertices;
    delete[] text_indices;
    text_vertices = new float[3 * (size_t)num_text_vertices];
    text_indices = new uint32_t[(size_t)num_text_indices];
    for (size_t t = 0; t < text_mesh.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            text_indices[3 * t + k] = text_mesh.triangles[t].v[k];
    for (int i = 0; i < num_text_vertices; ++i) {
        const Vec3& p = text_mesh.vertices[i];
        text_vertices[3 * i] = p.x;
        text_vertices[3 * i + 1] = p.y;
        text_vertices[3 * i + 2] = p.z;
    }
}

void TextObjects::upload_text_mesh()
{
    // Sizes in bytes: 12 for a vertex of three floats, 4 for an index.
    create_static_buffers(text_vbo, text_ibo, text_vertices, (size_t)num_text_vertices * 12, text_indices,
                          (size_t)num_text_indices * 4);
}

void TextObjects::release_text_mesh()
{
    if (text_vbo)
        glDeleteBuffers(1, &text_vbo);
    if (text_ibo)
        glDeleteBuffers(1, &text_ibo);
    // Zeroed names and null pointers make a second release, or the destructor afterwards,
    // harmless.
    text_vbo = text_ibo = 0;
    delete[] text_vertices;
    delete[] text_indices;
    text_vertices = nullptr;
    text_indices = nullptr;
}

const ModelObject& TextObjects::text_object(const char* key) const
{
    // Only the first strlen(key) characters count, so "end" also matches "ending"; where names
    // share a beginning, file order decides.
    for (const ModelObject& object : text_mesh.subobjects)
        if (object.name.compare(0, std::strlen(key), key) == 0)
            return object;
    assertion_failed("false", DEMO_FILE_NAME, __LINE__);
}

void TextObjects::draw_text_triangles(const char* key) const
{
    const ModelObject& object = text_object(key);
    // first and count are in triangles, and the offset is in bytes: three indices of 4 bytes make
    // 12, so first = 10 starts at byte 120.
    glDrawElements(GL_TRIANGLES, 3 * object.count, GL_UNSIGNED_INT, (const void*)(12 * (size_t)object.first));
}

void TextObjects::draw_text_label(const Shader& shader, const char* key, bool heading, bool accent, bool bright) const
{
    const Vec3 c = text_label_colour(heading, accent, bright);
    shader.set_float3("colour", c.x, c.y, c.z);
    draw_text_triangles(key);
}
