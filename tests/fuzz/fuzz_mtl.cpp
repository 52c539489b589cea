// MTL material libraries: any input is read or rejected without a fault, and
// materials point only at the library's own texture entries. Textures are
// not loaded.
#include "fuzz_models.h"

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
