// The draws of the Voronoi logo and of the text objects, as the room and the
// descent scenes make them (header only, for gtest files).
#pragma once
#include "TextObjects.h"
#include "VoronoiLogo.h"
#include "gl_recorder.h"
#include "recorded_frame.h"
#include <gtest/gtest.h>

// The draw of the Voronoi logo: its fans from the scene's client-memory
// arrays (vertices and indices given), logo_texture on unit 0, "time" as
// given and no transformation.
inline void expect_logo_draw(const GlRecorder& rec, size_t d, const VoronoiLogo& logo, float time, GLuint vertices,
                             GLsizei indices)
{
    const RecordedDraw& draw = rec.draws()[d];
    EXPECT_FLOAT_EQ(rec.uniform1(d, "time"), time);
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "modelview")), Mat4::identity(), 0), "");
    EXPECT_EQ(matrix_differences(recorded_matrix(rec.uniform_values(d, "projection")), Mat4::identity(), 0), "");
    EXPECT_EQ(draw.state.texture(0, GL_TEXTURE_2D), logo.logo_texture);
    EXPECT_STREQ(draw.call, "glDrawRangeElements");
    EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.end, vertices - 1);
    EXPECT_EQ(draw.count, indices);
    EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_SHORT);
    EXPECT_EQ(draw.indices, (const void*)logo.voronoi_indices);
    const RecordedAttribute* positions = draw.attribute(0);
    const RecordedAttribute* coords = draw.attribute(1);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(coords, nullptr);
    EXPECT_EQ(positions->pointer, (const void*)logo.voronoi_positions);
    EXPECT_EQ(coords->pointer, (const void*)logo.voronoi_coords);
    EXPECT_EQ(positions->vertices(), (size_t)vertices);
    EXPECT_EQ(coords->vertices(), (size_t)vertices);
}

// The draw of one text object: the triangles of the sub-object named key,
// from the element buffer, positions from text_vbo.
inline void expect_text_object_draw(const GlRecorder& rec, size_t d, const TextObjects& text, const char* key)
{
    const ModelObject* object = nullptr;
    for (const ModelObject& o : text.text_mesh.subobjects)
        if (!object && o.name == key)
            object = &o;
    ASSERT_NE(object, nullptr) << key;
    const RecordedDraw& draw = rec.draws()[d];
    EXPECT_STREQ(draw.call, "glDrawElements");
    EXPECT_EQ(draw.mode, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(draw.count, 3 * object->count);
    EXPECT_EQ(draw.index_type, (GLenum)GL_UNSIGNED_INT);
    EXPECT_EQ((size_t)draw.indices, 12u * object->first);
    ASSERT_NE(draw.attribute(0), nullptr);
    EXPECT_EQ(draw.attribute(0)->buffer, text.text_vbo);
    EXPECT_EQ(draw.attribute(0)->size, 3);
}
