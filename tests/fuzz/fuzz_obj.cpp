// OBJ models: any input is read or rejected without a fault, and what is kept
// points only at what was read. Libraries it names are looked up in the
// working directory; textures are not loaded.
#include "Model.h"
#include <cstdio>

namespace {

GLuint no_texture(const char*, bool)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    model_texture_loader = no_texture;
    FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : nullptr;
    if (!file)
        return 0;
    Model model;
    model.parse_obj(file);
    std::fclose(file);
    for (const ModelTriangle& t : model.triangles)
        for (uint32_t v : t.v)
            if (v >= model.vertices.size())
                __builtin_trap();
    for (const ModelObject& o : model.subobjects)
        if (o.first < 0 || o.count < 0 || (size_t)o.first + o.count > model.triangles.size())
            __builtin_trap();
    model.centre();
    free_material_libraries();
    return 0;
}
