#include <gtest/gtest.h>

#include <algorithm>

#include "FakePatternSource.h"
#include "engine/dice/KXPatternPicker.h"

using dice_testing::FakePatternSource;
using Keys = std::vector<juce::String>;

namespace
{
Keys sorted(Keys keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// n keys "U<level>-<genre>-<i>" filed under the level and genre.
void fill(FakePatternSource& source, int level, uint8_t genre, int n)
{
    for (int i = 0; i < n; ++i)
        source.add(level, genre,
                   "U" + juce::String(level) + "-" + juce::String(genre) + "-" + juce::String(i));
}
} // namespace

class Picker : public ::testing::Test
{
protected:
    void SetUp() override { picker.setSource(&source); }

    // A pick at the complexity, with the level the generation command derives from it.
    void pick(int percent, uint8_t tracks = 8, bool ai = false, bool soundsOnly = false)
    {
        picker.setComplexity(percent);
        picker.prepareRandomPatterns(tracks, ai, soundsOnly, KXPatternPicker::levelOfComplexity(percent),
                                     random);
    }

    Keys candidates(int percent, bool ai = false, bool soundsOnly = false)
    {
        picker.setComplexity(percent);
        return picker.findCandidates(KXPatternPicker::levelOfComplexity(percent), ai, soundsOnly);
    }

    FakePatternSource source;
    KXPatternPicker picker;
    juce::Random random{1234};
};

TEST(PickerLevels, ComplexityPercentagesMapToLevelsAndNeverPastFive)
{
    const std::pair<int, int> cases[] = {{0, 0},  {1, 1},  {20, 1},  {21, 2},  {40, 2},  {41, 3}, {60, 3},
                                         {80, 4}, {81, 5}, {100, 5}, {101, 5}, {255, 5}, {-3, 0}};
    for (const auto& [percent, level] : cases)
        EXPECT_EQ(KXPatternPicker::levelOfComplexity(percent), level) << percent;
}

TEST_F(Picker, NearestLevelWithoutAiAndWideningToNeighbours)
{
    // Levels {1, 2, 5} at 50 % (level 3): level 2 is nearer than 5; too few keys widen to level 2
    // again (3 - 1), nothing for the absent level 4, then levels 1 and 5.
    source.add(1, 0, "U1");
    source.add(2, 0, "U2");
    source.add(5, 0, "U5");
    EXPECT_EQ(candidates(50), (Keys{"U2", "U2", "U1", "U5"}));

    // Enough keys at the chosen level: no widening.
    fill(source, 2, 3, 5);
    const auto chosen = candidates(50);
    EXPECT_EQ(chosen.size(), 6u);
    EXPECT_TRUE(
        std::all_of(chosen.begin(), chosen.end(), [](const juce::String& k) { return k.startsWith("U2"); }));
}

TEST_F(Picker, TieBetweenLevelsGoesToTheHigher)
{
    fill(source, 2, 0, 6);
    fill(source, 4, 0, 6);
    const auto chosen = candidates(50);
    EXPECT_EQ(chosen.size(), 6u);
    EXPECT_TRUE(chosen.front().startsWith("U4"));
}

TEST_F(Picker, AiTakesEachSelectedGenreFromItsNearestLevel)
{
    fill(source, 1, 0, 6);
    fill(source, 5, 7, 6); // genre 7 exists only at level 5
    source.selectedGenres = {7};
    EXPECT_EQ(sorted(candidates(1, true)),
              sorted(Keys{"U5-7-0", "U5-7-1", "U5-7-2", "U5-7-3", "U5-7-4", "U5-7-5"}));

    // No genre selected: nothing to pick, and the pick says so.
    source.selectedGenres.clear();
    EXPECT_TRUE(candidates(1, true).empty());
    pick(1, 8, true);
    EXPECT_FALSE(picker.hasQueuedKeys());
    EXPECT_TRUE(picker.hasFewCandidates());
}

TEST_F(Picker, SoundsOnlyTakesEveryLevelWithAiAndOnlyTheNearestWithout)
{
    source.add(1, 4, "U1-4");
    source.add(3, 4, "U3-4");
    source.add(3, 5, "U3-5");
    source.add(5, 4, "U5-4");
    source.selectedGenres = {4};
    EXPECT_EQ(candidates(1, true, true), (Keys{"U1-4", "U3-4", "U5-4"}));
    // Without A.I.: level 1 alone, though it holds a single key.
    EXPECT_EQ(candidates(1, false, true), (Keys{"U1-4"}));
}

TEST_F(Picker, OneCandidateFillsEveryTrackAndIsFew)
{
    source.add(2, 0, "Uonly");
    pick(40);
    EXPECT_EQ(picker.getQueuedKeys(), Keys(8, "Uonly"));
    EXPECT_TRUE(picker.hasFewCandidates());
    // The history never holds more than two keys per track.
    EXPECT_EQ(picker.getRecentKeys().size(), 8u);
    pick(40);
    EXPECT_EQ(picker.getRecentKeys().size(), 16u);
    pick(40);
    EXPECT_EQ(picker.getRecentKeys().size(), 16u);
}

TEST_F(Picker, AfterTenRejectedDrawsTheEleventhIsTakenUntested)
{
    // One candidate: the first pick takes it at once; each later pick finds it recent, rejects ten
    // draws and takes the eleventh. 1 + 7 x 11 draws in all.
    source.add(2, 0, "Uonly");
    juce::Random seeded{99}, replay{99};
    picker.setComplexity(40);
    picker.prepareRandomPatterns(8, false, false, 2, seeded);
    EXPECT_EQ(picker.getQueuedKeys(), Keys(8, "Uonly"));

    for (int i = 0; i < 1 + 7 * 11; ++i)
        replay.nextInt(1);
    EXPECT_EQ(seeded.nextInt(), replay.nextInt()) << "the picks made another number of draws";
}

TEST_F(Picker, RecentPicksAreAvoidedAndTheHistoryIsTrimmedToTheTrackCount)
{
    fill(source, 2, 0, 24);
    pick(40);
    const auto first = picker.getQueuedKeys();
    ASSERT_EQ(first.size(), 8u);
    pick(40);
    for (const auto& key : picker.getQueuedKeys())
        EXPECT_EQ(std::count(first.begin(), first.end(), key), 0) << key;

    // A one-track pick first trims the history to its two newest keys.
    const auto recent = picker.getRecentKeys();
    pick(40, 1);
    const auto after = picker.getRecentKeys();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], recent.back());
    EXPECT_FALSE(picker.hasFewCandidates());
}

