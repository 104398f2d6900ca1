// The lane tabs, the infinity control and the transport: what each does to the model, and what it shows.
#include "support/gui/Animator.h"
#include "testing/VariedPattern.h"
#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/KXInfinityComponent.h"
#include "ui/controls/KXModeSwitch.h"
#include "ui/controls/KXTransportComponent.h"

using testing_support::mouseAt;
using testing_support::runMessagesFor;

namespace
{
// Undo steps closed since the head stood at before. The head runs round a ring of historySize
// places, so adding historySize ahead of the modulo keeps the result from going negative after a
// wrap: with before at historySize - 1 and the head now at 0, the result is 1. A full turn of the
// ring would read as 0, so take before close to the action under test.
int stepsSince(const KXActionManager& actions, uint8_t before)
{
    return (actions.getHead() - before + KXActionManager::historySize) % KXActionManager::historySize;
}
} // namespace

class StripWidgets : public testing_support::EditorFixture
{
protected:
    // A member of the fixture, so it outlives the tabs that each test body builds on it.
    vek::Animator animator;
};

TEST_F(StripWidgets, LaneTabsSelectByPositionAndLayTheirButtonsInsideEachTab)
{
    KXModeSwitch tabs(model(), animator);
    // Five lanes share 500 pixels, 100 each. The presses below sit on the edges: 99 is the last
    // pixel of the first tab, 100 the first of the second, 499 the last of the fifth.
    tabs.setBounds(0, 0, 500, 37);
    EXPECT_FLOAT_EQ(tabs.getTabWidth(), 100.0f);
    const struct
    {
        int x;
        KXSequencerMode lane;
    } presses[] = {{0, KXSequencerMode::Steps},   {99, KXSequencerMode::Steps}, {100, KXSequencerMode::Density},
                   {250, KXSequencerMode::Pitch}, {499, KXSequencerMode::Pan}};
    // Counts calls of the outside hook, which must come once for each press on top of the lane
    // change, not instead of it.
    int hooks = 0;
    tabs.onMouseDown = [&](const juce::MouseEvent&) { ++hooks; };
    for (const auto& p : presses)
    {
        tabs.mouseDown(mouseAt(tabs, {(float)p.x, 10.0f}));
        EXPECT_EQ(model().sequencerMode.load(), p.lane) << p.x;
    }
    EXPECT_EQ(hooks, 5);
    for (int lane = 0; lane < KXModeSwitch::numLanes; ++lane)
    {
        // One pixel narrower than the tab, so buttons that touch the right edge fail: for lane 1
        // the area covers x from 100 to 198.
        const juce::Rectangle<int> tab(lane * 100, 0, 99, 37);
        for (auto* b : {tabs.diceButtons[(size_t)lane].get(), tabs.resetButtons[(size_t)lane].get(),
                        tabs.lockButtons[(size_t)lane].get()})
            EXPECT_TRUE(tab.contains(b->getBounds())) << lane;
        EXPECT_LT(tabs.diceButtons[(size_t)lane]->getX(), tabs.resetButtons[(size_t)lane]->getX());
        EXPECT_LT(tabs.resetButtons[(size_t)lane]->getX(), tabs.lockButtons[(size_t)lane]->getX());
    }
}

TEST_F(StripWidgets, LaneDiceAndResetAreOneUndoStepAndTheResetSelectsItsLane)
{
    for (int t = 0; t < NumTracks; ++t)
        testing_support::setVariedSteps(*model().getTrack(t), t);
    KXModeSwitch tabs(model(), animator);
    tabs.setBounds(0, 0, 995, 37);
    auto& actions = model().getActionManager();

    auto head = actions.getHead();
    click(*tabs.diceButtons[2]);
    EXPECT_EQ(stepsSince(actions, head), 1);
    EXPECT_EQ(model().sequencerMode.load(), KXSequencerMode::Steps) << "the dice leaves the highlighted lane";

    // A value other than the 100 that the reset should bring back, or the check would prove
    // nothing. The head is read again after this edit, so only the click is counted.
    model().getTrack(0)->setStepVolume(0, 3);
    head = actions.getHead();
    click(*tabs.resetButtons[3]);
    EXPECT_EQ(model().sequencerMode.load(), KXSequencerMode::Volume);
    EXPECT_EQ(model().getTrack(0)->getSteps()[0].volume, 100) << "the Volume lane is reset";
    EXPECT_EQ(stepsSince(actions, head), 1);
}

