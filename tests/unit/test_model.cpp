#include "Model.h"
#include "Texture.h"
#include "low_memory.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Paths passed to counting_loader, in call order. It is global because the loader hook is a plain
// function pointer and can carry no state; SetUp clears it for each fixture test.
std::vector<std::string> loaded_textures;

// Stands in for the real texture loader. The path is recorded before the size is taken, so the
// first load returns 101, the second 102, and a test can tell from the number which load a texture
// came from.
GLuint counting_loader(const char* path, bool mipmaps)
{
    // The library code must ask for its images without mipmaps; a request with them fails the
    // running test.
    EXPECT_FALSE(mipmaps);
    loaded_textures.push_back(path);
    return 100 + (GLuint)loaded_textures.size();
}

// Runs in the fixture directory (paths inside files are relative to the
// working directory) with a fresh library cache and a counting texture loader.
class ModelTest : public ::testing::Test {
protected:
    // The starting directory is saved before chdir, as TearDown has to return there. The library
    // cache outlives a single test, so it is emptied here as well: a library left from an earlier
    // test would be reused and its textures would not be counted.
    void SetUp() override
    {
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(FIXTURE_DIR "/models"), 0);
        ASSERT_FALSE(temp_dir.empty());
        free_material_libraries();
        loaded_textures.clear();
        // The loader is a global hook. The old value must be read before the next line overwrites
        // it, or TearDown could not put it back.
        saved_loader = model_texture_loader;
        model_texture_loader = counting_loader;
    }
    void TearDown() override
    {
        // Libraries cached by this test are dropped so that their materials do not carry over into
        // the next one.
        free_material_libraries();
        model_texture_loader = saved_loader;
        EXPECT_EQ(chdir(old_cwd), 0);
    }

    // Returns the full path so the call can sit directly inside load(). The path often comes as a
    // std::string temporary, whose c_str() stays valid until the end of the full expression, which
    // covers the load.
    std::string write_temp(const std::string& name, const std::string& text)
    {
        std::string path = temp_dir + "/" + name;
        write_file(path, text);
        return path;
    }

    char old_cwd[4096];
    // Must be declared before temp_dir: members are initialised in declaration order and temp_dir
    // reads scratch.path.
    const ScratchDir scratch{"test_model"};
    const std::string temp_dir = scratch.path.string();
    GLuint (*saved_loader)(const char*, bool) = nullptr;
};

const std::string three_vertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";

// Compares with the tolerance of EXPECT_FLOAT_EQ. NaN equals nothing, itself included, so a
// component that ended up as NaN fails here.
void expect_vec3(Vec3 v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Takes indices as the model stores them, counted from 0. OBJ text counts from 1, so "f 1 2 3" is
// checked as 0, 1, 2.
void expect_corners(const ModelTriangle& t, uint32_t a, uint32_t b, uint32_t c)
{
    EXPECT_EQ(t.v[0], a);
    EXPECT_EQ(t.v[1], b);
    EXPECT_EQ(t.v[2], c);
}

// Reads uv[0] to uv[2] without a size check, so callers must pass at least three pairs.
void expect_uvs(const ModelTriangle& t, std::vector<Vec2> uv)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(t.uv[k].x, uv[k].x) << "corner " << k;
        EXPECT_FLOAT_EQ(t.uv[k].y, uv[k].y) << "corner " << k;
    }
}

