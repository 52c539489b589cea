// OBJ models: any input is read or rejected without a fault, and what is kept
// points only at what was read. Libraries it names are looked up in the
// working directory; textures are not loaded.
#include "fuzz_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = open_input(data, size);
    if (!file)
        return 0;
    Model model;
    model.parse_obj(file);
    std::fclose(file);
    check_triangles(model);
    for (const ModelObject& o : model.subobjects)
        if (o.first < 0 || o.count < 0 || (size_t)o.first + o.count > model.triangles.size())
            __builtin_trap();
    model.centre();
    free_material_libraries();
    return 0;
}