TEST_F(StripWidgets, LaneLocksActOnTheTargetTracksAndShowTheShownTrack)
{
    KXModeSwitch tabs(model(), animator);
    // No track has been selected yet, so the click has to reach all of them. Button indices follow
    // the lane order: 1 is Density, 2 is Pitch.
    click(*tabs.lockButtons[1]);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_TRUE(model().getTrack(t)->getDice().isLaneLocked(KXSequencerMode::Density)) << "all tracks: " << t;

    // The selection counts from 1 while getTrack counts from 0, so this shows getTrack(2).
    // Selecting 0 stands for all tracks.
    model().setSelectedTrack(3);
    EXPECT_TRUE(tabs.lockButtons[1]->getToggleState());
    model().getTrack(4)->getDice().setLockUnit(KXSequencerMode::Pitch, true);
    // A lock changed on the track itself reaches the button through the message loop, so messages
    // must run before the toggle is read.
    runMessagesFor(5);
    EXPECT_FALSE(tabs.lockButtons[2]->getToggleState()) << "track 5 is not shown";
    model().getTrack(2)->getDice().setLockUnit(KXSequencerMode::Pitch, true);
    runMessagesFor(5);
    EXPECT_TRUE(tabs.lockButtons[2]->getToggleState());

    click(*tabs.lockButtons[2]);
    EXPECT_FALSE(model().getTrack(2)->getDice().isLaneLocked(KXSequencerMode::Pitch));
    EXPECT_TRUE(model().getTrack(4)->getDice().isLaneLocked(KXSequencerMode::Pitch)) << "only track 3 is a target";

    model().setSelectedTrack(0);
    EXPECT_FALSE(tabs.lockButtons[2]->getToggleState()) << "selecting all leaves the toggles as they were";
}

TEST_F(StripWidgets, AHiddenStripSwitchesItsHighlightWithoutAFade)
{
    KXModeSwitch tabs(model(), animator);
    // Pan is the fifth lane, index 4. The strip was never put on screen, so the fade has to stand
    // at its end at once, with nothing left in the animator.
    model().setSequencerMode(KXSequencerMode::Pan);
    EXPECT_EQ(tabs.getCurrentMode(), 4);
    EXPECT_FLOAT_EQ(tabs.getFadeProgress(), 1.0f);
    EXPECT_FALSE(animator.isAnimating(&tabs));
    // If the repeat were handled as a change, the previous lane would become 4 instead of staying
    // 0.
    model().setSequencerMode(KXSequencerMode::Pan); // the same lane again: nothing
    EXPECT_EQ(tabs.getPreviousMode(), 0);
}

TEST_F(StripWidgets, InfinityActsOnTheTargetTracksAndShowsTheShownTrack)
{
    KXInfinityComponent infinity(model());
    infinity.setBounds(0, 0, 91, 37);
    click(*infinity.infinityButton);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_TRUE(model().getTrack(t)->isInfinity()) << t;

    click(*infinity.increaseButton);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(model().getTrack(t)->getInfinityTimes(), 2) << t;

    model().setSelectedTrack(4);
    // Edits getTrack(1) while selection 4 shows getTrack(3), so neither the stepper nor the button
    // may follow.
    model().getTrack(1)->setInfinityTimes(9, true);
    model().getTrack(1)->setInfinity(false, true);
    runMessagesFor(5);
    EXPECT_EQ(infinity.timesStepper->getValue(), 2) << "track 2 is not shown";
    EXPECT_TRUE(infinity.infinityButton->getToggleState());

    // The arrows stop at the ends and then call nothing.
    struct Case
    {
        int from;
        juce::Button* arrow;
        int expected;
    };
    // 32 and 1 are the two ends, where the arrow must leave the count alone; 5 going to 4 shows
    // that the same arrow works inside the range.
    for (const auto& c : {Case{32, infinity.increaseButton.get(), 32}, Case{1, infinity.decreaseButton.get(), 1},
                          Case{5, infinity.decreaseButton.get(), 4}})
    {
        model().getTrack(3)->setInfinityTimes((uint8_t)c.from, true);
        // Lets the component take in the new count before its arrow is clicked.
        runMessagesFor(5);
        click(*c.arrow);
        EXPECT_EQ(model().getTrack(3)->getInfinityTimes(), c.expected) << c.from;
        EXPECT_EQ(infinity.timesStepper->getValue(), c.expected) << c.from;
    }
}

TEST_F(StripWidgets, InfinityShowsTheLoopsToGoOnlyWhilePlaying)
{
    KXInfinityComponent infinity(model());
    infinity.setBounds(0, 0, 100, 40);
    auto& track = *model().getTrack(0);
    track.setInfinityTimes(4, true);
    runMessagesFor(5);
    EXPECT_TRUE(infinity.getRemainingText().isEmpty()) << "infinity off";
    track.setInfinity(true, true);
    runMessagesFor(5);
    EXPECT_TRUE(infinity.getRemainingText().isEmpty()) << "stopped";
    model().getTransport().setSyncToHost(false, false);
    // The third condition after a count and infinity being on. The text is read straight away,
    // without running messages.
    model().getTransport().setPlaying(true, false, false);
    EXPECT_EQ(infinity.getRemainingText(), "4");
    EXPECT_FLOAT_EQ(infinity.getRemainingArea().getX(), 55.0f);
    track.setInfinityTimes(12, true);
    runMessagesFor(5);
    EXPECT_EQ(infinity.getRemainingText(), "12");
    // Two digits move the area 2.5 pixels to the right of where it was for one digit.
    EXPECT_FLOAT_EQ(infinity.getRemainingArea().getX(), 57.5f);
}

