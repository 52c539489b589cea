/*
 * Checks how a ParamSequence expands its sections into steps, by replaying the random stream draw
 * by draw. For each step, generate() takes one draw for the variant and then one for each of that
 * variant's ranges in key order. The stream is shared by all sequences and outlives them, so the
 * fixture resets it before each test and keeps a second generator in the same starting state. That
 * copy must take the same number of draws in the same order, or each later expectation is off.
 */
#include "ParamSequence.h"
#include "Rng.h"
#include <gtest/gtest.h>
#include <type_traits>

namespace {

// Each step holds the address of an element of sections, so a memberwise copy would leave the new
// steps pointing into the old object.
static_assert(!std::is_copy_constructible<ParamSequence>::value, "steps point into sections");
static_assert(!std::is_copy_assignable<ParamSequence>::value, "steps point into sections");

// Every test starts the shared stream afresh and follows it with its own copy.
class ParamSequenceTest : public ::testing::Test {
protected:
    void SetUp() override { reset_param_sequence_rng(); }
    // googletest builds a new fixture object for each test, so this copy is back at the first draw
    // whenever SetUp has reset the shared stream.
    Rng draws = param_sequence_rng_state.make();
};

ParamVariant variant(std::map<std::string, ParamRange> ranges, float weight)
{
    ParamVariant v;
    v.ranges = std::move(ranges);
    v.weight = weight;
    return v;
}

TEST_F(ParamSequenceTest, WeightedChoiceTakesOneDrawThenOnePerRange)
{
    ParamSequence seq;
    ParamSection section;
    section.variants.push_back(variant({{"a", {0, 1}}}, 1));
    section.variants.push_back(variant({{"b", {0, 1}}, {"c", {5, 5}}}, 3));
    section.count = 200;
    seq.sections.push_back(section);
    seq.generate();

    // Weights 1 and 3 add up to 1 and 4. The draw is scaled by the total 4, so the first variant
    // is taken when r * 4 <= 1, that is for r up to 0.25.
    EXPECT_EQ(seq.sections[0].variants[0].cumulative_weight, 1);
    EXPECT_EQ(seq.sections[0].variants[1].cumulative_weight, 4);
    ASSERT_EQ(seq.steps.size(), 200u);
    int firsts = 0;
    for (const ParamStep& step : seq.steps) {
        float r = draws.unit();
        float u = draws.unit();
        if ((double)r * 4 <= 1) {
            ++firsts;
            // The variant has no range for distance or height, yet both keys are present in the
            // step.
            EXPECT_EQ(step.values, (std::map<std::string, float>{{"a", u}, {"distance", 0}, {"height", 0}}));
        } else {
            draws.unit(); // "c"
            EXPECT_EQ(step.values, (std::map<std::string, float>{{"b", u}, {"c", 5}, {"distance", 0}, {"height", 0}}));
        }
    }
    // About 200 / 4 = 50 first choices are expected; the wide bounds only rule out a choice that
    // ignores the weights.
    EXPECT_GT(firsts, 20);
    EXPECT_LT(firsts, 80);
}

TEST_F(ParamSequenceTest, FullExpansionFollowsTheStream)
{
    ParamSequence seq;
    ParamSection band;
    band.height_from = -4;
    band.height_to = 4;
    band.distance_scale = 5;
    band.count = 3;
    // Drawn in byte order: distance, height, rot_spd_x, rot_x.
    band.variants.push_back(variant({{"rot_x", {7, 7}}, {"height", {-1, 3}}, {"rot_spd_x", {2, 4}},
                                     {"distance", {0, 1}}},
                                    2));
    seq.sections.push_back(band);

    ParamSection empty_band = band;
    // A count of 0 adds no steps and takes no draws, but the section keeps its place, so the steps
    // after it point to sections[2]. The total is 3 + 0 + 2 = 5.
    empty_band.count = 0;
    seq.sections.push_back(empty_band);

    ParamSection no_variants;
    no_variants.height_from = 1.5f;
    no_variants.height_to = 9;
    no_variants.distance_scale = 3;
    no_variants.count = 2;
    seq.sections.push_back(no_variants);
    seq.generate();

    ASSERT_EQ(seq.steps.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const ParamStep& step = seq.steps[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(step.section, &seq.sections[0]);
        draws.unit(); // the variant
        float distance = draws.unit();
        float h = draws.unit();
        float spd = draws.unit();
        draws.unit(); // constants take a draw too
        ASSERT_EQ(step.values.size(), 4u);
        EXPECT_FLOAT_EQ(step.values.at("distance"), distance * 5);
        // The drawn value, from -1 to 3, is a position between height_from and height_to and may
        // lie outside them. A draw of 0 gives -4 + 8 * -1 = -12, a draw of 0.5 gives 4, and a draw
        // of 1 gives 20.
        float height = -4 + 8 * (-1 + 4 * h);
        EXPECT_NEAR(step.values.at("height"), height, 1e-5);
        EXPECT_GE(step.values.at("height"), -12);
        EXPECT_LE(step.values.at("height"), 20);
        EXPECT_FLOAT_EQ(step.values.at("rot_spd_x"), 2 + 2 * spd);
        EXPECT_EQ(step.values.at("rot_x"), 7);
    }
    for (int i = 3; i < 5; ++i) {
        const ParamStep& step = seq.steps[i];
        EXPECT_EQ(step.section, &seq.sections[2]);
        // The choice takes its draw even with no variants. Distance then stays 0 whatever the
        // scale, and height stays at height_from.
        draws.unit();
        EXPECT_EQ(step.values, (std::map<std::string, float>{{"distance", 0}, {"height", 1.5f}}));
    }

    // A second expansion replaces the first and continues the stream.
    seq.sections.resize(1);
    // By now 3 * 5 + 2 = 17 draws are used. The single new step takes the 18th for its variant and
    // the 19th for distance, the first key in order.
    seq.sections[0].count = 1;
    seq.generate();
    ASSERT_EQ(seq.steps.size(), 1u);
    draws.unit();
    EXPECT_FLOAT_EQ(seq.steps[0].values.at("distance"), draws.unit() * 5);
}

TEST_F(ParamSequenceTest, SequencesShareOneStream)
{
    ParamSequence first, second;
    ParamSection section;
    section.count = 2; // no variants: one draw each
    first.sections.push_back(section);
    section.count = 1;
    section.variants.push_back(variant({{"a", {0, 1}}}, 1));
    second.sections.push_back(section);

    first.generate();
    second.generate();
    // Two draws went to the first sequence and one to the second's variant choice, so the value of
    // "a" is the fourth.
    for (int i = 0; i < 3; ++i)
        draws.unit();
    EXPECT_EQ(second.steps[0].values.at("a"), draws.unit());

    reset_param_sequence_rng();
    second.generate();
    Rng fresh = param_sequence_rng_state.make();
    // After the reset the first sequence is not expanded again, so "a" is now the second draw.
    fresh.unit();
    EXPECT_EQ(second.steps[0].values.at("a"), fresh.unit());
}

} // namespace