TEST_F(ModelTest, ObjFacesInEveryFormWithSubObjectsAndMaterials)
{
    Model model;
    ASSERT_EQ(model.load("scene.obj"), 0);
    ASSERT_EQ(model.vertices.size(), 4u);
    ASSERT_EQ(model.triangles.size(), 6u);

    // The cache key is the path as written after mtllib, here relative to the models directory
    // entered in SetUp. Materials are compared by address below, so a triangle must point at the
    // cached library's own object and not at a copy.
    const MaterialLibrary* lib = material_libraries.at("materials.mtl");
    Material* red = lib->materials.at("red");
    Material* plain = lib->materials.at("plain");
    const std::vector<Vec2> none = {{0, 0}, {0, 0}, {0, 0}};

    // Before the first "o"; "f 1 2 3" after "vt" lines carries no coordinates.
    expect_corners(model.triangles[0], 0, 1, 2);
    expect_uvs(model.triangles[0], none);
    EXPECT_EQ(model.triangles[0].material, red);
    // vertex/texture, four corners (the fourth ignored), then negative indices.
    expect_corners(model.triangles[1], 0, 1, 2);
    expect_uvs(model.triangles[1], {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}});
    expect_corners(model.triangles[2], 0, 1, 3);
    expect_uvs(model.triangles[2], {{0, 0}, {0.5f, 0}, {0, 0.5f}});
    // After "vn": vertex/texture/normal, vertex//normal, and spaces around slashes.
    expect_corners(model.triangles[3], 0, 2, 3);
    expect_uvs(model.triangles[3], {{0.5f, 0}, {0, 0.5f}, {0, 0}});
    expect_corners(model.triangles[4], 1, 2, 3);
    expect_uvs(model.triangles[4], none);
    expect_corners(model.triangles[5], 3, 2, 1);
    expect_uvs(model.triangles[5], {{0.5f, 0.5f}, {0.5f, 0}, {0, 0}});
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(model.triangles[i].material, plain) << i;

    ASSERT_EQ(model.subobjects.size(), 3u);
    // The ranges index model.triangles. Triangle 0 comes before the first "o" and belongs to no
    // range; "first" covers 1 and 2, "last" covers 3 to 5, and "empty" starts where the next
    // triangle would go, at 3 with count 0.
    struct Expected {
        const char* name;
        int first, count;
    } expected[] = {{"first", 1, 2}, {"empty", 3, 0}, {"last", 3, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.subobjects[i].name, expected[i].name);
        EXPECT_EQ(model.subobjects[i].first, expected[i].first) << expected[i].name;
        EXPECT_EQ(model.subobjects[i].count, expected[i].count) << expected[i].name;
    }
}

// Loads the library directly, without a model, to check how colours are normalised and how
// materials share texture storage.
TEST_F(ModelTest, MaterialValuesAndSharedTextures)
{
    MaterialLibrary lib;
    ASSERT_EQ(lib.load("materials.mtl"), 0);
    ASSERT_EQ(lib.materials.size(), 4u);

    const Material* red = lib.materials.at("red");
    expect_vec3(red->diffuse, 1, 0, 0.5f); // Kd 2 -1 0.5, clamped
    // Ks is split into a colour and a strength: the largest component, 0.5, becomes the intensity
    // and the others are divided by it, giving 0.5/0.5 = 1, 0.25/0.5 = 0.5 and 0.
    expect_vec3(red->specular, 1, 0.5f, 0); // Ks 0.5 0.25 0
    EXPECT_FLOAT_EQ(red->specular_intensity, 0.5f);
    // A null pointer means the material has no such map. That differs from a pointer to texture 0,
    // which marks an image that failed to load.
    EXPECT_EQ(red->diffuse_texture, nullptr);

    const Material* plain = lib.materials.at("plain");
    expect_vec3(plain->diffuse, 1, 1, 1);
    expect_vec3(plain->specular, 0, 0, 0);
    EXPECT_EQ(plain->specular_intensity, 0);

    const Material* textured = lib.materials.at("textured");
    expect_vec3(textured->diffuse, 0.2f, 0.4f, 0.6f);
    expect_vec3(textured->specular, 0, 0, 0);
    EXPECT_EQ(textured->specular_intensity, 0);

    // One load per image path; map_Ka and other maps load nothing.
    EXPECT_EQ(loaded_textures, (std::vector<std::string>{"images/wood.png", "images/shine.png"}));
    const Material* textured2 = lib.materials.at("textured2");
    ASSERT_NE(textured->diffuse_texture, nullptr);
    // Pointers are compared, not just texture numbers: maps that name the same image must share
    // one stored entry. The values 101 and 102 then show that wood.png was loaded first and
    // shine.png second.
    EXPECT_EQ(textured->specular_texture, textured->diffuse_texture);
    EXPECT_EQ(textured2->diffuse_texture, textured->diffuse_texture);
    EXPECT_EQ(*textured2->diffuse_texture, 101u);
    EXPECT_EQ(*textured2->specular_texture, 102u);
    EXPECT_EQ(lib.textures.size(), 2u);
}

