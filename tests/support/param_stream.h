// The shared parameter stream as tests see it (header only).
#pragma once
#include "ParamSequence.h"

// The value a one-range (0 to 1) instance draws next: the stream's second
// draw from here, after the one for its variant.
inline float param_stream_probe()
{
    ParamSequence next;
    ParamSection probe;
    ParamVariant v;
    v.ranges["x"] = {0, 1};
    v.weight = 1;
    probe.variants.push_back(v);
    probe.count = 1;
    next.sections.push_back(probe);
    next.generate();
    return next.steps[0].values.at("x");
}
