/*
 * Writes small preset files into a temporary folder and reads them back in two ways: directly,
 * asking whether any track holds a step that is on, and through the picker's smart draw, which has
 * to pass over presets holding none. The draw finds its files through the fake source's folder, so
 * the files must exist before a key is drawn.
 */
#include <gtest/gtest.h>

#include "FakePatternSource.h"
#include "engine/dice/KXPatternPicker.h"
#include "engine/dice/KXPresetSteps.h"
#include "engine/track/KXTrackStateRecord.h"
#include "support/documents/Documents.h"
#include "testing/TempFolder.h"

namespace
{
// A preset document whose tracks hold the given steps switched on (track -> steps); tracks not named
// have no element, a track with no steps an all-off pattern.
bool writePreset(const juce::File& file, const std::vector<std::pair<int, std::vector<int>>>& tracks)
{
    return vek::writeDocumentFile(file,
                                  [&](vek::Writer& root)
                                  {
                                      for (const auto& [t, on] : tracks)
                                      {
                                          auto track = root.object(vek::indexedKey("track", (unsigned)t));
                                          auto steps = KXTrackBase::defaultSteps();
                                          // Step numbers index the pattern unchecked, so each one
                                          // must lie within it.
                                          for (const int s : on)
                                              steps[(size_t)s].active = true;
                                          auto pattern = track.object(KXTrackStateKeys::pattern);
                                          writePattern(pattern, steps, KXTrackStateKeys::steps);
                                      }
                                  });
}

class PresetSteps : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so the folder does not outlive its test.
    void TearDown() override { folder.deleteRecursively(); }
    juce::File folder = testing_support::makeUniqueTempFolder("PresetSteps");
};
} // namespace

TEST_F(PresetSteps, TellsWhetherAnyTrackHoldsAnActiveStep)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, std::vector<int>>> tracks;
        bool holds;
    };
    // The third case puts its one step at step 31 of track 7 with tracks 1 to 6 absent: a scan
    // that stops at a gap, or before the last step, would miss it.
    const std::vector<Case> cases = {
        {"every track off", {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}}, false},
        {"no track elements", {}, false},
        {"one step on the last track", {{0, {}}, {7, {31}}}, true},
        {"a full first track", {{0, {0, 4, 8, 12}}}, true},
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile(juce::String(c.name) + ".kxp");
        // A failed write has to stop the test here: an unreadable file counts as holding a step,
        // so the cases expecting true would pass without testing anything.
        ASSERT_TRUE(writePreset(file, c.tracks)) << c.name;
        EXPECT_EQ(presetHoldsActiveStep(file), c.holds) << c.name;
    }

    // What can't be read is left to the load, which reports it.
    EXPECT_TRUE(presetHoldsActiveStep(folder.getChildFile("missing.kxp")));
    const auto damaged = folder.getChildFile("damaged.kxp");
    ASSERT_TRUE(damaged.replaceWithText("not a preset"));
    EXPECT_TRUE(presetHoldsActiveStep(damaged));
}

TEST_F(PresetSteps, SmartDrawNeverGivesAPresetWithNoActiveStep)
{
    dice_testing::FakePatternSource source;
    source.folder = folder;
    ASSERT_TRUE(writePreset(folder.getChildFile("Empty.kxp"), {{0, {}}, {1, {}}}));
    ASSERT_TRUE(writePreset(folder.getChildFile("Beat.kxp"), {{0, {0, 8, 16, 24}}}));
    KXPatternPicker picker;
    picker.setSource(&source);
    juce::Random random{99};

    source.smart = {"UEmpty"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(picker.getRandomSmartPreset(random), "") << "an empty preset wipes the pattern";

    // With both keys on offer, a draw that did not skip the empty preset would almost surely
    // return it at least once in 32 tries.
    source.smart = {"UEmpty", "UBeat"};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(picker.getRandomSmartPreset(random), "UBeat");
}
