// The controls above the lanes and beside them: the fixed value of the current lane (texts, targets,
// lane switches that must write nothing), the custom pitch range, the sample buttons, the drag
// handles and the looks of the solo, mute and combo controls.
#include <gtest/gtest.h>

#include "engine/SampleTestAudio.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/sequencer/KXLaneHeader.h"
#include "ui/sequencer/KXSampleButton.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
// Fixture that pairs a model with a bookmark in its undo history. markHistory stores the current
// head and steps tells how far the history has moved since, so a test marks after its own setup
// and just before the action it measures.
struct LaneHeader : ::testing::Test
{
    // Takes a zero-based track index, while setSelectedTrack counts from 1 and keeps 0 for ALL:
    // setSelectedTrack(3) goes with dice(2).
    KXDice& dice(int t) { return model.getTrack(t)->getDice(); }
    int steps() { return sequencer_test::stepsSince(model.getActionManager(), head); }
    void markHistory() { head = model.getActionManager().getHead(); }

    sequencer_test::Model m;
    // Refers into m, so m has to be declared above it.
    KXManager& model = m.model;
    uint8_t head = 0;
};

TEST(FixedSteps, StepperTextsFollowTheLane)
{
    struct Case
    {
        KXSequencerMode lane;
        int value;
        const char* text;
    };
    // Pan shows its sign as a side, with C for 0. Density values are positions in a list and not
    // the numbers shown: 0 reads 1, 4 reads 6 and 5 reads 8. Pitch counts 60 as C3, so 52, eight
    // semitones lower, is E2.
    const std::vector<Case> cases = {
        {KXSequencerMode::Pan, -20, "L20"},   {KXSequencerMode::Pan, 0, "C"},     {KXSequencerMode::Pan, 7, "R7"},
        {KXSequencerMode::Density, 4, "6"},   {KXSequencerMode::Density, 5, "8"}, {KXSequencerMode::Density, 0, "1"},
        {KXSequencerMode::Pitch, 60, "C3"},   {KXSequencerMode::Pitch, 52, "E2"}, {KXSequencerMode::Volume, 127, "127"},
        {KXSequencerMode::Steps, 32, "32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXFixedStepsComponent::valueText(c.lane, c.value), c.text) << (int)c.lane << " " << c.value;
}

// Switching lanes only shows the new lane's value: a stored value outside the new lane's range is
// shown clamped but written nowhere, and no undo step appears.
TEST_F(LaneHeader, LaneSwitchWritesNothingEvenWhenTheRangeClamps)
{
    // Selects the track with index 0, the one whose dice and steps are prepared below.
    model.setSelectedTrack(1);
    KXFixedStepsComponent fixed(model);
    fixed.setBounds(0, 0, 200, 40);
    auto& track = *model.getTrack(0);
    // A document may carry any number; the lane is fixed.
    dice(0).fixedValue[(size_t)KXSequencerMode::Pan] = 90;
    dice(0).fixedValueActive[(size_t)KXSequencerMode::Pan] = true;
    // The pans repeat -3 to 3 every seven steps, so a fixed value written over the lane by mistake
    // would show up in the comparison at the end.
    for (uint8_t s = 0; s < NumSteps; ++s)
        track.setStepPan(s, (int8_t)(s % 7 - 3));
    const auto before = track.getSteps();
    markHistory();

    // Pan comes first and again after two other lanes, so its out-of-range value is shown more
    // than once and with different limits in between.
    for (const auto lane : {KXSequencerMode::Pan, KXSequencerMode::Density, KXSequencerMode::Pitch,
                            KXSequencerMode::Pan, KXSequencerMode::Steps})
    {
        model.setSequencerMode(lane);
        const auto limits = KXDice::fixedValueLimits(lane);
        EXPECT_GE(fixed.stepper->getValue(), limits.getStart()) << (int)lane;
        EXPECT_LE(fixed.stepper->getValue(), limits.getEnd()) << (int)lane;
    }
    model.setSequencerMode(KXSequencerMode::Pan);
    // The stored 90 appears as 50, while the last check of this test still finds 90 in the dice.
    // Clamping belongs to the display alone.
    EXPECT_EQ(fixed.stepper->getValue(), 50);
    EXPECT_TRUE(fixed.toggle->getToggleState());
    EXPECT_EQ(steps(), 0);
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(track.getStep(s).pan, before[(size_t)s].pan) << s;
    EXPECT_EQ(dice(0).getFixedValue(KXSequencerMode::Pan), 90) << "the stored value is left for the user to change";
}

// With ALL selected the toggle is the logical AND of the tracks' flags: seven set flags leave it
// off and the eighth turns it on.
TEST_F(LaneHeader, AllStepsTicksOnlyWhenEveryTrackHasTheLaneFixed)
{
    model.setSequencerMode(KXSequencerMode::Volume);
    model.setSelectedTrack(0);
    KXFixedStepsComponent fixed(model);
    for (int t = 0; t < NumTracks - 1; ++t)
        dice(t).setFixedValueActive(KXSequencerMode::Volume, true, false, false, false);
    EXPECT_FALSE(fixed.toggle->getToggleState()) << "seven of eight";
    dice(7).setFixedValueActive(KXSequencerMode::Volume, true, false, false, false);
    EXPECT_TRUE(fixed.toggle->getToggleState());

    // Unticking from ALL frees the lane on all eight, as one undo step.
    markHistory();
    fixed.toggle->triggerClick();
    // triggerClick only posts the click, so the message loop must run before its effect can be
    // read.
    testing_support::runMessagesFor(10);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_FALSE(dice(t).isFixedValueActive(KXSequencerMode::Volume)) << t;
    // Eight tracks change, yet one undo has to bring them all back.
    EXPECT_EQ(steps(), 1);
}

// Selected track 3 is dice(2). Changes to dice(4) must not reach the controls, and the final
// change to dice(2) must, which shows that the component does follow the model and is not merely
// idle.
TEST_F(LaneHeader, OtherTracksChangesLeaveASingleTracksControlsAlone)
{
    model.setSequencerMode(KXSequencerMode::Volume);
    model.setSelectedTrack(3);
    KXFixedStepsComponent fixed(model);
    const int shown = fixed.stepper->getValue();
    dice(4).setFixedValueStepper(KXSequencerMode::Volume, 12, false, false, false);
    dice(4).setFixedValueActive(KXSequencerMode::Volume, true, false, false, false);
    EXPECT_EQ(fixed.stepper->getValue(), shown);
    EXPECT_FALSE(fixed.toggle->getToggleState());
    dice(2).setFixedValueStepper(KXSequencerMode::Volume, 33, false, false, false);
    EXPECT_EQ(fixed.stepper->getValue(), 33);
}

// The mouse events go straight to the stepper: one press, six drags and one release. Each drag may
// change the value on eight tracks, but the whole gesture has to end up as a single undo step.
TEST_F(LaneHeader, AStepperDragIsOneUndoStepOnEveryTarget)
{
    model.setSequencerMode(KXSequencerMode::Volume);
    model.setSelectedTrack(0);
    sequencer_test::DesktopWindow window(300, 100);
    KXFixedStepsComponent fixed(model);
    window.addAndMakeVisible(fixed);
    fixed.setBounds(0, 0, 300, 60);
    auto& stepper = *fixed.stepper;
    markHistory();
    const auto press = stepper.getLocalBounds().getCentre().toFloat();
    stepper.mouseDown(mouseEvent(stepper, press, press));
    // Moves upwards from 5 to 30 pixels while the press point stays the same, so each event
    // carries the total distance and not the last 5 pixels.
    for (int dy = 5; dy <= 30; dy += 5)
        stepper.mouseDrag(mouseEvent(stepper, press.translated(0.0f, (float)-dy), press));
    stepper.mouseUp(mouseEvent(stepper, press, press));
    const int value = stepper.getValue();
    // The value reached is not tied to a number. It only has to lie above the lane's lower limit
    // and be the same on every track.
    EXPECT_GT(value, dice(0).fixedValueLimits(KXSequencerMode::Volume).getStart());
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(dice(t).getFixedValue(KXSequencerMode::Volume), value) << t;
    EXPECT_EQ(steps(), 1);
}

TEST_F(LaneHeader, PitchRangeShowsNotesAndKeepsLowBelowHigh)
{
    model.setSelectedTrack(2);
    // 52 to 67 reads as E2 to G3, which is what the two steppers must show further down.
    dice(1).setFixedPitchRangeStepper({52, 67});
    KXFixedPitchRangeComponent range(model);
    auto& low = *range.rangeStepper->lowStepper;
    auto& high = *range.rangeStepper->highStepper;
    // Changes a track that is not selected while the component is alive, so that a mix-up of
    // tracks would show in the texts and in the final check.
    dice(4).setFixedPitchRangeStepper({40, 45});
    model.setSelectedTrack(2);
    EXPECT_EQ(low.valueToText(low.getValue()), "E2");
    EXPECT_EQ(high.valueToText(high.getValue()), "G3");

    // Typed names go through the note parser; the low note stops at the high one and back.
    low.setRange(low.getRange());
    // Each stepper is bounded by the other's value: low may run from 0 up to 67 and high from 52
    // up to 127.
    EXPECT_EQ(low.getRange(), juce::Range<int>(0, 67));
    EXPECT_EQ(high.getRange(), juce::Range<int>(52, 127));
    EXPECT_EQ(low.textToValue("C3"), 60);
    // Calls the handler directly, as an edit would. The stored range becomes 52 to 55 and the
    // ceiling of the low stepper drops from 67 to 55 with it.
    high.onValueChange(55);
    EXPECT_EQ(dice(1).getFixedPitchRange(), juce::Range<int>(52, 55));
    EXPECT_EQ(low.getRange().getEnd(), 55);
    // 58 lies above the current high note of 55, so the high stepper has to move up to at least 58
    // for the pair to stay in order.
    low.onValueChange(58);
    EXPECT_LE(dice(1).getFixedPitchRange().getStart(), dice(1).getFixedPitchRange().getEnd());
    EXPECT_GE(high.getValue(), 58);
    EXPECT_EQ(dice(4).getFixedPitchRange(), juce::Range<int>(40, 45)) << "another track";
}

TEST_F(LaneHeader, PitchRangeToggleFollowsItsOwnTrackOnly)
{
    model.setSelectedTrack(3);
    KXFixedPitchRangeComponent range(model);
    EXPECT_FALSE(range.toggle->getToggleState());
    dice(6).setFixedPitchRangeActive(true);
    EXPECT_FALSE(range.toggle->getToggleState()) << "track 7's switch is not track 3's";
    dice(2).setFixedPitchRangeActive(true);
    EXPECT_TRUE(range.toggle->getToggleState());
    // Track 7 is dice(6), switched on above while track 3 was shown. Selecting it must bring up
    // that stored state.
    model.setSelectedTrack(7);
    EXPECT_TRUE(range.toggle->getToggleState());
    model.setSelectedTrack(5);
    EXPECT_FALSE(range.toggle->getToggleState());
    // Track 5 is selected, so the click belongs to dice(4). The check on dice(3) catches an index
    // that is off by one.
    range.toggle->triggerClick();
    testing_support::runMessagesFor(10);
    EXPECT_TRUE(dice(4).isFixedPitchRangeActive());
    EXPECT_FALSE(dice(3).isFixedPitchRangeActive());
}

TEST_F(LaneHeader, RootAndSnapActOnTheTargetsAsOneStepEach)
{
    model.setSelectedTrack(0);
    KXPitchScaleComponent scale(model);
    // With ALL selected the button takes its caption from the first track.
    EXPECT_EQ(scale.scaleButton->getButtonText(), dice(0).getPitchScale().name);
    EXPECT_EQ(scale.rootCombo->getNumItems(), 12);
    markHistory();
    // Combo ids start at 1, since JUCE keeps 0 for no selection, so id 5 stores root 4. The
    // synchronous notification finishes the change inside this call and no message loop is needed.
    scale.rootCombo->setSelectedId(5, juce::sendNotificationSync);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(dice(t).getScaleRoot(), 4) << t;
    EXPECT_EQ(steps(), 1);
}

// ---- Row controls

struct RowControls : LaneHeader
{
    // Writes 480 samples of a constant 0.5 at 48000 Hz, which is 10 ms of sound, into this test's
    // temporary folder.
    juce::File wav(const juce::String& name)
    {
        return sample_test::writeWav(temp.file(name), sample_test::constant(480, 0.5f), 48000.0);
    }

    sample_test::TempFolder temp;
    juce::File::NaturalFileComparator order{false};
};

TEST_F(RowControls, EmptyTrackShowsAPlusAndIgnoresItsArrows)
{
    KXSampleButtonMainPanel button(model, 2, order, false);
    button.setBounds(0, 0, 200, 40);
    EXPECT_TRUE(button.getButtonText().isEmpty());
    // The caption is empty, so more than two colours in the picture means that something else was
    // drawn.
    EXPECT_GT(testing_support::countColours(testing_support::paintToImage(button)), 2u) << "the plus";
    markHistory();
    button.nextButton->triggerClick();
    button.previousButton->triggerClick();
    testing_support::runMessagesFor(10);
    EXPECT_EQ(steps(), 0);
    // The arrows are squares as high as the button, one at each end: at 200 by 40 the right one
    // starts at 200 - 40 = 160.
    EXPECT_EQ(button.previousButton->getBounds(), juce::Rectangle<int>(0, 0, 40, 40));
    EXPECT_EQ(button.nextButton->getBounds(), juce::Rectangle<int>(160, 0, 40, 40));
}

TEST_F(RowControls, DroppedAudioFileLoadsAsOneStepAndRenamesTheButton)
{
    KXSampleButtonMainPanel button(model, 1, order, false);
    const auto first = wav("Deep Kick.WAV"), second = wav("second.wav");
    EXPECT_TRUE(button.isInterestedInFileDrag({first.getFullPathName()})) << "any case";
    EXPECT_FALSE(button.isInterestedInFileDrag({temp.file("notes.txt").getFullPathName()}));
    EXPECT_FALSE(button.isInterestedInFileDrag({}));

    button.fileDragEnter({first.getFullPathName()}, 1, 1);
    EXPECT_TRUE(button.fileDragOver);
    markHistory();
    // Two files are dropped at once, but only the first is loaded, and the drop also clears the
    // hover state set by fileDragEnter.
    button.filesDropped({first.getFullPathName(), second.getFullPathName()}, 1, 1);
    EXPECT_FALSE(button.fileDragOver);
    EXPECT_EQ(steps(), 1);
    auto& sample = model.getTrack(1)->getSample();
    // Loading may finish after filesDropped has returned, so the test waits for it before it looks
    // at the file.
    ASSERT_TRUE(sample_test::waitUntil([&] { return sample.isLoaded(); }));
    EXPECT_EQ(sample.getFile().file, first) << "only the first file";
    // The caption can change later than the sample does, so this second wait keeps the message
    // loop running.
    ASSERT_TRUE(testing_support::runMessagesUntil([&] { return button.getButtonText().isNotEmpty(); }));
    EXPECT_EQ(button.getButtonText(), sample.getName());
}

TEST_F(RowControls, AllTracksFormAcceptsTheTestButNotTheDrop)
{
    // The last argument picks the ALL form, which has no arrow buttons. Its arrow pointers are
    // null and must be checked before use.
    KXSampleButtonMainPanel all(model, 0, order, true);
    EXPECT_EQ(all.getButtonText(), "Selected: ALL");
    EXPECT_EQ(all.previousButton, nullptr);
    const auto file = wav("kick.wav");
    // The form answers yes to the drag test, yet entering sets no hover state and dropping neither
    // loads a sample nor adds an undo step.
    EXPECT_TRUE(all.isInterestedInFileDrag({file.getFullPathName()}));
    all.fileDragEnter({file.getFullPathName()}, 1, 1);
    EXPECT_FALSE(all.fileDragOver);
    markHistory();
    all.filesDropped({file.getFullPathName()}, 1, 1);
    EXPECT_EQ(steps(), 0);
    EXPECT_FALSE(model.getTrack(0)->getSample().isLoadRequested());
}

TEST_F(RowControls, HoverDrawsTheCaptionAtHalfAlpha)
{
    KXSampleButtonMainPanel button(model, 0, order, false);
    button.setButtonText("HELLO HELLO HELLO");
    button.setBounds(0, 0, 300, 40);
    // Takes the brightest pixel of columns 50 to 249, which keeps clear of the 40-pixel arrows at
    // both ends, so the caption decides the result.
    const auto brightest = [](const juce::Image& image)
    {
        float b = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 50; x < 250; ++x)
                b = juce::jmax(b, image.getPixelAt(x, y).getBrightness());
        return b;
    };
    const float plain = brightest(testing_support::paintToImage(button));
    button.fileDragOver = true;
    const float hovered = brightest(testing_support::paintToImage(button));
    // Asks for a clear drop of more than 0.2 without tying the test to the exact blend.
    EXPECT_LT(hovered, plain - 0.2f);
}

// The name is t, then s for swap or d for the other kind, then the lane index. Code that receives
// a drop can tell both from the name, so its form must stay stable.
TEST_F(RowControls, DragHandlesAreNamedByTheirDrop)
{
    KXTrackView lane2(model, *model.getTrack(2)), lane0(model, *model.getTrack(0));
    KXDragSwapButton swap(lane2, 2, true), copy(lane0, 0, false);
    EXPECT_EQ(swap.getName(), "ts2");
    EXPECT_EQ(copy.getName(), "td0");
    swap.setBounds(0, 0, 30, 30);
    EXPECT_GT(testing_support::countColours(testing_support::paintToImage(swap)), 2u);
}

// ---- Looks

TEST(SequencerLooks, SoloAndMuteColours)
{
    for (const bool solo : {true, false})
    {
        KXSoloMuteButtonLAF look(solo);
        juce::TextButton button(solo ? "S" : "M");
        button.setLookAndFeel(&look);
        button.setBounds(0, 0, 40, 40);
        button.setToggleState(true, juce::dontSendNotification);
        const auto on = testing_support::paintToImage(button);
        const auto pixel = on.getPixelAt(1, 1), expected = juce::Colour(solo ? 0xffff3f71 : 0xfff5de6f);
        EXPECT_EQ(pixel.getAlpha(), 0x80);
        // At half alpha the colour is stored premultiplied in 8 bits and loses precision when read
        // back. A red of 245 is kept as about 122, which returns as 243, hence the tolerance of 3.
        // The off colour is opaque and can be compared exactly.
        EXPECT_NEAR(pixel.getRed(), expected.getRed(), 3);
        EXPECT_NEAR(pixel.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR(pixel.getBlue(), expected.getBlue(), 3);
        button.setToggleState(false, juce::dontSendNotification);
        EXPECT_EQ(testing_support::paintToImage(button).getPixelAt(1, 1), juce::Colour(0xff343548));
        // The button refers to the look without owning it, so the tie is cut before both go out of
        // scope at the end of the pass.
        button.setLookAndFeel(nullptr);
    }
}

TEST(SequencerLooks, ComboMenusSizeAndPlaceTheirItems)
{
    KXScaleComboLAF scale;
    int w = 0, h = 0;
    // A given standard height of 30 becomes 36. A height of 0 counts as none given, and the item
    // falls back to 1.3 times the font height.
    scale.getIdealPopupMenuItemSize("Minor", false, 30, w, h);
    EXPECT_EQ(h, 36);
    scale.getIdealPopupMenuItemSize("Minor", false, 0, w, h);
    EXPECT_EQ(h, juce::roundToInt(scale.getPopupMenuFont().getHeight() * 1.3f));

    KXRateComboLAF rate;
    rate.menuWidthPercent = 75.0f;
    rate.menuHeightPercent = -10.0f;
    // 75 percent of 200 is 150, centred at 100 + 25 = 125. Minus 10 percent of 50 takes 5 off both
    // top and bottom, which leaves a height of 40 starting at 205.
    EXPECT_EQ(rate.menuTargetArea({100, 200, 200, 50}), juce::Rectangle<int>(125, 205, 150, 40));
    // The scale menu grows around its target instead: 75 wider and 32 taller, with the exact left
    // edge of 62.5 landing on 63.
    EXPECT_EQ(scale.menuTargetArea({100, 200, 100, 30}), juce::Rectangle<int>(63, 184, 175, 62));

    // Each channel moves a little towards white: 37 becomes 47 and 51 becomes 60.
    EXPECT_EQ(KXScaleComboLAF::brightened(juce::Colour(0xff252533)), juce::Colour(0xff2f2f3c));

    // A very narrow item draws nothing outside itself.
    juce::Image image(juce::Image::ARGB, 10, 30, true);
    juce::Graphics g(image);
    // The item is 1 pixel wide in a 10-pixel image that starts fully transparent, so paint that
    // spills to the right leaves alpha behind. Column 1, next to the item's edge, is not checked.
    scale.drawPopupMenuItem(g, {0, 0, 1, 30}, false, true, true, true, false, "C#", {}, nullptr, nullptr);
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(image.getPixelAt(x, 15).getAlpha(), 0) << x;
}
} // namespace
