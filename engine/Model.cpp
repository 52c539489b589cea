/*
 * Reads OBJ, OFF and MTL text into triangle lists and material tables. Model::load picks the
 * parser by extension. On mtllib, parse_obj fetches a MaterialLibrary from the cache or loads it
 * there, and usemtl then puts plain Material pointers into the triangles, so the cached libraries
 * have to outlive the use of those pointers. A reader that fails returns reject(), which leaves
 * the reason in one shared string for the enclosing load to report. That string, the cache and the
 * material counter have no locking, so two loads must not run at once.
 */
#include "Model.h"
#include "InputFile.h"
#include "Log.h"
#include "TextFormat.h"
#include "Texture.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

std::map<std::string, MaterialLibrary*> material_libraries;

GLuint (*model_texture_loader)(const char* path, bool mipmaps) = load_texture;

// Registered after material_libraries is constructed, so it runs before the
// map's destructor.
static bool construct_material_libraries()
{
    std::atexit(free_material_libraries);
    return true;
}
// Evaluated for its side effect. Dynamic initialisers in one source file run in order of
// definition, so this has to stay below material_libraries.
[[maybe_unused]] static bool material_libraries_constructed = construct_material_libraries();

// Shared by all libraries, so creation_order gives one order even for a model that draws on
// several of them.
static unsigned materials_created = 0;

