// Text meshes: closed, outward-wound solids read back through the model
// reader, the toolkit's and the show's own ("meshes/kestromel_text.obj").
#include "Model.h"
#include "content_text.h"
#include "content_text_mesh.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Bounds {
    Vec3 min = {1e9f, 1e9f, 1e9f}, max = {-1e9f, -1e9f, -1e9f};
    void add(Vec3 p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// One solid piece of a text object: triangles joined through shared corners.
struct Shell {
    double volume = 0;  // signed: positive when wound outwards
    Bounds bounds;
};

struct ObjectReport {
    bool closed = true;  // every directed edge once, and its reverse once
    std::vector<Shell> shells;  // in the order of their first triangle
    Bounds bounds;
    double front_area = 0, back_area = 0;  // projected areas of the +y and -y facing triangles
};

int root(std::vector<int>& parent, int i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

ObjectReport inspect(const Model& model, const ModelObject& object)
{
    ObjectReport r;
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    std::vector<int> parent(model.vertices.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int t = object.first; t < object.first + object.count; ++t) {
        const uint32_t* v = model.triangles[t].v;
        for (int k = 0; k < 3; ++k) {
            ++directed[{v[k], v[(k + 1) % 3]}];
            parent[root(parent, (int)v[k])] = root(parent, (int)v[(k + 1) % 3]);
        }
    }
    for (const auto& [edge, n] : directed) {
        auto reverse = directed.find({edge.second, edge.first});
        if (n != 1 || reverse == directed.end() || reverse->second != 1)
            r.closed = false;
    }
    std::map<int, size_t> shell_of_root;
    for (int t = object.first; t < object.first + object.count; ++t) {
        const uint32_t* v = model.triangles[t].v;
        int key = root(parent, (int)v[0]);
        auto found = shell_of_root.find(key);
        if (found == shell_of_root.end()) {
            found = shell_of_root.emplace(key, r.shells.size()).first;
            r.shells.emplace_back();
        }
        Shell& s = r.shells[found->second];
        Vec3 a = model.vertices[v[0]], b = model.vertices[v[1]], c = model.vertices[v[2]];
        s.volume += dot(a, cross(b, c)) / 6.0;
        Vec3 n = cross(b - a, c - a);
        (n.y > 0 ? r.front_area : r.back_area) += std::fabs(n.y) / 2;
        for (Vec3 p : {a, b, c}) {
            s.bounds.add(p);
            r.bounds.add(p);
        }
    }
    return r;
}

const Font& text_font() { return Font::find("DejaVu Sans:bold"); }

TriangleMesh text_mesh(const std::string& text, double tolerance = 0.004)
{
    TextStyle style;
    style.align = Align::centre;
    return extrude_text(layout_text(text_font(), text, style), 0.25, tolerance);
}

class TextMeshFile : public ::testing::Test {
protected:
    ScratchDir scratch{"text_mesh_test"};
    const fs::path dir = scratch.path;
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
};

TEST_F(TextMeshFile, TextsComeBackThroughTheModelReaderAsClosedOutwardSolids)
{
    struct Case {
        const char* name;
        const char* text;
        size_t pieces;  // "i" and "j" have dots; "&", "%" and "8" are as they look
    } cases[] = {
        {"bbq", "bbq", 3},
        {"join_us", "join us", 8},
        {"old_&_newschool", "old & newschool", 13},
        {"selvenhof.", "selvenhof.", 10},
        {"in-house", "in-house", 9},
        {"ring", "o", 1},
        {"marks", "8%", 4},
    };
    std::vector<NamedMesh> objects;
    for (const Case& c : cases)
        objects.push_back({c.name, text_mesh(c.text)});
    const fs::path path = dir / "text.obj";
    ASSERT_TRUE(write_obj(path.string(), objects));

    Model model;
    ASSERT_EQ(model.load(path.c_str()), 0);
    ASSERT_EQ(model.subobjects.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const ModelObject& object = model.subobjects[i];
        EXPECT_EQ(object.name, c.name);
        EXPECT_EQ((size_t)object.count, objects[i].mesh.triangles.size());
        ObjectReport r = inspect(model, object);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.shells.size(), c.pieces);
        for (const Shell& s : r.shells)
            EXPECT_GT(s.volume, 0.0);
        // Front facing +y at y = 0.125, back at -0.125, the same outline.
        EXPECT_FLOAT_EQ(r.bounds.max.y, 0.125f);
        EXPECT_FLOAT_EQ(r.bounds.min.y, -0.125f);
        EXPECT_GT(r.front_area, 0.1);
        EXPECT_NEAR(r.front_area, r.back_area, 1e-4 * r.front_area);
        // Centred on x = 0, reading along +x.
        EXPECT_NEAR(r.bounds.min.x + r.bounds.max.x, 0.0f, 1e-4f);
        if (c.pieces > 1) {
            EXPECT_LT(r.shells.front().bounds.max.x, r.shells.back().bounds.min.x);
        }
    }
}

TEST(TextMesh, CapHeightOneRisingTowardsMinusZFromTheBaseline)
{
    TriangleMesh h = text_mesh("H");
    Bounds b;
    for (Vec3 p : h.vertices)
        b.add(p);
    EXPECT_FLOAT_EQ(b.max.z, 0.0f);   // the baseline
    EXPECT_FLOAT_EQ(b.min.z, -1.0f);  // the cap height, up is -z
    // Descenders hang below the baseline (+z).
    Bounds q;
    for (Vec3 p : text_mesh("q").vertices)
        q.add(p);
    EXPECT_GT(q.max.z, 0.2f);
}

// The outline edges of a text mesh at its front: the front edge of each wall.
std::vector<std::pair<Vec3, Vec3>> front_outline(const TriangleMesh& m)
{
    std::vector<std::pair<Vec3, Vec3>> edges;
    for (const auto& t : m.triangles) {
        int back = 0;
        for (uint32_t i : t)
            back += m.vertices[i].y < 0;
        if (back != 1)
            continue;
        for (int k = 0; k < 3; ++k) {
            Vec3 a = m.vertices[t[k]], b = m.vertices[t[(k + 1) % 3]];
            if (a.y > 0 && b.y > 0)
                edges.push_back({a, b});
        }
    }
    return edges;
}

double distance_to_segment(Vec3 p, Vec3 a, Vec3 b)
{
    Vec3 ab = b - a;
    double t = std::clamp((double)dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
    return length(p - (a + ab * (float)t));
}

TEST(TextMesh, CurvesFollowTheOutlineToTheTolerance)
{
    // Chords of curved outlines ("o", "S", "&") against a far finer flattening.
    for (const char* text : {"o", "S", "&"})
        for (double tolerance : {0.004, 0.02}) {
            SCOPED_TRACE(std::string(text) + " " + std::to_string(tolerance));
            auto coarse = front_outline(text_mesh(text, tolerance));
            auto fine = front_outline(text_mesh(text, 1e-6));
            ASSERT_GT(fine.size(), 10 * coarse.size());
            double worst = 0;
            for (const auto& [a, b] : coarse) {
                Vec3 mid = (a + b) * 0.5f;
                double nearest = 1e9;
                for (const auto& [c, d] : fine)
                    nearest = std::min(nearest, distance_to_segment(mid, c, d));
                worst = std::max(worst, nearest);
            }
            EXPECT_LE(worst, tolerance + 1e-5);
            EXPECT_GE(worst, tolerance / 5);  // not refined far past what was asked
        }
}

TEST_F(TextMeshFile, AnUnwritableFileIsRefusedAndLeavesNothing)
{
    EXPECT_FALSE(write_obj((dir / "missing" / "text.obj").string(), {{"a", text_mesh("a")}}));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The show's text model, as the descent and room scenes read it: the keys in
// the order the scenes look them up, the descent's with the x its label is
// centred on (the room's two have no such limit).
struct ShowText {
    const char* key;
    float x;
    bool label;
};
const ShowText show_texts[] = {
    {"party_hall", -9.6f, true}, {"kickass", 7.8f, true},
    {"bigscreen", -7.2f, true}, {"in-house", 10.8f, true},
    {"bbq", -9.6f, true}, {"large_outdoor", 9.6f, true},
    {"a_team_that_cares", -9.6f, true}, {"old_&_newschool_competitions", 8.4f, true},
    {"graphics", 8.4f, true}, {"photo", 8.4f, true},
    {"music", 8.4f, true}, {"demo", 8.4f, true},
    {"gravedigger", 8.4f, true}, {"wild", 8.4f, true},
    {"live_events", -8.4f, true}, {"varnobel", -8.4f, true},
    {"fennimoss", -8.4f, true}, {"rillquist", -8.4f, true},
    {"and_more", -8.4f, true}, {"join_us", 8.4f, true},
    {"brannok_invites", 0, false}, {"selvenhof.", 0, false},
};

const fs::path show_text_model = fs::path(DATA_DIR) / "meshes" / "kestromel_text.obj";

// Solid pieces a text's glyphs make: one a character, two for "i" and "j".
size_t pieces_of(const std::string& key)
{
    size_t n = 0;
    for (char c : key)
        n += c == '_' ? 0 : (c == 'i' || c == 'j') ? 2 : 1;
    return n;
}

TEST(ShowTextModel, HoldsEveryKeyFirstAsAClosedOutwardSolidThatFitsItsPlace)
{
    ASSERT_TRUE(fs::exists(show_text_model)) << show_text_model << " is made by the content tool";
    Model model;
    ASSERT_EQ(model.load(show_text_model.c_str()), 0);
    ASSERT_EQ(model.subobjects.size(), std::size(show_texts));
    for (const ModelTriangle& t : model.triangles)
        ASSERT_EQ(t.material, nullptr);

    for (size_t i = 0; i < std::size(show_texts); ++i) {
        const ShowText& text = show_texts[i];
        SCOPED_TRACE(text.key);
        const ModelObject& object = model.subobjects[i];
        EXPECT_EQ(object.name, text.key);
        // The scenes draw the first object whose name begins with the key.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(model.subobjects[j].name.rfind(text.key, 0), 0u) << model.subobjects[j].name;

        ObjectReport r = inspect(model, object);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.shells.size(), pieces_of(text.key));
        for (const Shell& s : r.shells)
            EXPECT_GT(s.volume, 0.0);
        // Front towards +y, centred on x = 0, reading along +x.
        EXPECT_GT(r.front_area, 0.5);
        EXPECT_GT(r.bounds.max.y, 0.05f);
        EXPECT_FLOAT_EQ(r.bounds.min.y, -r.bounds.max.y);
        EXPECT_NEAR(r.bounds.min.x + r.bounds.max.x, 0.0f, 1e-3f);
        EXPECT_LT(r.shells.front().bounds.min.x, r.shells.back().bounds.min.x);
        // Rising towards -z from the baseline z = 0, cap height about 1: the
        // tallest letters reach a little over 1, most rest on the baseline.
        EXPECT_GT(r.bounds.min.z, -1.1f);
        EXPECT_LT(r.bounds.min.z, -0.95f);
        size_t on_baseline = 0;
        for (const Shell& s : r.shells)
            on_baseline += s.bounds.max.z >= -0.001f && s.bounds.max.z <= 0.03f;
        EXPECT_GE(3 * on_baseline, r.shells.size());
        // A label fits the view at its place: 54 degrees wide at distance 34,
        // drawn 1.25 times its size.
        if (text.label) {
            float limit = 2.0f * (17.3f - std::fabs(text.x)) / 1.25f;
            EXPECT_LE(r.bounds.max.x - r.bounds.min.x, limit);
        }
    }
}

TEST_F(TextMeshFile, TheShowsTextModelIsMadeAgainByteForByte)
{
    ASSERT_TRUE(fs::exists(show_text_model));
    fs::create_directories(dir / "meshes");
    ASSERT_TRUE(make_text_obj(dir.string()));
    EXPECT_EQ(file_bytes(dir / "meshes" / "kestromel_text.obj"), file_bytes(show_text_model));
}

}  // namespace
