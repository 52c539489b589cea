// MTL material libraries: any input is read or rejected without a fault;
// texture entries are shared per path. Textures are not loaded.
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
    MaterialLibrary library;
    library.parse_mtl(file);
    std::fclose(file);
    for (const auto& entry : library.materials) {
        const Material* m = entry.second;
        for (GLuint* texture : {m->diffuse_texture, m->specular_texture}) {
            if (!texture)
                continue;
            bool owned = false;
            for (const auto& t : library.textures)
                owned = owned || t.second == texture;
            if (!owned)
                __builtin_trap();
        }
    }
    return 0;
}
