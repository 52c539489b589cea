// MTL material libraries: any input is read or rejected without a fault,
// materials point only at the library's own texture entries, and their
// colours are finite, the diffuse one inside [0, 1]. Textures are not loaded.
#include "fuzz_models.h"
#include <cmath>

namespace {

bool in_unit(float c)
{
    return c >= 0 && c <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = open_input(data, size);
    if (!file)
        return 0;
    MaterialLibrary library;
    library.parse_mtl(file);
    std::fclose(file);
    for (const auto& entry : library.materials) {
        const Material* m = entry.second;
        if (!in_unit(m->diffuse.x) || !in_unit(m->diffuse.y) || !in_unit(m->diffuse.z) ||
            !std::isfinite(m->specular.x) || !std::isfinite(m->specular.y) || !std::isfinite(m->specular.z) ||
            !std::isfinite(m->specular_intensity))
            __builtin_trap();
        for (GLuint* texture : {m->diffuse_texture, m->specular_texture}) {
            bool owned = texture == nullptr;
            for (const auto& t : library.textures)
                owned = owned || t.second == texture;
            if (!owned)
                __builtin_trap();
        }
    }
    return 0;
}
