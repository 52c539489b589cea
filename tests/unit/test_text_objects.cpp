// Text objects: the copies made for upload, the lookup by key and its assertions.
#include "TextObjects.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A text model of the given sub-objects, each one triangle over its own three vertices.
std::string write_text_model(const std::vector<std::string>& names)
{
    // mkdtemp overwrites the X's in place, so the template has to be a writable array. Each call
    // gets its own directory, so two models written by one test never share a path.
    char pattern[] = "/tmp/test_text_XXXXXX";
    std::string path = std::string(mkdtemp(pattern)) + "/text.obj";
    std::ofstream out(path);
    // OBJ face indices start at 1 and keep counting across objects, so v must not restart: the
    // second object has v = 3 and its face reads "4 5 6".
    int v = 0;
    for (const std::string& name : names) {
        out << "o " << name << "\n";
        out << "v " << v << " 0 0\nv " << v << " 1 0\nv " << v << " 0 1\n";
        out << "f " << v + 1 << " " << v + 2 << " " << v + 3 << "\n";
        v += 3;
    }
    return path;
}

// Six is the smallest count that passes the "> 5" assertion. "join_us" stands before "join_usx" so
// that a key fitting both shows which one wins.
const std::vector<std::string> six_objects = {"party_hall", "kickass", "join_us", "join_usx", "selvenhof.", "a"};

} // namespace

TEST(TextObjects, CopiesCornersAndPositionsInFileOrder)
{
    TextObjects text;
    text.load_text_mesh(write_text_model(six_objects).c_str());
    ASSERT_EQ(text.num_text_vertices, 18);
    ASSERT_EQ(text.num_text_indices, 18);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(text.text_indices[i], (uint32_t)i);
    EXPECT_FLOAT_EQ(text.text_vertices[3 * 4 + 0], 3.0f); // vertex 4 = (3, 1, 0)
    EXPECT_FLOAT_EQ(text.text_vertices[3 * 4 + 1], 1.0f);
    EXPECT_FLOAT_EQ(text.text_vertices[3 * 4 + 2], 0.0f);
}

TEST(TextObjects, KeyFindsTheFirstNameBeginningWithIt)
{
    TextObjects text;
    text.load_text_mesh(write_text_model(six_objects).c_str());
    // A key matches as a prefix and the earliest object wins: "join" fits objects 2 and 3 and
    // gives 2, and the empty key fits the very first. The value first counts triangles, not
    // corners, so with one triangle per object it equals the object's index.
    const struct {
        const char* key;
        const char* name;
        int first;
    } cases[] = {
        {"join_us", "join_us", 2}, {"join", "join_us", 2}, {"selvenhof.", "selvenhof.", 4},
        {"a", "a", 5},             {"", "party_hall", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const ModelObject& object = text.text_object(c.key);
        EXPECT_EQ(object.name, c.name);
        EXPECT_EQ(object.first, c.first);
        EXPECT_EQ(object.count, 1);
    }
}

TEST(TextObjectsDeathTest, AssertsOnAMissingKeyAFailedLoadAndTooFewObjects)
{
    TextObjects text;
    const std::string six = write_text_model(six_objects);
    text.load_text_mesh(six.c_str());
    EXPECT_DEATH(text.text_object("bigscreen"), "Assertion failed: false,");
    // A key longer than the name must fail, although "join_us" is itself a prefix of the key.
    EXPECT_DEATH(text.text_object("join_us_now"), "Assertion failed: false,");
    TextObjects other;
    // The statement of a death test runs in a child process, so other is still unloaded here when
    // the next check uses it.
    EXPECT_DEATH(other.load_text_mesh("/nonexistent/text.obj"), "err==0");
    const std::string five = write_text_model({"a", "b", "c", "d", "e"});
    EXPECT_DEATH(other.load_text_mesh(five.c_str()), "text_mesh.subobjects.size\\(\\) > 5");
}

// Before the assertion stops the show, a line names the file and what it lacks.
TEST(TextObjectsDeathTest, TooFewObjectsAreNamedBeforeTheAssertion)
{
    const std::string empty = write_text_model({});
    const std::string five = write_text_model({"a", "b", "c", "d", "e"});
    struct Case {
        std::string path;
        int objects;
    } cases[] = {{empty, 0}, {five, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TextObjects text;
        // The pattern is a regular expression, hence the escaped parentheses. The ^ requires the
        // message to come first in the child's stderr, with the assertion on the next line.
        EXPECT_DEATH(text.load_text_mesh(c.path.c_str()),
                     "^Could not use model '" + c.path + "': it has " + std::to_string(c.objects) +
                         " objects \\(\"o\" lines\\), fewer than the 6 the text needs\\.\n"
                         "Assertion failed: text_mesh.subobjects.size\\(\\) > 5");
    }
}