// Covers K lines with fewer than three numbers and a material name defined twice in one library.
TEST_F(ModelTest, MissingComponentsKeepDefaultsAndLaterBlockReplacesEarlier)
{
    MaterialLibrary lib;
    ASSERT_EQ(lib.load(write_temp("partial.mtl", "newmtl a\nKd 0.5\nKs 0.25\nnewmtl a\nKd 0.5 0.75\n").c_str()), 0);
    ASSERT_EQ(lib.materials.size(), 1u);
    const Material* a = lib.materials.at("a");
    // The second block gives two numbers and leaves the third at its default of 1. Specular is
    // back to 0 although the earlier block had a Ks line, so a repeated newmtl starts from
    // defaults instead of adding to the old values.
    expect_vec3(a->diffuse, 0.5f, 0.75f, 1);
    expect_vec3(a->specular, 0, 0, 0);

    // The first block on its own, to show that its Ks does take effect: the missing components
    // count as 0, the largest is 0.25, and the colour becomes 1, 0, 0.
    MaterialLibrary first;
    ASSERT_EQ(first.load(write_temp("first.mtl", "newmtl a\nKd 0.5\nKs 0.25\n").c_str()), 0);
    expect_vec3(first.materials.at("a")->diffuse, 0.5f, 1, 1);
    expect_vec3(first.materials.at("a")->specular, 1, 0, 0);
    EXPECT_FLOAT_EQ(first.materials.at("a")->specular_intensity, 0.25f);
}

TEST_F(ModelTest, LibraryIsReadOncePerPath)
{
    Model a, b;
    ASSERT_EQ(a.load("scene.obj"), 0);
    ASSERT_EQ(loaded_textures.size(), 2u);
    const MaterialLibrary* lib = material_libraries.at("materials.mtl");

    // A second file, with "mtllib" twice, reuses the cached library.
    std::string text = "mtllib materials.mtl\n" + three_vertices +
                       "usemtl textured\nf 1 2 3\nmtllib materials.mtl\nusemtl red\nf 1 2 3\n";
    ASSERT_EQ(b.load(write_temp("again.obj", text).c_str()), 0);
    EXPECT_EQ(loaded_textures.size(), 2u);
    EXPECT_EQ(material_libraries.size(), 1u);
    EXPECT_EQ(material_libraries.at("materials.mtl"), lib);
    // The file uses "textured" first, yet the red triangle comes out first. Without an "o" line,
    // triangles are grouped in the order the library created its materials.
    EXPECT_EQ(b.triangles[0].material, lib->materials.at("red"));
    EXPECT_EQ(b.triangles[1].material, lib->materials.at("textured"));
}

// A library that failed is not cached: every model naming it fails alike.
TEST_F(ModelTest, SecondModelNamingABrokenLibraryFailsAsTheFirstDid)
{
    write_temp("broken.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nnx\n");
    const std::string mtllib = "mtllib " + temp_dir + "/broken.mtl\n";
    const std::string text = mtllib + three_vertices + "usemtl a\nf 1 2 3\n";
    const std::string expected = "Could not load model '" + temp_dir + "/%s.obj': line 1: material library '" +
                                 temp_dir + "/broken.mtl': line 4: unknown keyword.\n";
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        Model model;
        testing::internal::CaptureStderr();
        EXPECT_EQ(model.load(write_temp(std::string(name) + ".obj", text).c_str()), -1);
        char message[1024];
        std::snprintf(message, sizeof message, expected.c_str(), name);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
        EXPECT_TRUE(model.triangles.empty());
        // The failed library must leave no cache entry. With one, the second pass would find "a"
        // in the half-read library and load without an error.
        EXPECT_TRUE(material_libraries.empty());
    }
    // Mended, it loads.
    write_temp("broken.mtl", "newmtl a\nKd 1 0 0\n");
    // The path is the same as before, so success here shows the file was read from disk again
    // after the failures.
    Model model;
    ASSERT_EQ(model.load(write_temp("third.obj", text).c_str()), 0);
    EXPECT_FLOAT_EQ(model.triangles[0].material->diffuse.x, 1.0f);
}

