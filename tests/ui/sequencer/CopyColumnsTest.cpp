// Copy-columns mode of the sequencer panel: the overlay under the pointer is the beat column whose
// cells lie there, in straight and in triplet mode, and a click pastes that column's steps.
#include <gtest/gtest.h>

#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "engine/track/KXPlayhead.h"
#include "testing/Pixels.h"
#include "ui/sequencer/KXSequencerPanel.h"

namespace
{
struct CopyColumnsTest : ::testing::Test
{
    void SetUp() override
    {
        KXAppSettings::instance().autosaveRemix = false;
        panel.setBounds(0, 0, 1600, 700);
        panel.setVisible(true);
        panel.copyColumnsButton->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    // Clicks whatever copy column lies over the centre of step s of the first lane.
    void clickOverStep(int s)
    {
        auto& lane = panel.getTrackView(0);
        const auto centre = lane.getStepView(s).getBounds().getCentre() + lane.getPosition();
        auto* hit = panel.getComponentAt(centre);
        auto* column = dynamic_cast<KXColumnComponent*>(hit);
        ASSERT_NE(column, nullptr) << "no column over step " << s;
        column->onPress();
    }

    KXPlayhead playhead;
    KXManager model{playhead};
    KXSequencerPanel panel{model};
};

TEST_F(CopyColumnsTest, ColumnsShowOnlyInCopyMode)
{
    for (auto& c : panel.columnComponents)
        EXPECT_TRUE(c.isVisible());
    panel.copyColumnsButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    for (auto& c : panel.columnComponents)
        EXPECT_FALSE(c.isVisible());
}

TEST_F(CopyColumnsTest, StraightColumnUnderThePointerIsCopied)
{
    auto& track = *model.getTrack(0);
    track.setStepActive(9, true); // column 2: steps 8..11
    clickOverStep(9);
    EXPECT_EQ(panel.selectedCopyColumn, 2);
    EXPECT_TRUE(panel.columnComponents[2].active);
    clickOverStep(22); // column 5: steps 20..23
    EXPECT_TRUE(track.getStep(21).active);
    EXPECT_FALSE(track.getStep(22).active);
    EXPECT_EQ(panel.selectedCopyColumn, 2);
    // A click on the source drops it.
    clickOverStep(10);
    EXPECT_EQ(panel.selectedCopyColumn, -1);
    EXPECT_FALSE(panel.columnComponents[2].active);
}

TEST_F(CopyColumnsTest, TripletColumnUnderThePointerIsCopied)
{
    for (int t = 0; t < NumTracks; ++t)
        model.getTrack(t)->setQuantization(NoteLength1_16T, true, false);
    auto& track = *model.getTrack(0);
    ASSERT_TRUE(track.isTripletMode());
    track.setStepActive(7, true); // column 2: steps 6..8
    // Every triplet cell is covered by the column of its own three.
    for (int s = 0; s < NumTripletSteps; ++s)
    {
        auto& lane = panel.getTrackView(0);
        const auto centre = lane.getStepView(s).getBounds().getCentre() + lane.getPosition();
        EXPECT_EQ(panel.getComponentAt(centre), &panel.columnComponents[(size_t)(s / 3)]) << s;
    }
    clickOverStep(7);
    EXPECT_EQ(panel.selectedCopyColumn, 2);
    const auto folder = juce::SystemStats::getEnvironmentVariable("BREVONIX_LANE_PICTURES_DIR", {});
    if (folder.isNotEmpty())
    {
        const auto file = juce::File(folder).getChildFile("copy-columns-triplet.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(testing_support::paintToImage(panel), out);
    }
    clickOverStep(22); // column 7: steps 21..23
    EXPECT_TRUE(track.getStep(22).active);
    EXPECT_FALSE(track.getStep(21).active || track.getStep(23).active);
}
} // namespace
