// Bands of randomly parameterised instances: each section holds weighted
// variants of named value ranges; generate() draws one variant and one value
// per range for every instance.
#pragma once
#include <map>
#include <string>
#include <vector>

struct ParamRange {
    float low;  // value at draw 0
    float high; // value at draw 1
};

struct ParamVariant {
    std::map<std::string, ParamRange> ranges;
    float weight = 0;
    float cumulative_weight = 0; // written by generate()
};

struct ParamSection {
    std::vector<ParamVariant> variants;
    float height_from = 0; // height at a drawn "height" of 0
    float height_to = 0;   // height at a drawn "height" of 1
    float distance_scale = 0;
    int count = 0;
};

struct ParamStep {
    const ParamSection* section; // points into the sequence's sections
    std::map<std::string, float> values;
};

// Not copyable: steps point into sections. Add no section after generate().
struct ParamSequence {
    std::vector<ParamSection> sections;
    std::vector<ParamStep> steps;

    ParamSequence() = default;
    ParamSequence(const ParamSequence&) = delete;
    ParamSequence& operator=(const ParamSequence&) = delete;

    // Replaces steps with a new expansion of every section, continuing the
    // random stream that all sequences of the process share.
    void generate();
};

// Test-only: puts the shared generator back into its starting state.
void reset_param_sequence_rng();