// Each failure names the model and the reason, on stderr (and in the log).
TEST_F(ModelTest, FailuresNameTheFileAndTheReason)
{
    // The reason is the tail of the message, without the full stop that the comparison below adds.
    // OBJ and MTL reasons give a line counted from 1; the OFF reason counts faces and corners from
    // 0, so the 7 in "3 0 1 7" is corner 2.
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    } cases[] = {
        {"face.obj", three_vertices + "f 1 2\n", "line 4: a face needs three corners"},
        {"index.obj", three_vertices + "f 1 2 9\n", "line 4: vertex 9 does not exist"},
        {"material.obj", "usemtl red\n", "line 1: usemtl before any mtllib"},
        {"library.obj", "mtllib materials.mtl\nusemtl blue\n",
         "line 2: no material 'blue' in the library 'materials.mtl'"},
        {"mesh.ply", three_vertices, "the extension is not obj or off"},
        {"faces.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", "face 0: corner 2 is missing or names no vertex"},
        {"missing.obj", "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = temp_dir + "/" + c.file;
        // This file has to stay absent, so that the reason comes from the system's own error text.
        if (std::string(c.file) != "missing.obj")
            write_temp(c.file, c.text);
        Model model;
        testing::internal::CaptureStderr();
        EXPECT_EQ(model.load(path.c_str()), -1);
        // An exact match, so a second message or any other output on stderr also fails the case.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load model '" + path + "': " + c.reason + ".\n");
    }
}

