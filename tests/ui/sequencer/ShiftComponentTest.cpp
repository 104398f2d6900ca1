// The shift arrows: left moves the pattern one step earlier, right one step later; in Pitch mode
// they transpose by a semitone. Each click is one undo step.
#include <gtest/gtest.h>

#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "engine/track/KXPlayhead.h"
#include "testing/Pixels.h"
#include "ui/sequencer/KXShiftComponent.h"

namespace
{
// One arrow click and where the note must be afterwards. A shift changes only the step (5 to 4 or
// 6, pitch still 60); a transposition changes only the pitch (60 to 59 or 61, step still 5).
struct ShiftCase
{
    const char* name;
    bool left, transpose;
    int expectedStep;  // where the note of step 5 ends up
    int expectedPitch; // its pitch afterwards
};

// Each member is built from the one above it, so their order matters. SetUp runs once they exist;
// the setting it switches off belongs to a shared instance and is not restored here.
class ShiftComponentTest : public ::testing::TestWithParam<ShiftCase>
{
protected:
    void SetUp() override { KXAppSettings::instance().autosaveRemix = false; }

    KXPlayhead playhead;
    KXManager model{playhead};
    KXShiftComponent shift{model};
};

TEST_P(ShiftComponentTest, ArrowMovesTheSelectedTrackAsOneUndoStep)
{
    const auto& c = GetParam();
    model.setSelectedTrack(1); // track 1 only
    auto& track = *model.getTrack(0);
    track.setStepActive(5, true);
    track.setStepPitch(5, 60);
    model.getTrack(1)->setStepActive(5, true);
    shift.transposeMode = c.transpose;
    // Comes after the setup edits, so that the single undo below can only take back the click.
    model.getActionManager().reset();
    const auto before = track.getSteps();

    (c.left ? shift.leftButton : shift.rightButton).triggerClick();
    // triggerClick only posts the click: without running the message loop the steps would be
    // checked before anything moved.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    // Checking the whole pattern also catches a note that was copied to its new step but left
    // behind on step 5.
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(track.getStep(s).active, s == c.expectedStep) << s;
    EXPECT_EQ(track.getStep(c.expectedStep).pitch, c.expectedPitch);
    EXPECT_TRUE(model.getTrack(1)->getStep(5).active); // not selected: untouched

    model.getActionManager().undo();
    EXPECT_TRUE(track.getSteps() == before);
}

INSTANTIATE_TEST_SUITE_P(Arrows, ShiftComponentTest,
                         ::testing::Values(ShiftCase{"LeftIsEarlier", true, false, 4, 60},
                                           ShiftCase{"RightIsLater", false, false, 6, 60},
                                           ShiftCase{"LeftTransposesDown", true, true, 5, 59},
                                           ShiftCase{"RightTransposesUp", false, true, 5, 61}),
                         [](const auto& info) { return std::string(info.param.name); });

// Paints the same component twice and counts the pixels that changed. This proves that the mode is
// visible, not which words are drawn.
TEST(ShiftComponentCaption, ReadsTransposeInPitchMode)
{
    KXPlayhead playhead;
    KXManager model{playhead};
    KXShiftComponent shift{model};
    shift.setBounds(0, 0, 160, 50);
    const auto plain = testing_support::paintToImage(shift);
    shift.transposeMode = true;
    const auto transpose = testing_support::paintToImage(shift);
    int differing = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            differing += plain.getPixelAt(x, y) != transpose.getPixelAt(x, y);
    EXPECT_GT(differing, 50);
}
} // namespace