TEST_F(Picker, LeftoverKeysAreClearedAtEachPick)
{
    fill(source, 2, 0, 10);
    pick(40);
    picker.takeNextKey(); // one track took its key, seven were locked
    pick(40, 1);
    EXPECT_EQ(picker.getQueuedKeys().size(), 1u);

    // Even a pick that finds nothing drops what an earlier one left.
    source.index.clear();
    pick(40, 1);
    EXPECT_FALSE(picker.hasQueuedKeys());
}

TEST_F(Picker, CandidateListsAreCachedUntilTheIndexChanges)
{
    fill(source, 2, 0, 10);
    pick(40);
    pick(40);
    EXPECT_EQ(picker.getCachedListCount(), 1u);
    pick(40, 8, false, true);
    EXPECT_EQ(picker.getCachedListCount(), 2u);

    source.index[2][0] = {"Unew"};
    ++source.version;
    pick(40);
    EXPECT_EQ(picker.getCachedListCount(), 1u);
    EXPECT_EQ(picker.getQueuedKeys(), Keys(8, "Unew"));
}

TEST_F(Picker, SeededPicksRepeat)
{
    fill(source, 3, 0, 40);
    pick(60);
    const auto a = picker.getQueuedKeys();

    KXPatternPicker other;
    other.setSource(&source);
    other.setComplexity(60);
    juce::Random same{1234};
    other.prepareRandomPatterns(8, false, false, 3, same);
    EXPECT_EQ(other.getQueuedKeys(), a);
}

TEST_F(Picker, SmartPresetIsDrawnFromTheSmartSet)
{
    juce::Random r{7};
    EXPECT_EQ(picker.getRandomSmartPreset(r), "");
    source.smart = {"Ua", "Ub", "Uc"};
    juce::Random expected{7};
    const Keys order{"Ua", "Ub", "Uc"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(picker.getRandomSmartPreset(r), order[(size_t)expected.nextInt(3)]);

    KXPatternPicker unconnected;
    EXPECT_EQ(unconnected.getRandomSmartPreset(r), "");
}