// Files that are not plain models or libraries (a FIFO, a directory, a
// device, one over 64 MiB) and libraries with nothing in them are named with
// what they are, at once.
TEST_F(ModelTest, FilesOfEveryKindAreRefusedByWhatTheyAre)
{
    const std::string fifo = temp_dir + "/fifo", dir = temp_dir + "/dir";
    ASSERT_TRUE(make_fifo(fifo + ".obj"));
    ASSERT_TRUE(make_fifo(fifo + ".mtl"));
    std::filesystem::create_directory(dir + ".obj");
    // One byte over the limit: 64 * 1048576 + 1 = 67108865, the size the message must report. The
    // file is sparse, so its length need not be backed by written data.
    ASSERT_TRUE(make_sparse_file(temp_dir + "/huge.obj", (uint64_t(64) << 20) + 1));
    // An empty library loads without error. The failure comes later, at usemtl, and its message
    // says that the library holds none; the garbled one does hold "other", so that ending is left
    // out.
    write_temp("empty.mtl", "");
    write_temp("garbled.mtl", "\x01\x7f\xfe binary\nnewmtl other\nKd 1 1 1\n");
    const std::string use_wall = three_vertices + "usemtl wall\nf 1 2 3\n";
    struct Case {
        std::string path, text, reason;
    } cases[] = {
        {fifo + ".obj", "", "not a regular file (a FIFO)"},
        {dir + ".obj", "", "not a regular file (a directory)"},
        {temp_dir + "/huge.obj", "", "the file is 67108865 bytes, more than 67108864"},
        {temp_dir + "/fifo_library.obj", "mtllib " + fifo + ".mtl\n",
         "line 1: material library '" + fifo + ".mtl': not a regular file (a FIFO)"},
        {temp_dir + "/device_library.obj", "mtllib /dev/zero\n",
         "line 1: material library '/dev/zero': not a regular file (a character device)"},
        {temp_dir + "/empty_library.obj", "mtllib " + temp_dir + "/empty.mtl\n" + use_wall,
         "line 5: no material 'wall' in the library '" + temp_dir + "/empty.mtl', which holds none"},
        {temp_dir + "/garbled_library.obj", "mtllib " + temp_dir + "/garbled.mtl\n" + use_wall,
         "line 5: no material 'wall' in the library '" + temp_dir + "/garbled.mtl'"},
    };
    // Opening a FIFO with no writer can block for ever, and /dev/zero has no end, so a loader that
    // tried to read them would hang. The guard is set up before the first load.
    const Watchdog watchdog(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty text marks a path prepared above. Writing to it would be wrong: a FIFO opened
        // for writing waits for a reader, and a directory cannot be written as a file.
        if (!c.text.empty())
            write_file(c.path, c.text);
        Model model;
        testing::internal::CaptureStderr();
        EXPECT_EQ(model.load(c.path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load model '" + c.path + "': " + c.reason + ".\n");
    }
    // The same refusal must hold when a library is loaded directly, without a model's mtllib line.
    MaterialLibrary lib;
    EXPECT_EQ(lib.load((fifo + ".mtl").c_str()), -1);
}

// Images named by a library go through the image loader, which refuses what
// is not a regular file: the material keeps texture 0 and the model loads.
TEST_F(ModelTest, TexturesThatAreNotPlainFilesAreNamedAndLeftAt0)
{
    // Replaces the counting loader set in SetUp. TearDown restores the loader saved before that,
    // so this change ends with the test.
    model_texture_loader = load_texture; // its failures make no GL call
    const std::string fifo = temp_dir + "/fifo.png";
    ASSERT_TRUE(make_fifo(fifo));
    write_temp("maps.mtl", "newmtl zero\nmap_Kd /dev/zero\nnewmtl fifo\nmap_Ks " + fifo + "\n");
    const Watchdog watchdog(20);
    MaterialLibrary lib;
    testing::internal::CaptureStderr();
    // Returns 0 although both images fail: a bad image is reported but does not make the library
    // fail. The two messages follow the order of the map lines.
    ASSERT_EQ(lib.load((temp_dir + "/maps.mtl").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not load image '/dev/zero': not a regular file (a character device).\n"
              "Could not load image '" + fifo + "': not a regular file (a FIFO).\n");
    // The pointer is set even though the load failed, and the value behind it is 0.
    ASSERT_NE(lib.materials.at("zero")->diffuse_texture, nullptr);
    EXPECT_EQ(*lib.materials.at("zero")->diffuse_texture, 0u);
    ASSERT_NE(lib.materials.at("fifo")->specular_texture, nullptr);
    EXPECT_EQ(*lib.materials.at("fifo")->specular_texture, 0u);
}

// A colour component that is not a finite number reads as 0; the others as
// before (Kd clamped to [0, 1], Ks over its largest component).
TEST_F(ModelTest, NonFiniteColourComponentsReadAs0)
{
    // Colours are listed as the material should store them. Components not given stay at their
    // defaults, 1 for diffuse and 0 for specular.
    struct Case {
        const char* lines;
        Vec3 diffuse, specular;
        float intensity;
    } cases[] = {
        {"Kd nan nan nan", {0, 0, 0}, {0, 0, 0}, 0},
        {"Kd nan 0.5 2", {0, 0.5f, 1}, {0, 0, 0}, 0},
        {"Kd inf -inf 0.25", {0, 0, 0.25f}, {0, 0, 0}, 0},
        {"Kd -nan 1e40 0.5", {0, 0, 0.5f}, {0, 0, 0}, 0}, // 1e40 is past the largest float
        {"Ks inf 0.5 nan", {1, 1, 1}, {0, 1, 0}, 0.5f},
        {"Ks nan nan nan", {1, 1, 1}, {0, 0, 0}, 0},
        {"Ka nan inf 0\nKd 0.5 nan", {0.5f, 0, 1}, {0, 0, 0}, 0}, // the third Kd stays 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        MaterialLibrary lib;
        ASSERT_EQ(lib.load(write_temp("nan.mtl", std::string("newmtl a\n") + c.lines + "\n").c_str()), 0);
        const Material* a = lib.materials.at("a");
        expect_vec3(a->diffuse, c.diffuse.x, c.diffuse.y, c.diffuse.z);
        expect_vec3(a->specular, c.specular.x, c.specular.y, c.specular.z);
        EXPECT_FLOAT_EQ(a->specular_intensity, c.intensity);
    }
}

// Memory running out while a model is read is a failure like any other.
TEST_F(ModelTest, MemoryRunningOutIsAFailureThatNamesTheFile)
{
    if (!LOW_MEMORY_WORKS)
        GTEST_SKIP() << "the sanitizers abort on a failed allocation";
    // The file is built and written before any limit is set, so the test's own strings do not run
    // into it.
    std::string text;
    for (int i = 0; i < 1 << 20; ++i)
        text += "v 1 2 3\n";
    const std::string path = write_temp("many.obj", text); // 8 MiB, 12 MiB of vertices
    // The body runs in a child process, so the lowered limit does not touch the other tests. Exit
    // code 2 means the limit could not be set and 1 that the load did not return -1; only 0,
    // together with the message on stderr, passes.
    EXPECT_EXIT(
        {
            if (!limit_address_space(4 << 20))
                std::exit(2);
            Model model;
            std::exit(model.load(path.c_str()) == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^Could not load model '.*/many.obj': out of memory at byte [0-9]+\\.\n$");
}

// With no "o" line there are no ranges to preserve, so the reader may reorder triangles to bring
// those of one material together.
TEST_F(ModelTest, WithoutSubObjectsTrianglesAreGroupedByMaterialCreation)
{
    Model model;
    ASSERT_EQ(model.load("sorted.obj"), 0);
    const MaterialLibrary* lib = material_libraries.at("materials.mtl");
    // Created red, plain, textured; no material first.
    std::vector<const Material*> expected = {nullptr,
                                             lib->materials.at("red"),
                                             lib->materials.at("red"),
                                             lib->materials.at("red"),
                                             lib->materials.at("plain"),
                                             lib->materials.at("textured")};
    ASSERT_EQ(model.triangles.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.triangles[i].material, expected[i]) << i;
}

// A single "o" is enough to switch the grouping off. Reordering would move triangles out of the
// first/count range; grouped, these would come out red, plain, textured.
TEST_F(ModelTest, OneSubObjectKeepsFileOrderAndItsRange)
{
    Model model;
    ASSERT_EQ(model.load("one_object.obj"), 0);
    const MaterialLibrary* lib = material_libraries.at("materials.mtl");
    ASSERT_EQ(model.triangles.size(), 3u);
    EXPECT_EQ(model.triangles[0].material, lib->materials.at("textured"));
    EXPECT_EQ(model.triangles[1].material, lib->materials.at("red"));
    EXPECT_EQ(model.triangles[2].material, lib->materials.at("plain"));
    ASSERT_EQ(model.subobjects.size(), 1u);
    EXPECT_EQ(model.subobjects[0].name, "only");
    EXPECT_EQ(model.subobjects[0].first, 1);
    EXPECT_EQ(model.subobjects[0].count, 2);
}

// A negative index is resolved when its face is read, against the vertices seen so far. With 10
// vertices -1 is 10 - 1 = 9; after one more vertex the same text gives 11 - 1 = 10.
TEST_F(ModelTest, NegativeIndicesCountFromTheLastVertexRead)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "f -1 -2 -3\nv 10 0 0\nf -1 -2 -3\n";
    Model model;
    ASSERT_EQ(model.load(write_temp("negative.obj", text).c_str()), 0);
    ASSERT_EQ(model.triangles.size(), 2u);
    expect_corners(model.triangles[0], 9, 8, 7);
    expect_corners(model.triangles[1], 10, 9, 8);
}

// A bad line stops the reading with -1, but vertices from earlier lines stay in the model. No case
// has a valid face before its error, so the triangle list must be empty.
TEST_F(ModelTest, MalformedObjIsRejectedKeepingWhatWasRead)
{
    struct Case {
        const char* name;
        std::string text;
        size_t vertices_kept;
    } cases[] = {
        {"vertex with two numbers", "v 0 0 0\nv 1 2\n", 1},
        {"texture coordinate with one number", "vt 0.5\n", 0},
        {"vertex index 0", three_vertices + "f 0 1 2\n", 3},
        {"vertex index past the last read", three_vertices + "f 1 2 4\nv 0 0 0\n", 3},
        {"negative index before the first vertex", three_vertices + "f -4 1 2\n", 3},
        {"texture index past the last read", three_vertices + "vt 0 0\nf 1/1 2/1 3/2\n", 3},
        {"texture index 0", three_vertices + "vt 0 0\nf 1/1 2/0 3/1\n", 3},
        {"face with two corners", three_vertices + "f 1 2\n", 3},
        {"face without numbers", three_vertices + "f a b c\n", 3},
        {"vertex/texture face before any vt", three_vertices + "f 1/1 2/1 3/1\n", 3},
        {"vertex//normal face before any vn", three_vertices + "f 1//1 2//1 3//1\n", 3},
        {"unknown line beginning with m", "maplib x.mtl\n", 0},
        {"library that does not exist", "mtllib missing.mtl\n", 0},
        {"library without the mtl extension", "mtllib scene.obj\n", 0},
        {"usemtl before mtllib", "usemtl red\n", 0},
        {"usemtl naming no material of the library", "mtllib materials.mtl\nusemtl blue\n", 0},
        {"unknown line beginning with u", "use red\n", 0},
        {"line longer than 1023 characters", "v 0 0 0\n#" + std::string(1023, 'x') + "\nv 0 0 0\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        EXPECT_EQ(model.load(write_temp("bad.obj", c.text).c_str()), -1);
        EXPECT_EQ(model.vertices.size(), c.vertices_kept);
        EXPECT_TRUE(model.triangles.empty());
    }
}

// The longest accepted line, the counterpart of the 1024-character case above.
TEST_F(ModelTest, LineOf1023CharactersIsRead)
{
    std::string line = "v 1 2 3";
    line += std::string(1023 - line.size(), ' ');
    Model model;
    // The first line ends in a carriage return and a newline, which do not count towards the 1023.
    // The last has no line end at all and must still be read, hence two vertices.
    ASSERT_EQ(model.load(write_temp("long.obj", line + "\r\n" + line).c_str()), 0);
    ASSERT_EQ(model.vertices.size(), 2u);
    expect_vec3(model.vertices[1], 1, 2, 3);
}

// Calls MaterialLibrary::load directly, so the rules on extension, line length and order are
// enforced by the library reader itself and not by the model that names it.
TEST_F(ModelTest, MalformedMtlIsRejected)
{
    struct Case {
        const char* name;
        const char* file;
        std::string text;
    } cases[] = {
        {"Kd before newmtl", "a.mtl", "Kd 1 1 1\n"},
        {"other K line before newmtl", "a.mtl", "Ke 1 1 1\n"},
        {"unknown line beginning with n", "a.mtl", "newmtl a\nns 5\n"},
        {"line longer than 1023 characters", "a.mtl", "newmtl a\n#" + std::string(1100, 'x') + "\n"},
        {"extension other than mtl", "a.txt", "newmtl a\n"},
        {"no extension", "mtl", "newmtl a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialLibrary lib;
        EXPECT_EQ(lib.load(write_temp(c.file, c.text).c_str()), -1);
    }
    MaterialLibrary lib;
    EXPECT_EQ(lib.load((temp_dir + "/missing.mtl").c_str()), -1);
}

// The extension is matched without regard to case, and the content has no say: the same valid OFF
// text loads as mesh.Off and fails as mesh.ply.
TEST_F(ModelTest, LoadChoosesReaderByExtension)
{
    std::string off = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    struct Case {
        const char* file;
        std::string text;
        int result;
    } cases[] = {
        {"upper.OBJ", three_vertices + "f 1 2 3\n", 0},
        {"mesh.Off", off, 0},
        {"mesh.ply", off, -1},
        {"noextension", three_vertices, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Model model;
        EXPECT_EQ(model.load(write_temp(c.file, c.text).c_str()), c.result);
    }
    Model model;
    EXPECT_EQ(model.load((temp_dir + "/missing.obj").c_str()), -1);
    // A null name breaks a precondition and ends the process instead of returning -1. The check
    // runs in a child process, so the test program survives it.
    EXPECT_DEATH(model.load(nullptr), "file_name != NULL");
}

// A face of c corners becomes c - 2 triangles that share its first corner: the square 0 1 2 3
// gives 0 1 2 and 0 2 3. Corner indices are used as written, since OFF counts from 0.
TEST_F(ModelTest, OffFacesBecomeFans)
{
    Model model;
    ASSERT_EQ(model.load("square.off"), 0);
    ASSERT_EQ(model.vertices.size(), 5u);
    expect_vec3(model.vertices[4], 0.5f, 2, 0);
    ASSERT_EQ(model.triangles.size(), 3u);
    expect_corners(model.triangles[0], 0, 1, 2);
    expect_corners(model.triangles[1], 0, 2, 3);
    expect_corners(model.triangles[2], 2, 4, 3);
    for (const ModelTriangle& t : model.triangles) {
        // OFF triangles here carry the same fixed coordinates whatever their position, and no
        // material.
        expect_uvs(t, {{-0.5f, -0.5f}, {1, -0.5f}, {1, 1}});
        EXPECT_EQ(t.material, nullptr);
    }
    EXPECT_TRUE(model.subobjects.empty());
}

// As with OBJ, a failure leaves in the model what was read before it: a file that promises two
// faces and holds one returns -1 but keeps one triangle.
TEST_F(ModelTest, OffResultsAndWhatIsKept)
{
    const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n";
    struct Case {
        const char* name;
        std::string text;
        int result;
        size_t triangles_kept;
    } cases[] = {
        {"wrong header", "OFX\n3 1 0\n" + vertices + "3 0 1 2\n", -1, 0},
        {"missing counts", "OFF\n3 1\n", -1, 0},
        {"too few vertices", "OFF\n4 1 0\n" + vertices, -1, 0},
        {"fewer faces than counted", "OFF\n3 2 0\n" + vertices + "3 0 1 2\n", -1, 1},
        {"corner list cut short", "OFF\n3 1 0\n" + vertices + "3 0 1\n", -1, 0},
        {"index past the vertices", "OFF\n3 1 0\n" + vertices + "3 0 1 3\n", -1, 0},
        {"negative index", "OFF\n3 1 0\n" + vertices + "3 0 -1 2\n", -1, 0},
        {"first index past the vertices", "OFF\n3 1 0\n" + vertices + "3 3 1 2\n", -1, 0},
        // Negative counts read nothing; a face of c corners reads c - 1 more indices.
        {"negative counts", "OFF\n-1 -2 0\n", 0, 0},
        {"faces of 0, 1 and 2 corners", "OFF\n3 4 0\n" + vertices + "0 0\n1 2\n2 0 1\n3 0 1 2\n", 0, 1},
        {"negative corner count", "OFF\n3 2 0\n" + vertices + "-3 1\n3 2 1 0\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        EXPECT_EQ(model.load(write_temp("bad.off", c.text).c_str()), c.result);
        EXPECT_EQ(model.triangles.size(), c.triangles_kept);
    }
}

// Needs no files, so it uses a plain TEST without the fixture.
TEST(ModelBounds, EmptyModelAndCentre)
{
    Model model;
    Vec3 min, max;
    model.bounds(min, max);
    // With no vertices the starting values come back, with min above max. Callers can recognise an
    // empty model by that inverted box.
    expect_vec3(min, 1e9f, 1e9f, 1e9f);
    expect_vec3(max, -1e9f, -1e9f, -1e9f);
    model.centre();
    EXPECT_TRUE(model.vertices.empty());

    model.vertices = {{1, 2, 3}, {3, 6, -1}, {2, 3, 0}};
    model.bounds(min, max);
    expect_vec3(min, 1, 2, -1);
    expect_vec3(max, 3, 6, 3);
    // Moves the middle of the bounding box to the origin, not the average of the vertices. The box
    // from (1, 2, -1) to (3, 6, 3) has its middle at (2, 4, 1), so (1, 2, 3) becomes (-1, -2, 2).
    model.centre();
    expect_vec3(model.vertices[0], -1, -2, 2);
    expect_vec3(model.vertices[1], 1, 2, -2);
    expect_vec3(model.vertices[2], 0, -1, -1);
}

} // namespace