TEST_F(StripWidgets, TransportInTheStandaloneApplicationDrivesItsOwnPlayback)
{
    auto& playhead = model().getTransport();
    playhead.setSyncToHost(false, false);
    KXTransportComponent transport(model(), false);
    transport.setBounds(0, 0, 200, 40);
    EXPECT_FALSE(transport.syncButton.isVisible());
    // The 200 pixels split into 40 for the play button, 124 for the tempo and 36 for SYNC, whether
    // or not SYNC is shown.
    EXPECT_EQ(transport.tempoSlider.getBounds(), juce::Rectangle<int>(40, 0, 124, 40)) << "the SYNC strip stays empty";
    EXPECT_TRUE(transport.playButton.isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::spaceKey)));
    click(transport.playButton);
    EXPECT_TRUE(playhead.playing);
    EXPECT_TRUE(transport.playButton.getToggleState());
    click(transport.playButton);
    EXPECT_FALSE(playhead.playing);
    EXPECT_EQ(transport.tempoSlider.getTextFromValue(transport.tempoSlider.getValue()), "120.00");
}

TEST_F(StripWidgets, TransportInAPluginFollowsTheHostWhileSynced)
{
    auto& playhead = model().getTransport();
    playhead.setSyncToHost(true, false);
    KXTransportComponent transport(model(), true);
    transport.setBounds(0, 0, 200, 40);
    EXPECT_TRUE(transport.syncButton.isVisible());
    EXPECT_TRUE(transport.syncButton.getToggleState());
    EXPECT_EQ(transport.syncButton.getBounds(), juce::Rectangle<int>(164, 0, 36, 40));
    click(transport.playButton);
    EXPECT_FALSE(playhead.playing) << "the host drives the transport";
    // Both start as true, so a false afterwards can only come from the slider.
    bool clicks = true, childClicks = true;
    transport.tempoSlider.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "the tempo cannot be dragged or typed";
    EXPECT_FALSE(transport.playButton.isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::spaceKey)));

    auto& actions = model().getActionManager();
    const auto head = actions.getHead();
    playhead.setTempo(93.0, true);
    runMessagesFor(5);
    EXPECT_DOUBLE_EQ(transport.tempoSlider.getValue(), 93.0);
    EXPECT_EQ(stepsSince(actions, head), 0) << "a host tempo is no undo step";

    click(transport.syncButton);
    EXPECT_FALSE(playhead.syncToHost);
    // The space bar belongs to the play button only while the host does not drive the transport,
    // so switching sync off has to register it again.
    EXPECT_TRUE(transport.playButton.isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::spaceKey)));
    click(transport.playButton);
    EXPECT_TRUE(playhead.playing);
    playhead.setPlaying(false, false, false);
}

TEST_F(StripWidgets, TypedAndDraggedTempos)
{
    auto& playhead = model().getTransport();
    playhead.setSyncToHost(false, false);
    KXTransportComponent transport(model(), false);
    transport.setBounds(0, 0, 200, 40);
    auto& slider = transport.tempoSlider;
    // A drag gives whole tempos, while a value that does not come from dragging keeps its
    // decimals.
    EXPECT_DOUBLE_EQ(slider.snapValue(120.37, juce::Slider::absoluteDrag), 120.0);
    EXPECT_DOUBLE_EQ(slider.snapValue(120.37, juce::Slider::notDragging), 120.37);

    // The slider offers no access to its text box, so it is looked up among the children by type.
    // The assertion stops the test before a null box is used.
    juce::Label* box = nullptr;
    for (auto* c : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(c))
            box = l;
    ASSERT_NE(box, nullptr);
    auto& actions = model().getActionManager();
    // Each case starts from the tempo the one before it left, so the order matters. 128.456 is
    // rounded to two decimals, "12x" is read up to the letter, and numbers outside 10 to 999 are
    // held at the nearer end: -5 and 5 give 10, 2000 gives 999.
    const struct
    {
        const char* typed;
        double tempo;
    } cases[] = {
        // In order: text that does not begin with a number keeps the tempo before it.
        {"128.456", 128.46}, {"abc", 128.46}, {"", 128.46}, {"-", 128.46}, {" .x", 128.46}, {"12x", 12.0},
        {"-5", 10.0},        {"2000", 999.0}, {"96", 96.0}, {"5", 10.0},   {"999", 999.0},
    };
    for (const auto& c : cases)
    {
        const auto head = actions.getHead();
        // The synchronous notification runs the slider's handling inside this call, so the tempo
        // can be read on the next line.
        box->setText(c.typed, juce::sendNotificationSync);
        EXPECT_NEAR(playhead.tempo, c.tempo, 1e-9) << c.typed;
        // At most one step, because text that leaves the tempo unchanged need not add any.
        EXPECT_LE(stepsSince(actions, head), 1) << c.typed;
    }
}
