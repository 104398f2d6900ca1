#include <gtest/gtest.h>

#include "engine/dice/KXPatternComplexity.h"

namespace
{
struct PatternCase
{
    const char* name;
    int active;  // steps 0.. switched on
    bool varied; // three pitches, two volumes, two densities, two pans among them
    KXTrackRange range;
    int expected;
};

KXTrackBase::Steps makePattern(int active, bool varied)
{
    auto steps = KXTrackBase::defaultSteps();
    for (int i = 0; i < active; ++i)
    {
        auto& s = steps[(size_t)i];
        s.active = true;
        if (varied)
        {
            s.pitch = (uint8_t)(60 + i % 3);
            s.volume = (uint8_t)(i % 2 == 0 ? 100 : 90);
            s.density = (uint8_t)(i % 2);
            s.pan = (int8_t)(i % 2 == 0 ? 0 : -10);
        }
    }
    return steps;
}
} // namespace

TEST(KXPatternComplexityTest, RatesActiveShareAndVariety)
{
    const PatternCase cases[] = {
        {"empty pattern", 0, false, {0, 31}, 0},
        {"empty range", 16, true, {7, 7}, 0},
        {"reversed range", 16, true, {9, 3}, 0},
        {"four plain steps", 4, false, {0, 31}, 1},  // (0.25 + 2 + 1/3) / 2
        {"eight plain steps", 8, false, {0, 31}, 2}, // (0.25 + 4 + 1/3) / 2
        {"sixteen plain steps", 16, false, {0, 31}, 4},
        {"twenty plain steps", 20, false, {0, 31}, 4}, // the share is capped at half the range
        {"sixteen varied steps", 16, true, {0, 31}, 5},
        {"two varied steps", 2, true, {0, 31}, 1}, // (0.5 + 1 + 0.25 + 2/3 + 0.25) / 2
        {"short range, half active", 4, false, {0, 7}, 4},
        // Past the last step (only a damaged document holds such ends): read as ending at step 31.
        {"range end beyond the pattern", 16, true, {0, 200}, 5},
        {"range start beyond the pattern", 16, true, {40, 50}, 0},
    };
    for (const auto& c : cases)
    {
        const auto steps = makePattern(c.active, c.varied);
        EXPECT_EQ(computePatternComplexity(steps.data(), packTrackRange(c.range)), c.expected) << c.name;
    }
}

TEST(KXPatternComplexityTest, LastStepOfTheRangeIsNotExamined)
{
    auto steps = KXTrackBase::defaultSteps();
    steps[31].active = true;
    EXPECT_EQ(computePatternComplexity(steps.data(), packTrackRange({0, 31})), 0);

    // A range end past the pattern never reaches beyond step 31 either.
    EXPECT_EQ(computePatternComplexity(steps.data(), packTrackRange({0, 255})), 0);

    steps[31].active = false;
    steps[30].active = true;
    EXPECT_EQ(computePatternComplexity(steps.data(), packTrackRange({0, 31})), 1); // (0.25 + 0.5 + 1/3) / 2
    EXPECT_EQ(computePatternComplexity(steps.data(), (uint16_t)(0 | (31 << 8))), 1);
}
