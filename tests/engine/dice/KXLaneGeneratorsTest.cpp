/*
 * Checks the generators that fill a track's lanes with random values: the ranges they draw from,
 * the order and number of their draws, and what holds a value in place. The fixture seeds the dice
 * of track 3, and the generators take their numbers from that one stream, so a second juce::Random
 * with the same seed can replay them as long as it draws in the same order. Equal seeds afterwards
 * show that no draw was added or left out. Most tests look at the generated arrays directly, while
 * the lock tests go through regenerateLane(), which writes into the track.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/dice/KXDice.h"
#include "engine/dice/KXLaneGenerators.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "testing/AllocationCounter.h"
#include "tests/engine/FakeEngineHost.h"

namespace
{
// A constant seed makes each run of the tests produce the same values.
constexpr juce::int64 seed = 0x5EED1234;

int countSet(const std::vector<bool>& flags)
{
    return (int)std::count(flags.begin(), flags.end(), true);
}

KXSequencerMode laneOf(int lane)
{
    return static_cast<KXSequencerMode>(lane);
}
} // namespace

class KXLaneGeneratorsTest : public ::testing::Test
{
protected:
    KXLaneGeneratorsTest() { dice().random.setSeed(seed); }

    KXTrack& track(int n = 3) { return *manager.getTrack(n); }
    KXDice& dice() { return track().getDice(); }
    void setComplexity(int percent) { manager.globalComplexityPercentage = (uint8_t)percent; }
    // Stores the value first and then switches it on. All other arguments are false, so the
    // track's steps stay as they are and only later generation sees the value.
    void fix(KXSequencerMode lane, int32_t value)
    {
        dice().setFixedValueStepper(lane, value, false, false, false);
        dice().setFixedValueActive(lane, true, false, false, false);
    }

    std::vector<bool> steps(bool linearGroup = false)
    {
        // The generator only turns flags on, so it has to start from a cleared list of NumSteps
        // entries.
        std::vector<bool> flags(NumSteps, false);
        dice().generateSteps(flags, linearGroup);
        return flags;
    }

    KXPlayhead playhead;
    engine_testing::FakeEngineHost manager{playhead};
};

// ---------------------------------------------------------------------------------------------
// Complexity tables

struct ComplexityCase
{
    int percent;
    // The ranges hold the smallest and the largest value seen, both included, so {0, 2} stands for
    // 0, 1 and 2.
    juce::Range<int> steps, density;
    // How many different steps get a density in one generation.
    int densitySteps;
    juce::Range<int> pitch, volume, pan;
};

// Bounds reached over many seeded generations: each lane draws over exactly its row.
TEST_F(KXLaneGeneratorsTest, ComplexitySelectsEachLanesRow)
{
    // The rows sit at the edges between table entries: 5 and 10 give the same bounds, while 11
    // already gives wider ones, and 40 and 41 differ in the same way.
    const ComplexityCase cases[] = {
        {0, {0, 0}, {0, 0}, 0, {60, 60}, {100, 100}, {0, 0}},
        {5, {0, 2}, {0, 0}, 0, {60, 60}, {100, 100}, {-5, 5}},
        {10, {0, 2}, {0, 0}, 0, {60, 60}, {100, 100}, {-5, 5}},
        {11, {0, 3}, {0, 1}, 1, {48, 72}, {80, 100}, {-10, 10}},
        {40, {1, 5}, {0, 3}, 1, {36, 84}, {70, 110}, {-20, 20}},
        {41, {2, 6}, {0, 4}, 2, {36, 84}, {60, 120}, {-25, 25}},
        {70, {3, 10}, {0, 5}, 2, {24, 84}, {40, 120}, {-35, 35}},
        {91, {6, 16}, {0, 5}, 5, {0, 127}, {0, 127}, {-50, 50}},
        {100, {6, 16}, {0, 5}, 5, {0, 127}, {0, 127}, {-50, 50}},
        // Only a damaged document brings these: they read the last rows, never past them.
        {101, {6, 16}, {0, 5}, 5, {0, 127}, {0, 127}, {-50, 50}},
        {255, {6, 16}, {0, 5}, 5, {0, 127}, {0, 127}, {-50, 50}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        setComplexity(c.percent);
        // Seeding again for each row keeps its result independent of the rows before it.
        dice().random.setSeed(seed);

        // The minima start at or above anything a lane can give and the maxima at or below it, so
        // the first run sets them.
        int minCount = NumSteps, maxCount = 0;
        int minDensity = 99, maxDensity = -1, maxDensitySteps = 0;
        int minPitch = 999, maxPitch = -1, minVolume = 999, maxVolume = -1, minPan = 999, maxPan = -999;
        // Pitch, volume and pan give 32 values a run, 9600 in all. Over the widest row of 128
        // notes that is about 75 for each note, enough for both ends to turn up. The step count
        // gives only one value a run, but has at most eleven to cover.
        for (int run = 0; run < 300; ++run)
        {
            const int count = countSet(steps());
            minCount = std::min(minCount, count);
            maxCount = std::max(maxCount, count);

            KXDice::LaneValues density, pitch, volume;
            KXDice::PanValues pan;
            dice().generateDensity(density);
            // On false the array is left unwritten, and the loop below would then read values that
            // were never set, so the test stops here.
            ASSERT_TRUE(dice().generatePitch(pitch));
            dice().generateVolume(volume);
            dice().generatePan(pan);
            const int withDensity =
                (int)std::count_if(density.begin(), density.end(), [](auto d) { return d > 0; });
            maxDensitySteps = std::max(maxDensitySteps, withDensity);
            for (int s = 0; s < NumSteps; ++s)
            {
                minDensity = std::min<int>(minDensity, density[s]);
                maxDensity = std::max<int>(maxDensity, density[s]);
                minPitch = std::min<int>(minPitch, pitch[s]);
                maxPitch = std::max<int>(maxPitch, pitch[s]);
                minVolume = std::min<int>(minVolume, volume[s]);
                maxVolume = std::max<int>(maxVolume, volume[s]);
                minPan = std::min<int>(minPan, pan[s]);
                maxPan = std::max<int>(maxPan, pan[s]);
            }
        }
        EXPECT_EQ(juce::Range<int>(minCount, maxCount), c.steps);
        EXPECT_EQ(juce::Range<int>(minDensity, maxDensity), c.density);
        // A drawn density may itself be 0 and is then not counted, so this can only be an upper
        // limit. The exact number is checked with a fixed value below.
        EXPECT_LE(maxDensitySteps, c.densitySteps);
        EXPECT_EQ(juce::Range<int>(minPitch, maxPitch), c.pitch);
        EXPECT_EQ(juce::Range<int>(minVolume, maxVolume), c.volume);
        EXPECT_EQ(juce::Range<int>(minPan, maxPan), c.pan);

        // A fixed density shows how many distinct steps receive a value.
        fix(KXSequencerMode::Density, 3);
        // With 3 in place of the drawn values, each chosen step can be told from the rest, and a
        // step chosen twice would lower the count.
        KXDice::LaneValues density;
        dice().generateDensity(density);
        EXPECT_EQ(std::count(density.begin(), density.end(), 3), c.densitySteps);
        EXPECT_EQ(std::count(density.begin(), density.end(), 0), NumSteps - c.densitySteps);
        // Switched off again, as the next row has to draw its densities.
        dice().setFixedValueActive(KXSequencerMode::Density, false, false, false, false);
    }
}

TEST_F(KXLaneGeneratorsTest, ComplexityZeroDrawsOnlyForPitch)
{
    setComplexity(0);
    // The seed is the generator's whole state and moves with each draw, so comparing it before and
    // after shows whether anything was drawn.
    const auto before = dice().random.getSeed();

    EXPECT_EQ(countSet(steps()), 0);
    KXDice::LaneValues density, volume;
    KXDice::PanValues pan;
    dice().generateDensity(density);
    dice().generateVolume(volume);
    dice().generatePan(pan);
    EXPECT_EQ(dice().random.getSeed(), before);
    EXPECT_TRUE(std::all_of(density.begin(), density.end(), [](auto v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(volume.begin(), volume.end(), [](auto v) { return v == 100; }));
    EXPECT_TRUE(std::all_of(pan.begin(), pan.end(), [](auto v) { return v == 0; }));

    // Pitch draws once per step even over the single note 60.
    KXDice::LaneValues pitch;
    ASSERT_TRUE(dice().generatePitch(pitch));
    EXPECT_TRUE(std::all_of(pitch.begin(), pitch.end(), [](auto v) { return v == 60; }));
    // nextInt(1) can only return 0 but still advances the state, so the replay needs the same 32
    // calls.
    juce::Random replay(before);
    for (int s = 0; s < NumSteps; ++s)
        replay.nextInt(1);
    EXPECT_EQ(dice().random.getSeed(), replay.getSeed());

    // D major has no C: nothing is written and nothing drawn.
    dice().setPitchScaleId(3);
    ASSERT_EQ(dice().getPitchScale().degrees, (std::set<uint8_t>{0, 2, 4, 5, 7, 9, 11}));
    // On root 2 the note 60 is (60 + 10) % 12 = 10 semitones above the root, and 10 is not among
    // the degrees. Since 60 is the only note allowed at complexity 0, no candidate is left.
    dice().setScaleRoot(2);
    // A marker that generation would not produce here, to show that a refused call leaves the
    // array alone.
    pitch.fill(7);
    const auto beforeScale = dice().random.getSeed();
    EXPECT_FALSE(dice().generatePitch(pitch));
    EXPECT_TRUE(std::all_of(pitch.begin(), pitch.end(), [](auto v) { return v == 7; }));
    EXPECT_EQ(dice().random.getSeed(), beforeScale);
}

// ---------------------------------------------------------------------------------------------
// Reproducibility: the draws are the framework generator's, in the documented order.

TEST_F(KXLaneGeneratorsTest, SeededGeneratorsReplayTheirDraws)
{
    setComplexity(40); // Volume 70..110, Density row 2 (0..3, one step), Steps 1..5
    // Starts from the fixture's seed. The generators below share one stream, so swapping two of
    // them would mean swapping their replayed draws too.
    juce::Random replay(seed);

    KXDice::LaneValues volume;
    dice().generateVolume(volume);
    // nextInt(41) gives 0 to 40, so the volumes run from 70 to 110 with both ends included. There
    // is one draw per step, in step order.
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(volume[s], 70 + replay.nextInt(41));

    KXDice::LaneValues density;
    dice().generateDensity(density);
    const int position = replay.nextInt(32); // the step first, then its value
    const int value = replay.nextInt(4);
    // A drawn value of 0 is allowed, so in that case no step at all stands out.
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(density[s], s == position ? value : 0);

    const auto flags = steps();
    // 1 + nextInt(5) gives a count from 1 to 5, drawn before any position.
    const int count = 1 + replay.nextInt(5);
    std::vector<bool> expected(NumSteps, false);
    // A position that is already set costs a draw but adds no step, so the number of draws depends
    // on the repeats, and the replay has to loop in the same way.
    while (countSet(expected) < count)
        expected[(size_t)replay.nextInt(32)] = true;
    EXPECT_EQ(flags, expected);
    EXPECT_EQ(dice().random.getSeed(), replay.getSeed());

    // Another generator with the same seed gives the same lanes.
    auto& other = track(5).getDice();
    // The complexity belongs to the manager and holds for both tracks, so the seed is all the
    // other dice needs to match.
    other.random.setSeed(seed);
    KXDice::LaneValues otherVolume;
    other.generateVolume(otherVolume);
    EXPECT_EQ(otherVolume, volume);
}

TEST(KXShuffleEngineTest, UniformIndexFollowsTheMaskedRejection)
{
    // Values worked out by hand from the engine's sequence 48271, 182605794, ...
    KXShuffleEngine engine = KXShuffleEngine(1);
    // The results fit taking 1 off each engine output and keeping as many low bits as m needs. For
    // m = 1, 48270 keeps one bit and gives 0; for m = 2, 182605793 keeps two bits and gives 1. The
    // upper end m is included, so m = 4 can give 4.
    std::vector<uint32_t> drawn;
    for (uint32_t m : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 30u, 31u, 31u, 0u, 9u})
        drawn.push_back(uniformIndex(engine, 0, m));
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 1, 1, 4, 0, 2, 0, 24, 2, 30, 0, 2}));
    // 192302371 is the last output used above, for m = 9. An output is also the engine's state, so
    // an engine seeded with it must continue in the same way; an extra draw for m = 0 would shift
    // the two apart.
    EXPECT_EQ(engine(), KXShuffleEngine(192302371)()); // a range of one draws nothing

    // Seeded modulo 2^31 - 1, 0 becoming 1.
    juce::Random zero(0);
    // Has the same seed as zero, so its nextInt() is the number that makeShuffleEngine() takes
    // from the other one.
    juce::Random copy(0);
    auto fromZero = makeShuffleEngine(zero);
    // The cast comes before the modulo, so a negative draw becomes a large positive number and the
    // remainder cannot be negative.
    EXPECT_EQ(fromZero(), KXShuffleEngine((uint32_t)copy.nextInt() % 2147483647u)());
    EXPECT_EQ(KXShuffleEngine(0)(), 48271u);
    // The sum still fits 32 bits and leaves 5 after the modulo, so both engines start alike.
    EXPECT_EQ(KXShuffleEngine(2147483647u + 5u)(), KXShuffleEngine(5)());

    std::array<uint8_t, 10> list{};
    std::iota(list.begin(), list.end(), uint8_t(0));
    KXShuffleEngine shuffler(77);
    shuffleIndices(shuffler, list.data(), (int)list.size());
    auto sorted = list;
    std::sort(sorted.begin(), sorted.end());
    // Sorting must bring back 0 to 9, which shows that the shuffle only moves entries and loses or
    // doubles none. The check below shows that this seed does change the order.
    EXPECT_EQ(sorted, (std::array<uint8_t, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(list, sorted);
}

// ---------------------------------------------------------------------------------------------
// Fixed values

TEST_F(KXLaneGeneratorsTest, FixedValuesReplaceDraws)
{
    fix(KXSequencerMode::Volume, 90);
    fix(KXSequencerMode::Pan, -7);
    fix(KXSequencerMode::Pitch, 64);
    // 0 normally forces the simplest values and 200 lies past the table, yet neither may matter
    // once a value is fixed.
    for (int percent : {0, 40, 100, 200})
    {
        SCOPED_TRACE(percent);
        setComplexity(percent);
        const auto before = dice().random.getSeed();
        KXDice::LaneValues volume, pitch;
        KXDice::PanValues pan;
        dice().generateVolume(volume);
        dice().generatePan(pan);
        EXPECT_TRUE(dice().generatePitch(pitch));
        // Not even pitch draws here, although it draws once per step over a single allowed note
        // when it is not fixed.
        EXPECT_EQ(dice().random.getSeed(), before);
        EXPECT_TRUE(std::all_of(volume.begin(), volume.end(), [](auto v) { return v == 90; }));
        EXPECT_TRUE(std::all_of(pan.begin(), pan.end(), [](auto v) { return v == -7; }));
        EXPECT_TRUE(std::all_of(pitch.begin(), pitch.end(), [](auto v) { return v == 64; }));
    }
}

TEST_F(KXLaneGeneratorsTest, FixedDensityAndStepCountDrawOnlyPositions)
{
    setComplexity(100);
    fix(KXSequencerMode::Density, 3);
    juce::Random replay(seed);
    KXDice::LaneValues density;
    dice().generateDensity(density);
    // Each pick draws from the positions still left: 32, 31, 30, 29 and then 28. The five steps
    // are therefore distinct without any repeated attempts. The fixed value itself takes no draw.
    for (int pick = 0; pick < 5; ++pick)
        replay.nextInt(32 - pick);
    EXPECT_EQ(dice().random.getSeed(), replay.getSeed());
    EXPECT_EQ(std::count(density.begin(), density.end(), 3), 5);

    // A fixed density replaces the drawn values but not the number of steps that receive one, and
    // that number is 0 at this complexity.
    setComplexity(0);
    dice().generateDensity(density);
    EXPECT_EQ(std::count(density.begin(), density.end(), 0), NumSteps);

    // The count is fixed: no draw for it, then one draw per placing attempt.
    setComplexity(100);
    fix(KXSequencerMode::Steps, 4);
    const auto flags = steps();
    EXPECT_EQ(countSet(flags), 4);
    // The replay goes on from where the densities left it. It still fits because the generation at
    // complexity 0 drew nothing.
    std::vector<bool> expected(NumSteps, false);
    while (countSet(expected) < 4)
        expected[(size_t)replay.nextInt(32)] = true;
    EXPECT_EQ(flags, expected);

    fix(KXSequencerMode::Steps, 0);
    const auto before = dice().random.getSeed();
    EXPECT_EQ(countSet(steps()), 0);
    EXPECT_EQ(dice().random.getSeed(), before);

    // Stored past the control's range, the count still ends at all 32 steps.
    dice().fixedValue[(size_t)KXSequencerMode::Steps] = 40;
    EXPECT_EQ(countSet(steps()), NumSteps);
}

// ---------------------------------------------------------------------------------------------
// Scale and pitch range

TEST_F(KXLaneGeneratorsTest, PitchesSnapToTheScaleUpwardsFirst)
{
    dice().setPitchScaleId(3); // the seven degrees of a major scale
    dice().setFixedPitchRangeActive(true);
    // Both ends are included, which makes 13 notes to draw from.
    dice().setFixedPitchRangeStepper({60, 72});

    juce::Random replay(seed);
    KXDice::LaneValues pitch;
    ASSERT_TRUE(dice().generatePitch(pitch));
    // The drawn note, then the snapped one: 66 gives 67, 63 gives 64.
    const int snapped[] = {60, 62, 62, 64, 64, 65, 67, 67, 69, 69, 71, 71, 72};
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(pitch[s], snapped[replay.nextInt(13)]);

    // Near the range end the clamped probe repeats 61 until 60 is reached.
    dice().setFixedPitchRangeStepper({60, 61});
    ASSERT_TRUE(dice().generatePitch(pitch));
    EXPECT_TRUE(std::all_of(pitch.begin(), pitch.end(), [](auto v) { return v == 60; }));

    // Every pitch belongs to the scale on its root, over the whole note range.
    dice().setFixedPitchRangeActive(false);
    dice().setScaleRoot(2);
    setComplexity(100);
    for (int run = 0; run < 20; ++run)
    {
        ASSERT_TRUE(dice().generatePitch(pitch));
        // Adding 10 equals subtracting the root 2 within an octave and avoids negative numbers: 62
        // gives 72 % 12 = 0, the root itself.
        for (auto p : pitch)
            EXPECT_TRUE(dice().getPitchScale().degrees.count((uint8_t)((p + 10) % 12)) == 1) << (int)p;
    }
}

TEST_F(KXLaneGeneratorsTest, PitchRangeBeyondNoteNumbersIsBounded)
{
    dice().setFixedPitchRangeActive(true);
    // The setter keeps the 300, so it is the generator that must stop at 127, the highest note
    // number.
    dice().setFixedPitchRangeStepper({100, 300});
    KXDice::LaneValues pitch;
    for (int run = 0; run < 20; ++run)
    {
        ASSERT_TRUE(dice().generatePitch(pitch));
        for (auto p : pitch)
        {
            EXPECT_GE(p, 100);
            EXPECT_LE(p, 127);
        }
    }

    // The whole range lies above the last note, so nothing can be drawn and the array must keep
    // its contents.
    dice().setFixedPitchRangeStepper({200, 300});
    pitch.fill(9);
    EXPECT_FALSE(dice().generatePitch(pitch));
    EXPECT_EQ(pitch[0], 9);

    // Back to a full range, so that the empty scale is the only possible reason for the refusal
    // below.
    dice().setFixedPitchRangeStepper({0, 127});
    dice().pitchScale.degrees.clear();
    EXPECT_FALSE(dice().generatePitch(pitch));
}

// ---------------------------------------------------------------------------------------------
// Linear group

class KXLinearGroupTest : public KXLaneGeneratorsTest
{
protected:
    KXLinearGroupTest()
    {
        // Tracks 0..3 form the group; track 5 plays outside it and takes no steps away.
        for (int t : {0, 1, 2, 3})
            track(t).setLinearGroupActive(true);
        // Pairs of track and step. Tracks 0 to 2 occupy five steps between them; step 20 belongs
        // to track 3, the one being generated, and does not count against it.
        const std::pair<int, int> active[] = {{0, 0}, {0, 4}, {1, 8}, {2, 12}, {2, 13}, {3, 20}};
        for (auto [t, s] : active)
            track(t).setStepActive((uint8_t)s, true);
        for (uint8_t s = 16; s < 32; ++s)
            track(5).setStepActive(s, true);
        // A fixed count keeps the count itself out of the draws and makes the expected numbers
        // exact.
        fix(KXSequencerMode::Steps, 20);
    }

    // The five steps held by tracks 0 to 2 in the constructor's table; the two lists have to be
    // changed together.
    static bool takenByOthers(int step)
    {
        return step == 0 || step == 4 || step == 8 || step == 12 || step == 13;
    }
};

TEST_F(KXLinearGroupTest, SharesTheStepsAmongTheGroup)
{
    manager.selectedTrack = 0; // all tracks: each of the four members gets 32 / 4
    auto flags = steps(true);
    // 20 steps were asked for, but the share of 32 / 4 = 8 is smaller and wins.
    EXPECT_EQ(countSet(flags), 8);
    for (int s = 0; s < NumSteps; ++s)
        if (takenByOthers(s))
            EXPECT_FALSE(flags[(size_t)s]) << s;

    // Selection numbers are one higher than track indices, with 0 standing for all tracks.
    manager.selectedTrack = 4; // track 3 alone: no cap
    flags = steps(true);
    EXPECT_EQ(countSet(flags), 20);
    for (int s = 0; s < NumSteps; ++s)
        if (takenByOthers(s))
            EXPECT_FALSE(flags[(size_t)s]) << s;

    fix(KXSequencerMode::Steps, 32); // more than is free: every free step
    // 32 less the five taken steps leaves 27. The result stops there instead of using a step of
    // another member.
    EXPECT_EQ(countSet(steps(true)), NumSteps - 5);
}

TEST_F(KXLinearGroupTest, ShuffleSeedIsDrawnEvenWithNothingFree)
{
    // Track 1 alone now holds each step, so no position is free for track 3.
    for (uint8_t s = 0; s < NumSteps; ++s)
        track(1).setStepActive(s, true);
    juce::Random replay(seed);
    EXPECT_EQ(countSet(steps(true)), 0);
    // One draw seeds the shuffle and is made before the result is known to be empty. Leaving it
    // out in this case would shift all later draws from the same seed.
    replay.nextInt();
    EXPECT_EQ(dice().random.getSeed(), replay.getSeed());
}

// ---------------------------------------------------------------------------------------------
// Locks, at every complexity

class KXLaneLocksTest : public KXLaneGeneratorsTest
{
protected:
    KXLaneLocksTest()
    {
        // Each field differs from what a generation at complexity 0 writes (off, 0, 60, 100, 0),
        // so an overwritten step can be told from a kept one.
        KXTrackBase::Step held;
        held.active = true;
        held.density = 4;
        held.pitch = 33;
        held.volume = 11;
        held.pan = -44;
        for (uint8_t s : lockedSteps)
        {
            track().setStep(s, held);
            track().setStepLock(s, true);
        }
    }

    // isLocked() repeats this list and has to change with it.
    static constexpr uint8_t lockedSteps[] = {5, 17, 31};
    static bool isLocked(int s) { return s == 5 || s == 17 || s == 31; }
};

TEST_F(KXLaneLocksTest, LockedStepsAndLanesKeepTheirValues)
{
    for (int percent : {0, 40, 100, 101, 255})
    {
        SCOPED_TRACE(percent);
        setComplexity(percent);
        for (int locked = 0; locked < NumSequencerModes; ++locked)
        {
            SCOPED_TRACE(locked);
            dice().setLockUnit(laneOf(locked), true);
            // A copy taken before any lane is generated; the reference taken afterwards shows the
            // track's new contents.
            const auto before = track().getSteps();

            for (int lane = 0; lane < NumSequencerModes; ++lane)
                EXPECT_EQ(regenerateLane(track(), laneOf(lane)), lane != locked);

            const auto& after = track().getSteps();
            for (int s = 0; s < NumSteps; ++s)
            {
                if (isLocked(s))
                {
                    // On a locked step all fields must stay, including those of lanes that are not
                    // locked.
                    EXPECT_EQ(after[(size_t)s], before[(size_t)s]) << s;
                    continue;
                }
                const auto& a = after[(size_t)s];
                const auto& b = before[(size_t)s];
                // Ordered by lane number, because the number of the locked lane is used as the
                // index. A change to the lane order has to be made here too.
                const bool kept[] = {a.active == b.active, a.density == b.density, a.pitch == b.pitch,
                                     a.volume == b.volume, a.pan == b.pan};
                // Only the locked lane can be checked, since a free lane may draw the value it
                // already had.
                EXPECT_TRUE(kept[locked]) << s;
            }
            // Unlocked again, so that exactly one lane is locked in each round.
            dice().setLockUnit(laneOf(locked), false);
        }
    }
}

TEST_F(KXLaneLocksTest, GeneratedLanesFollowTheComplexity)
{
    // At 0 every free step goes back to the simplest values; at 100 (and past it) they vary.
    setComplexity(100);
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        regenerateLane(track(), laneOf(lane));
    const auto& steps = track().getSteps();
    // Locked steps are left out because their volume of 11 would satisfy the check without any
    // generation.
    EXPECT_TRUE(
        std::any_of(steps.begin(), steps.end(), [](const auto& s) { return !s.lock && s.volume != 100; }));

    setComplexity(0);
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        regenerateLane(track(), laneOf(lane));
    for (int s = 0; s < NumSteps; ++s)
    {
        const auto& step = track().getStep(s);
        // The locked steps have been through both passes and still hold the note given by the
        // constructor.
        if (isLocked(s))
            EXPECT_EQ(step.pitch, 33);
        else
            EXPECT_TRUE(!step.active && step.density == 0 && step.pitch == 60 && step.volume == 100 &&
                        step.pan == 0)
                << s;
    }
}

TEST_F(KXLaneLocksTest, LockedTrackAndLockedOutputNotesRefuse)
{
    setComplexity(100);
    const auto before = track().getSteps();
    track().setLockTrack(true);
    // A locked track refuses each lane, even though no lane lock is set.
    for (int lane = 0; lane < NumSequencerModes; ++lane)
        EXPECT_FALSE(regenerateLane(track(), laneOf(lane)));
    EXPECT_EQ(track().getSteps(), before);
    track().setLockTrack(false);

    manager.lockMidiOutputNotes = true;
    // The host's note lock stops only the pitch lane. The steps are compared before volume is
    // generated, since that call does change them.
    EXPECT_FALSE(regenerateLane(track(), KXSequencerMode::Pitch));
    EXPECT_EQ(track().getSteps(), before);
    EXPECT_TRUE(regenerateLane(track(), KXSequencerMode::Volume));
    manager.lockMidiOutputNotes = false;
}

// ---------------------------------------------------------------------------------------------

TEST_F(KXLaneGeneratorsTest, GeneratorsDoNotAllocate)
{
    setComplexity(100);
    // Two members give the group path another track whose steps it has to take into account.
    track().setLinearGroupActive(true);
    track(1).setLinearGroupActive(true);
    std::vector<bool> flags(NumSteps, false);
    KXDice::LaneValues values;
    KXDice::PanValues pan;

    // Counting starts here, after the flag list and arrays have been created, so that their own
    // memory is not counted.
    testing_support::ScopedAllocationCount count;
    dice().generateSteps(flags, false);
    // Clears the same list in place; calling steps() here would create a new vector and add an
    // allocation.
    std::fill(flags.begin(), flags.end(), false);
    dice().generateSteps(flags, true);
    dice().generateDensity(values);
    dice().generatePitch(values);
    dice().generateVolume(values);
    dice().generatePan(pan);
    EXPECT_EQ(count.count(), 0u);
}
