// What the model fuzz targets share: the input as an open file, no texture
// loading, and the check that triangles name only vertices that were read.
#pragma once
#include "Model.h"
#include <cstdio>

inline GLuint no_texture(const char*, bool)
{
    return 0;
}

// Null for an empty input.
inline FILE* open_input(const uint8_t* data, size_t size)
{
    model_texture_loader = no_texture;
    return size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : nullptr;
}

inline void check_triangles(const Model& model)
{
    for (const ModelTriangle& t : model.triangles)
        for (uint32_t v : t.v)
            if (v >= model.vertices.size())
                __builtin_trap();
}