namespace {

// Why the last reader failed, for the message of Model::load.
std::string failure;

// Declared apart from the definition to carry the attribute, which makes the compiler check the
// arguments against the format.
int reject(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns -1 so that a reader can fail with a plain "return reject(...)".
int reject(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The new text is complete before failure is overwritten; parse_obj depends on that when it
    // passes failure.c_str() as an argument.
    failure = format_text_v(format, args);
    va_end(args);
    return -1;
}

// Holds 1023 characters and the terminating zero.
constexpr int line_buffer_size = 1024;

// One line without its line end (cut at the first CR or LF). Returns 1 for a
// line, 0 at the end of the file, -1 for a line longer than the buffer holds.
int read_line(FILE* file, char (&line)[line_buffer_size])
{
    int n = 0;
    int c;
    bool cut = false;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        // Reading goes on to the LF after a CR, so a CRLF pair ends one line, not two. The dropped
        // characters do not count towards the limit.
        if (c == '\r')
            cut = true;
        if (cut)
            continue;
        // Tested before storing, which keeps the last byte for the terminator: the 1024th
        // character is refused.
        if (n == line_buffer_size - 1)
            return -1;
        line[n++] = (char)c;
    }
    // A last line without an LF is still delivered, while a file that ends in an LF gives no extra
    // empty line.
    if (c == EOF && n == 0 && !cut)
        return 0;
    line[n] = 0;
    return 1;
}

bool starts_with(const char* line, const char* keyword)
{
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

// The rest of the line after the keyword and the white space that follows it.
const char* after_keyword(const char* line, const char* keyword)
{
    // The line must already be known to begin with the keyword; otherwise the pointer could start
    // beyond its end.
    const char* p = line + std::strlen(keyword);
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// A reader's result; -1 when memory runs out, with the byte it had reached.
template <typename Parse>
int parse_with_memory(FILE* file, Parse parse)
{
    // Turning bad_alloc into a return value lets both load functions go on to their fclose.
    try {
        return parse();
    } catch (const std::bad_alloc&) {
        return reject("out of memory at byte %ld", std::ftell(file));
    }
}

// The lower-cased text after the last '.'; false when there is no '.'.
bool lower_extension(const char* path, std::string& extension)
{
    // Searches the whole path: "models/Ship.OBJ" gives "obj", while "set.v2/ship" gives "v2/ship",
    // which matches no known format.
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    extension.clear();
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (const char* p = dot + 1; *p; ++p)
        extension += (char)std::tolower((unsigned char)*p);
    return true;
}

// An OBJ index (1-based, or negative from the end) into n items read so far.
bool resolve_index(int k, size_t n, uint32_t& index)
{
    // With n = 5, k = 1 gives 0 and k = 5 gives 4, while 0 and 6 are refused.
    if (k > 0 && (size_t)k <= n) {
        index = (uint32_t)(k - 1);
        return true;
    }
    // With n = 5, k = -1 gives 4 and k = -5 gives 0. Widening before the negation keeps the
    // smallest int from overflowing.
    if (k < 0 && (size_t)(-(long long)k) <= n) {
        index = (uint32_t)(n - (size_t)(-(long long)k));
        return true;
    }
    return false;
}

// A NaN fails both comparisons and would come back unchanged; read_colour has already replaced
// those for colours from a file.
float clamp_unit(float x)
{
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

// "Ka", "Kd" or "Ks" with up to three components; missing numbers leave the
// old ones, and a number that is not finite (nan, inf) reads as 0.
void read_colour(const char* line, const char* format, Vec3& colour)
{
    std::sscanf(line, format, &colour.x, &colour.y, &colour.z);
    for (float* c : {&colour.x, &colour.y, &colour.z})
        if (!std::isfinite(*c))
            *c = 0;
}

} // namespace

GLuint* new_texture_ref(const char* path)
{
    return new GLuint(model_texture_loader(path, false));
}

// Materials merely borrow their texture pointers, so several may share an entry and each entry is
// still deleted once, through textures. No GL call is made, so no context is needed at exit.
MaterialLibrary::~MaterialLibrary()
{
    for (auto& entry : materials)
        delete entry.second;
    for (auto& entry : textures)
        delete entry.second;
}

// Material pointers held by models loaded earlier dangle after this.
void MaterialLibrary::clear(std::map<std::string, MaterialLibrary*>& libraries)
{
    for (auto& entry : libraries)
        delete entry.second;
    libraries.clear();
}

// May also be called before exit: the map is left empty, so the later run finds nothing to delete.
void free_material_libraries()
{
    MaterialLibrary::clear(material_libraries);
}

void MaterialLibrary::add_material(const std::string& name, Vec3 /*ka*/, Vec3 kd, Vec3 ks,
                                   GLuint* diffuse_texture, GLuint* specular_texture)
{
    Material* m = new Material;
    m->diffuse_texture = diffuse_texture;
    m->specular_texture = specular_texture;
    m->diffuse = {clamp_unit(kd.x), clamp_unit(kd.y), clamp_unit(kd.z)};
    // Splits Ks into a colour and a strength: (0.2, 0.4, 0.8) becomes specular (0.25, 0.5, 1) with
    // intensity 0.8. The intensity is not clamped and can exceed 1.
    float largest = std::max(ks.x, std::max(ks.y, ks.z));
    // Keeps a black Ks from dividing by zero.
    if (largest < 1e-6f)
        m->specular = {0, 0, 0};
    else
        m->specular = {ks.x / largest, ks.y / largest, ks.z / largest};
    m->specular_intensity = largest;
    m->creation_order = materials_created++;

    // A new name yields a null slot, for which delete does nothing. For a repeated name the old
    // material dies here, which is harmless during parse_mtl because parse_obj takes pointers only
    // after the load is over.
    Material*& slot = materials[name];
    delete slot;
    slot = m;
}

int MaterialLibrary::load(const char* path)
{
    std::string reason;
    FILE* file = open_input_file(path, "r", reason);
    if (!file)
        return reject("%s", reason.c_str());
    std::string extension;
    int result;
    // Checked after opening, so a file that cannot be opened is reported as that, whatever its
    // extension.
    if (!lower_extension(path, extension) || extension != "mtl")
        result = reject("the extension is not mtl");
    else
        result = parse_with_memory(file, [&] { return parse_mtl(file); });
    std::fclose(file);
    return result;
}

// Values collect in locals, and a material is stored once the next newmtl or the end of the file
// shows that it is complete.
int MaterialLibrary::parse_mtl(FILE* file)
{
    const Vec3 default_ka = {0, 0, 0}, default_kd = {1, 1, 1}, default_ks = {0, 0, 0};
    std::string name;
    Vec3 ka = default_ka, kd = default_kd, ks = default_ks;
    GLuint* diffuse_texture = nullptr;
    GLuint* specular_texture = nullptr;
    int materials_seen = 0;

    char line[line_buffer_size];
    int status;
    for (int number = 1; (status = read_line(file, line)) != 0; ++number) {
        if (status < 0)
            return reject("line %d is longer than %d characters", number, line_buffer_size - 1);
        switch (line[0]) {
        case 0:
            break;
        case 'n':
            if (!starts_with(line, "newmtl"))
                return reject("line %d: unknown keyword", number);
            // The first newmtl has no predecessor to store. Later ones store it and restore the
            // defaults, so that a colour or map does not carry over to the next material.
            if (materials_seen > 0) {
                add_material(name, ka, kd, ks, diffuse_texture, specular_texture);
                ka = default_ka;
                kd = default_kd;
                ks = default_ks;
                diffuse_texture = specular_texture = nullptr;
            }
            name = after_keyword(line, "newmtl");
            ++materials_seen;
            break;
        case 'K':
            // The first newmtl does not reset the values, so without this test an earlier colour
            // would end up in that material.
            if (materials_seen == 0)
                return reject("line %d comes before any newmtl", number);
            if (line[1] == 'a')
                read_colour(line, "Ka %f %f %f", ka);
            else if (line[1] == 'd')
                read_colour(line, "Kd %f %f %f", kd);
            else if (line[1] == 's')
                read_colour(line, "Ks %f %f %f", ks);
            break;
        case 'm':
            if (starts_with(line, "map_Kd") || starts_with(line, "map_Ks")) {
                bool diffuse_map = line[5] == 'd';
                const char* path = after_keyword(line, diffuse_map ? "map_Kd" : "map_Ks");
                // Materials of this library that name the same image share one entry, so it is
                // loaded once.
                GLuint*& entry = textures[path];
                if (!entry)
                    entry = new_texture_ref(path);
                (diffuse_map ? diffuse_texture : specular_texture) = entry;
            }
            break;
        // Other keywords, such as Ns, d and illum, are skipped without an error.
        default:
            break;
        }
    }
    // The last material has no newmtl after it to store it.
    if (materials_seen > 0)
        add_material(name, ka, kd, ks, diffuse_texture, specular_texture);
    return 0;
}

int Model::load(const char* file_name)
{
    demo_assert(file_name != NULL);
    std::string reason;
    FILE* file = open_input_file(file_name, "r", reason);
    // Stays -1 when the file does not open or has the wrong extension; a parser's result replaces
    // it otherwise.
    int result = -1;
    if (!file) {
        reject("%s", reason.c_str());
    } else {
        std::string extension;
        if (!lower_extension(file_name, extension) || (extension != "obj" && extension != "off"))
            reject("the extension is not obj or off");
        else
            result = parse_with_memory(file, [&] { return extension == "obj" ? parse_obj(file) : parse_off(file); });
        std::fclose(file);
    }
    if (result != 0)
        report_error("Could not load model '%s': %s.\n", file_name, failure.c_str());
    return result;
}

// A single pass in which library and material are the current state, applied to the faces that
// follow. Indices are checked as each face is read, so a face cannot name a vertex that comes
// later.
int Model::parse_obj(FILE* file)
{
    std::string object_name;
    int object_first = 0;
    MaterialLibrary* library = nullptr;
    std::string library_path;
    Material* material = nullptr;
    std::vector<Vec2> coords;
    bool coords_seen = false, normals_seen = false;

    char line[line_buffer_size];
    int status;
    for (int number = 1; (status = read_line(file, line)) != 0; ++number) {
        if (status < 0)
            return reject("line %d is longer than %d characters", number, line_buffer_size - 1);
        switch (line[0]) {
        case 'v':
            if (line[1] == ' ') {
                Vec3 p;
                float w;
                // A fourth number, w, is accepted and dropped, so the result may be 3 or 4.
                if (std::sscanf(line, "v %f %f %f %f", &p.x, &p.y, &p.z, &w) < 3)
                    return reject("line %d: a vertex needs three numbers", number);
                vertices.push_back(p);
            } else if (line[1] == 't') {
                Vec2 t;
                float w;
                if (std::sscanf(line, "vt %f %f %f", &t.x, &t.y, &w) < 2)
                    return reject("line %d: a texture coordinate needs two numbers", number);
                coords.push_back(t);
                coords_seen = true;
            } else if (line[1] == 'n') {
                // The normals themselves are not kept; the flag just enables the face forms that
                // mention them.
                normals_seen = true;
            }
            break;
        case 'f': {
            int vi[3], ti[3], ni[3];
            bool with_coords = false;
            // Forms are tried from the fullest down, and each must convert all its numbers. "f 1/2
            // 3/4 5/6" stops after two in the first form, for want of a second slash, and then
            // gives six in the next.
            if (normals_seen && coords_seen &&
                std::sscanf(line, "f %d / %d / %d %d / %d / %d %d / %d / %d", &vi[0], &ti[0], &ni[0], &vi[1],
                            &ti[1], &ni[1], &vi[2], &ti[2], &ni[2]) == 9)
                with_coords = true;
            else if (coords_seen && std::sscanf(line, "f %d / %d %d / %d %d / %d", &vi[0], &ti[0], &vi[1], &ti[1],
                                                &vi[2], &ti[2]) == 6)
                with_coords = true;
            else if (normals_seen && std::sscanf(line, "f %d // %d %d // %d %d // %d", &vi[0], &ni[0], &vi[1],
                                                 &ni[1], &vi[2], &ni[2]) == 6)
                with_coords = false;
            else if (std::sscanf(line, "f %d %d %d", &vi[0], &vi[1], &vi[2]) == 3)
                with_coords = false;
            else
                return reject("line %d: a face needs three corners", number);

            // Zeroed, so uv stays (0, 0) for a face without texture coordinates.
            ModelTriangle tri = {};
            for (int k = 0; k < 3; ++k) {
                if (!resolve_index(vi[k], vertices.size(), tri.v[k]))
                    return reject("line %d: vertex %d does not exist", number, vi[k]);
                if (with_coords) {
                    uint32_t t;
                    if (!resolve_index(ti[k], coords.size(), t))
                        return reject("line %d: texture coordinate %d does not exist", number, ti[k]);
                    tri.uv[k] = coords[t];
                }
            }
            // Null until the first usemtl.
            tri.material = material;
            triangles.push_back(tri);
            break;
        }
        case 'o':
            // The next "o" line closes the range of the one before. If "a" starts at 0 and 12
            // triangles follow, it is stored as first 0, count 12, and the next object starts at
            // 12.
            if (!object_name.empty())
                subobjects.push_back({object_name, object_first, (int)triangles.size() - object_first});
            object_name = after_keyword(line, "o");
            object_first = (int)triangles.size();
            break;
        case 'm': {
            if (!starts_with(line, "mtllib"))
                return reject("line %d: unknown keyword", number);
            std::string path = after_keyword(line, "mtllib");
            auto found = material_libraries.find(path);
            if (found != material_libraries.end()) {
                library = found->second;
            } else {
                // Cached only once loaded, so a model naming it later fails too.
                auto loaded = std::make_unique<MaterialLibrary>();
                // On failure the unique_ptr deletes the partly read library.
                if (loaded->load(path.c_str()) != 0)
                    return reject("line %d: material library '%s': %s", number, path.c_str(), failure.c_str());
                // The map entry is made while the unique_ptr still owns the library, so running
                // out of memory here does not leak it.
                MaterialLibrary*& slot = material_libraries[path];
                library = slot = loaded.release();
            }
            library_path = path;
            break;
        }
        case 'u': {
            if (!starts_with(line, "usemtl"))
                return reject("line %d: unknown keyword", number);
            if (!library)
                return reject("line %d: usemtl before any mtllib", number);
            // Looks in the library named by the latest mtllib, not in earlier ones.
            auto found = library->materials.find(after_keyword(line, "usemtl"));
            if (found == library->materials.end())
                return reject("line %d: no material '%s' in the library '%s'%s", number, after_keyword(line, "usemtl"),
                              library_path.c_str(), library->materials.empty() ? ", which holds none" : "");
            material = found->second;
            break;
        }
        default: // comments, groups, smoothing, lines and the like
            break;
        }
    }

    if (!object_name.empty())
        subobjects.push_back({object_name, object_first, (int)triangles.size() - object_first});
    // Group the triangles by material in creation order, unless named ranges
    // must keep the file order.
    if (subobjects.empty()) {
        // Triangles without a material get -1 and come before creation_order 0. The signed 64-bit
        // key holds both -1 and the full unsigned range.
        auto key = [](const ModelTriangle& t) { return t.material ? (long long)t.material->creation_order : -1LL; };
        // Stable, so triangles of one material keep their file order.
        std::stable_sort(triangles.begin(), triangles.end(),
                         [&](const ModelTriangle& a, const ModelTriangle& b) { return key(a) < key(b); });
    }
    return 0;
}

int Model::parse_off(FILE* file)
{
    char header[8];
    if (!std::fgets(header, sizeof header, file) || std::strncmp(header, "OFF", 3) != 0)
        return reject("the first line is not OFF");
    int num_vertices, num_faces, num_edges;
    // The edge count is read to get past it and is not used.
    if (std::fscanf(file, " %d %d %d", &num_vertices, &num_faces, &num_edges) != 3)
        return reject("no vertex, face and edge counts");
    for (int i = 0; i < num_vertices; ++i) {
        Vec3 p;
        if (std::fscanf(file, " %f %f %f", &p.x, &p.y, &p.z) != 3)
            return reject("vertex %d needs three numbers", i);
        vertices.push_back(p);
    }
    const uint32_t n = (uint32_t)vertices.size();
    for (int f = 0; f < num_faces; ++f) {
        int corners, first;
        // The first corner is read along with the count, so the loop below starts at corner 1.
        if (std::fscanf(file, " %d %d", &corners, &first) != 2 || first < 0 || (uint32_t)first >= n)
            return reject("face %d is missing or names no vertex", f);
        int previous = first;
        for (int k = 1; k < corners; ++k) {
            int current;
            if (std::fscanf(file, " %d", &current) != 1 || current < 0 || (uint32_t)current >= n)
                return reject("face %d: corner %d is missing or names no vertex", f, k);
            // Splits the polygon into a fan around its first corner: 7 8 9 10 gives (7, 8, 9) and
            // (7, 9, 10). A face with fewer than three corners adds nothing.
            if (k >= 2) {
                ModelTriangle tri;
                tri.v[0] = (uint32_t)first;
                tri.v[1] = (uint32_t)previous;
                tri.v[2] = (uint32_t)current;
                // The vertex and face lines read here supply no texture coordinates, so each
                // triangle gets the same fixed ones.
                tri.uv[0] = {-0.5f, -0.5f};
                tri.uv[1] = {1, -0.5f};
                tri.uv[2] = {1, 1};
                tri.material = nullptr;
                triangles.push_back(tri);
            }
            previous = current;
        }
    }
    return 0;
}

void Model::bounds(Vec3& min, Vec3& max) const
{
    // Starts inside out, so the first vertex sets both corners, provided its coordinates lie
    // within 1e9 of zero.
    min = {1e9f, 1e9f, 1e9f};
    max = {-1e9f, -1e9f, -1e9f};
    for (const Vec3& p : vertices) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
}

void Model::centre()
{
    if (vertices.empty())
        return;
    Vec3 min, max;
    bounds(min, max);
    // The middle of the box, not the mean of the vertices: x from 2 to 6 gives 4, and the model
    // then spans -2 to 2.
    Vec3 c = {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    for (Vec3& p : vertices)
        p = p - c;
}
