/*
 * Expands each section into count steps, in section order. The running weight totals are rebuilt
 * first; then a step spends one draw on picking its variant and one per range in key order, so a
 * change to a count or a range shifts the draws of all that follows.
 */
#include "ParamSequence.h"
#include "Rng.h"

// One stream for every sequence of the process: the instances depend on the
// order in which the scenes generate.
static Rng& param_rng()
{
    static Rng rng = param_sequence_rng_state.make();
    return rng;
}

static float random_unit()
{
    return param_rng().unit();
}

void reset_param_sequence_rng()
{
    param_rng() = param_sequence_rng_state.make();
}

static float lerp(float a, float b, float t)
{
    return (float)((1.0 - t) * a + (double)t * b);
}

void ParamSequence::generate()
{
    steps.clear();
    for (ParamSection& section : sections) {
        float total = 0;
        for (ParamVariant& variant : section.variants) {
            total += variant.weight;
            variant.cumulative_weight = total;
        }
        for (int i = 0; i < section.count; ++i) {
            ParamStep step = {&section, {}};
            // The product of two floats is exact in double.
            double r = (double)random_unit() * total;
            for (const ParamVariant& variant : section.variants) {
                // With weights 1 and 3 the totals are 1 and 4: a draw of 0.5 gives r = 2, past the
                // first variant and within the second.
                if (variant.cumulative_weight >= r) {
                    for (const auto& range : variant.ranges)
                        step.values[range.first] = lerp(range.second.low, range.second.high, random_unit());
                    break;
                }
            }
            float& height = step.values["height"];
            // A variant without a "height" range reads 0 here and so gets height_from.
            height = lerp(section.height_from, section.height_to, height);
            step.values["distance"] *= section.distance_scale;
            steps.push_back(std::move(step));
        }
    }
}
