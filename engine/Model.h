// Triangle models read from Wavefront OBJ (with MTL material libraries) and
// OFF files. Material libraries are cached process-wide by path.
#pragma once
#include "Mat.h"
#include "gl.h"
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct Material {
    GLuint* diffuse_texture = nullptr;  // entry of the library's "map_Kd" texture, or null
    GLuint* specular_texture = nullptr; // entry of the "map_Ks" texture, or null
    Vec3 diffuse = {1, 1, 1};           // Kd, clamped to [0, 1]
    Vec3 specular = {0, 0, 0};          // Ks over its largest component
    float specular_intensity = 0;       // largest component of Ks
    unsigned creation_order = 0;        // materials are numbered as they are created
};

struct MaterialLibrary {
    std::map<std::string, Material*> materials;
    std::map<std::string, GLuint*> textures; // one entry per image path

    MaterialLibrary() = default;
    ~MaterialLibrary();
    MaterialLibrary(const MaterialLibrary&) = delete;
    MaterialLibrary& operator=(const MaterialLibrary&) = delete;

    // 0, or -1 when the file cannot be opened (only regular files of at most
    // max_input_file_bytes are), is not ".mtl", is malformed or outgrows memory.
    // Non-finite colour components read as 0.
    int load(const char* path);
    int parse_mtl(FILE* file);
    // Ka is accepted and not stored; replaces a material of the same name.
    void add_material(const std::string& name, Vec3 ka, Vec3 kd, Vec3 ks, GLuint* diffuse_texture,
                      GLuint* specular_texture);

    // Deletes every library of the map (with its materials and texture
    // entries) and empties it.
    static void clear(std::map<std::string, MaterialLibrary*>& libraries);
};

// Keyed by the path exactly as written after "mtllib"; freed at exit.
extern std::map<std::string, MaterialLibrary*> material_libraries;
void free_material_libraries();

// Loads material textures; load_texture unless replaced (tests count loads).
extern GLuint (*model_texture_loader)(const char* path, bool mipmaps);

// A heap-held texture name filled from the image at path, without mipmaps
// (0 when the image cannot be loaded).
GLuint* new_texture_ref(const char* path);

struct ModelTriangle {
    uint32_t v[3];
    Vec2 uv[3];
    Material* material;
};

struct ModelObject {
    std::string name;
    int first;
    int count;
};

struct Model {
    std::vector<ModelTriangle> triangles;
    std::vector<Vec3> vertices;
    std::vector<ModelObject> subobjects;

    // By the extension ("obj" or "off"); 0 on success, -1 on any failure
    // (a file that is not regular or is over max_input_file_bytes, a reader's
    // failure, memory running out), named on stderr and in the log. What was
    // read before a failure is kept.
    int load(const char* file_name);
    int parse_obj(FILE* file);
    int parse_off(FILE* file);

    // Component-wise box of the vertices; (1e9, ..) and (-1e9, ..) when empty.
    void bounds(Vec3& min, Vec3& max) const;
    // Moves the centre of the vertices' box to the origin.
    void centre();
};
