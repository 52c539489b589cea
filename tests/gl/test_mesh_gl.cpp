// Mesh upload and drawing: buffers made once, uploads only after a change,
// empty meshes draw nothing, release deletes the buffers.
#include "Mesh.h"
#include "gl_context.h"
#include <gtest/gtest.h>

namespace {

// Shows normals as colours. The added 0.2 keeps each channel above black whichever way a normal
// points, so a covered pixel can be told from the cleared background.
GLuint normal_colour_program()
{
    const char* vs = "#version 330\nin vec3 vertex; in vec3 normal; out vec3 n;\n"
                     "void main() { n = normal; gl_Position = vec4(vertex * 0.5, 1.0); }\n";
    const char* fs = "#version 330\nin vec3 n; out vec4 c;\nvoid main() { c = vec4(abs(n) + 0.2, 1.0); }\n";
    GLuint program = glCreateProgram();
    const char* sources[2] = {vs, fs};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        GLuint shader = glCreateShader(types[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked for deletion here; it goes when the program is
        // deleted.
        glDeleteShader(shader);
    }
    // Locations take effect at the next link, so they must be bound before it. The mesh has to
    // feed positions to 0 and normals to 2.
    glBindAttribLocation(program, 0, "vertex");
    glBindAttribLocation(program, 2, "normal");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    return program;
}

// Asks about whichever buffer is bound to the target, so the caller must bind one first; with none
// bound, GL raises an error and the size stays 0.
GLint bound_buffer_size(GLenum target)
{
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return size;
}

TEST(MeshGl, BindUploadsOnceAndDraws)
{
    Mesh mesh(64, 64);
    mesh.make_icosahedron();
    mesh.compute_normals();
    mesh.bind();
    GLuint vbo = mesh.vbo, ibo = mesh.ibo;
    EXPECT_NE(vbo, 0u);
    EXPECT_NE(ibo, 0u);
    EXPECT_FALSE(mesh.dirty);
    // bind() leaves both buffers bound, which these queries need: 12 vertices of 24 bytes make
    // 288, and 20 triangles of three 4-byte indices make 240.
    EXPECT_EQ(bound_buffer_size(GL_ARRAY_BUFFER), 12 * 24);
    EXPECT_EQ(bound_buffer_size(GL_ELEMENT_ARRAY_BUFFER), 20 * 12);
    mesh.bind();
    EXPECT_EQ(mesh.vbo, vbo);
    EXPECT_EQ(mesh.ibo, ibo);

    GLuint program = normal_colour_program();
    glUseProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, gl_window_width(), gl_window_height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    mesh.draw(true);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
    std::vector<uint8_t> centre = read_pixels(gl_window_width() / 2, gl_window_height() / 2, 1, 1);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 100);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0); // client-memory passes may follow

    // A change is uploaded at the next bind.
    mesh.make_octahedron();
    // No explicit bind() here: draw itself must upload the changed mesh. The array buffer is then
    // bound by hand for the size query, 6 * 24 = 144 bytes.
    mesh.draw(false);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    EXPECT_EQ(bound_buffer_size(GL_ARRAY_BUFFER), 6 * 24);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    mesh.release();
    EXPECT_EQ(mesh.vbo, 0u);
    // Uses the name saved earlier, as the mesh's own field is 0 by now.
    EXPECT_FALSE(glIsBuffer(vbo));
    glUseProgram(0);
    glDeleteProgram(program);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

// The mesh is given a size but no shape, and is drawn in both modes without a prior bind().
TEST(MeshGl, EmptyMeshDrawsNothing)
{
    Mesh empty(4, 4);
    empty.draw(true);
    empty.draw(false);
    EXPECT_EQ(take_gl_error(), (GLenum)GL_NO_ERROR);
}

} // namespace
