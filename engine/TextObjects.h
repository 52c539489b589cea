// Text objects: a text model whose named sub-objects are drawn one at a
// time by key, from one vertex and one element buffer.
#pragma once
#include "Model.h"
#include "Shader.h"
#include "gl.h"
#include <cstdint>

// The label colours: warm headings, a pink accent, a bright white, else white.
Vec3 text_label_colour(bool heading, bool accent, bool bright);

// Scenes derive from this beside Scene, so the members read as their own.
struct TextObjects {
    Model text_mesh;
    int num_text_indices = 0;  // 3 x the number of text_mesh triangles
    int num_text_vertices = 0;
    float* text_vertices = nullptr;    // 3 floats a vertex, owned
    uint32_t* text_indices = nullptr;  // the triangles' corners in file order, owned
    GLuint text_vbo = 0;
    GLuint text_ibo = 0;

    TextObjects() = default;
    ~TextObjects();
    TextObjects(const TextObjects&) = delete;
    TextObjects& operator=(const TextObjects&) = delete;

    // Reads the model (asserting it loaded and holds more than five
    // sub-objects) and copies its corners and positions. No GL.
    void load_text_mesh(const char* path);
    // Makes and fills both buffers, leaving none bound.
    void upload_text_mesh();
    // Deletes both buffers and the two copies.
    void release_text_mesh();

    // The first sub-object whose name begins with key; asserts "false" when none does.
    const ModelObject& text_object(const char* key) const;
    // Draws that sub-object's triangles from the bound element buffer; the
    // caller has the program in use and the buffers bound, attribute 0 set.
    void draw_text_triangles(const char* key) const;
    // The same in the label colour of the flags, set as "colour" on shader.
    void draw_text_label(const Shader& shader, const char* key, bool heading, bool accent, bool bright) const;
};
