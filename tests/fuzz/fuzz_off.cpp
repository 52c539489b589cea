// OFF models: any input is read or rejected without a fault, and every
// triangle kept names vertices that were read.
#include "fuzz_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = open_input(data, size);
    if (!file)
        return 0;
    Model model;
    model.parse_off(file);
    std::fclose(file);
    check_triangles(model);
    return 0;
}
