// OFF models: any input is read or rejected without a fault, and every
// triangle kept names vertices that were read.
#include "Model.h"
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : nullptr;
    if (!file)
        return 0;
    Model model;
    model.parse_off(file);
    std::fclose(file);
    for (const ModelTriangle& t : model.triangles)
        for (uint32_t v : t.v)
            if (v >= model.vertices.size())
                __builtin_trap();
    return 0;
}
