// The sequencer panel: what it shows when built, what each control does to the model and in how many
// undo steps, how it follows the model (selection, locks, lane mode, swaps, the playing step), its
// layout at a table of sizes, and its drops.
#include <gtest/gtest.h>

#include "state/KXProcessor.h"
#include "support/tables/KXColourTables.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "testing/TempFolder.h"
#include "testing/VariedPattern.h"
#include "ui/sequencer/KXSequencerConversions.h"
#include "ui/sequencer/KXSequencerPanel.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::stepsSince;

namespace
{
// Asks for both flags, the component's own clicks and those of its children. A locked header
// switches the range bar off in this way, which isEnabled() would not reveal.
bool takesClicks(const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self && children;
}

// Leaves the panel unbuilt, so a test can choose between preparing the model first, to check what
// construction picks up, and changing it afterwards, to check what the panel follows. The model is
// a base class and so outlives the panel.
struct PanelTest : ::testing::Test, sequencer_test::Model
{
    // A panel built after the model has been prepared by the test.
    KXSequencerPanel& build(int w = 1600, int h = 700)
    {
        panel = std::make_unique<KXSequencerPanel>(model);
        // The size triggers the first layout; tests that read bounds or paint rely on it.
        panel->setBounds(0, 0, w, h);
        return *panel;
    }

    // Looks the track up by its row on each call, so after a swap it gives the track that sits
    // there now, where a reference kept from before would still name the moved one.
    KXTrack& track(int k) { return *model.getTrack(k); }
    KXActionManager& actions() { return model.getActionManager(); }

    // Null until build() is called; the tests use the reference that build() returns.
    std::unique_ptr<KXSequencerPanel> panel;
};

// ---- Construction

TEST_F(PanelTest, BuiltWithAllTracksSelectedShowsTrackOneAndStaysEditableWhenItIsLocked)
{
    // Each value shows a different conversion: a delay of 125 out of 250 reads 50 percent, a
    // shuffle of 33.7 loses its fraction and reads 33, and 1/16T is the ninth rate, hence ID 9.
    track(0).setDelay(125.0);
    track(0).setShuffle(33.7);
    track(0).setQuantization(NoteLength1_16T, true, false);
    // Locked, although its values are the ones on show. With ALL selected the header speaks for
    // the whole set of tracks, so this lock must not disable it.
    track(0).setLockTrack(true);
    auto& p = build();

    EXPECT_TRUE(p.allTab->getToggleState());
    // In JUCE a radio group ID of 0 means no group. While ALL is on, the track tabs are taken out
    // of their group, and ALL has its own.
    EXPECT_EQ(p.allTab->getRadioGroupId(), KXSequencerPanel::allTracksRadioGroup);
    for (int k = 0; k < NumTracks; ++k)
    {
        EXPECT_FALSE(p.trackTabs[(size_t)k]->getToggleState()) << k;
        EXPECT_EQ(p.trackTabs[(size_t)k]->getRadioGroupId(), 0) << k;
        EXPECT_FALSE(p.sampleButtons[(size_t)k]->isVisible()) << k;
    }
    EXPECT_TRUE(p.allSampleButton->isVisible());
    EXPECT_FALSE(p.sampleEditButton->isEnabled());
    EXPECT_EQ(p.delaySlider->stepper->getValue(), 50);
    EXPECT_EQ(p.swingSlider->stepper->getValue(), 33);
    EXPECT_EQ(p.rateCombo->getSelectedId(), 9);
    // The casts give the pointers one common type, which a braced list in a range-for needs.
    for (juce::Component* c : {(juce::Component*)p.delaySlider.get(), (juce::Component*)p.swingSlider.get(),
                               (juce::Component*)p.rateCombo.get(), (juce::Component*)p.shiftComponent.get()})
        EXPECT_TRUE(c->isEnabled());
    EXPECT_TRUE(takesClicks(*p.rangeBar));
}

TEST_F(PanelTest, BuiltWithALockedTrackSelectedDisablesTheHeader)
{
    // The selection counts from one and the rows from zero: 3 is the track at index 2, the one
    // that is locked next.
    model.setSelectedTrack(3);
    track(2).setLockTrack(true);
    auto& p = build();

    for (int k = 0; k < NumTracks; ++k)
    {
        EXPECT_EQ(p.trackTabs[(size_t)k]->getToggleState(), k == 2) << k;
        EXPECT_EQ(p.trackTabs[(size_t)k]->getRadioGroupId(), KXSequencerPanel::trackTabsRadioGroup) << k;
        EXPECT_EQ(p.sampleButtons[(size_t)k]->isVisible(), k == 2) << k;
    }
    EXPECT_FALSE(p.allTab->getToggleState());
    // The reverse of the state with ALL selected: now the track tabs share a group and ALL is in
    // none.
    EXPECT_EQ(p.allTab->getRadioGroupId(), 0);
    EXPECT_FALSE(p.allSampleButton->isVisible());
    EXPECT_FALSE(p.delaySlider->isEnabled());
    EXPECT_FALSE(p.swingSlider->isEnabled());
    EXPECT_FALSE(p.rateCombo->isEnabled());
    EXPECT_FALSE(takesClicks(*p.rangeBar));
    EXPECT_FALSE(p.sampleEditButton->isEnabled()) << "track 3 has no sample";
    EXPECT_TRUE(p.lockButtons[2]->getToggleState());
}

TEST_F(PanelTest, RowIdentifiersCountTracksFromOneAndSelectorsFromZero)
{
    auto& p = build();
    for (int k = 0; k < NumTracks; ++k)
    {
        // The IDs carry the number a user sees, one more than the row's index.
        const auto n = juce::String(k + 1);
        EXPECT_EQ(p.soloButtons[(size_t)k]->getComponentID(), "Track Solo " + n);
        EXPECT_EQ(p.muteButtons[(size_t)k]->getComponentID(), "Track Mute " + n);
        EXPECT_EQ(p.clearButtons[(size_t)k]->getComponentID(), "Erase Track " + n);
        EXPECT_EQ(p.lockButtons[(size_t)k]->getComponentID(), "Lock Track " + n);
        EXPECT_EQ(p.trackTabs[(size_t)k]->getComponentID(), "Select Track " + n);
        EXPECT_EQ(p.sampleButtons[(size_t)k]->getComponentID(), "s" + n);
        // These names count from zero, unlike the IDs above. The handle names are what the panel
        // receives as the drag description, where "ts2" means row 2; counting them from one would
        // drop the wrong track.
        EXPECT_EQ(p.iconSelectors[(size_t)k]->getName(), "icon_selector_" + juce::String(k));
        EXPECT_EQ(p.swapHandles[(size_t)k]->getName(), "ts" + juce::String(k));
        EXPECT_EQ(p.copyHandles[(size_t)k]->getName(), "td" + juce::String(k));
        EXPECT_EQ(p.soloButtons[(size_t)k]->getTooltip(), "Solo Track");
        EXPECT_TRUE(p.trackTabs[(size_t)k]->isLongPressEnabled());
    }
    const std::vector<std::pair<juce::Component*, const char*>> header{
        {p.randomSampleButton.get(), "Random Sample"}, {p.sampleEditButton.get(), "Sample Editor"},
        {p.delaySlider.get(), "Track Delay"},          {p.swingSlider.get(), "Shuffle"},
        {p.rateCombo.get(), "Quantization"},           {p.copyColumnsButton.get(), "Toggle Copy Columns"},
        {p.allTab.get(), "Select All Tracks"},         {p.flamButton.get(), "Flam Editor"}};
    for (const auto& [c, id] : header)
        EXPECT_EQ(c->getComponentID(), id);
    // Items are counted from zero and their IDs from one, so item 8 is the rate with ID 9.
    EXPECT_EQ(p.rateCombo->getNumItems(), 12);
    EXPECT_EQ(p.rateCombo->getItemText(8), "1/16T");
    EXPECT_EQ(p.allTab->getButtonText(), "  ALL");
}

TEST_F(PanelTest, TrackTabsTakeTheirTrackColour)
{
    // Set before the panel is built, so the first check is about construction; the change to 5
    // further down is about following the model.
    track(2).setColourIndex(4);
    auto& p = build();
    EXPECT_EQ(p.trackTabs[2]->backgroundOnColour, kx::trackColoursTab[4]);
    // Two entries are written out as numbers, so that a shifted or edited colour table fails here,
    // where a comparison of the table with itself would not notice.
    EXPECT_EQ(kx::trackColoursTab[4], juce::Colour(0xff61615b));
    EXPECT_EQ(kx::trackColours[4], juce::Colour(0xfff8f47c));
    track(2).setColourIndex(5);
    EXPECT_EQ(p.trackTabs[2]->backgroundOnColour, kx::trackColoursDark[5]);

    // The 5 % bar over the tab follows the colour; the one over ALL stays.
    const auto image = testing_support::paintToImage(p);
    const auto& tab = *p.trackTabs[2];
    // Reads the topmost pixel row in the middle of the tab, inside the thin bar.
    EXPECT_EQ(image.getPixelAt(tab.getX() + tab.getWidth() / 2, tab.getY()), kx::trackColours[5]);
    EXPECT_EQ(image.getPixelAt(p.allTab->getX() + 2, p.allTab->getY()), juce::Colour(0xffff6e81));
}

// ---- Conversions

TEST(SequencerConversions, DelayPercentagesReadBackAsWritten)
{
    // One percent is 2.5 units and the fraction is dropped: 1 gives 2 and 99 gives 247, from
    // 247.5.
    const std::vector<std::pair<int, int>> written{{0, 0}, {1, 2}, {2, 5}, {50, 125}, {99, 247}, {100, 250}};
    for (const auto& [percent, delay] : written)
        EXPECT_EQ(kxseq::delayFromPercent(percent), delay) << percent;
    // Stored values show as the nearest percentage.
    const std::vector<std::pair<int, int>> shown{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {125, 50}, {249, 100}, {250, 100}};
    // Divides by 2.5 and rounds to the nearest: 1 is 0.4 and shows 0, 2 is 0.8 and shows 1, 249 is
    // 99.6 and shows 100.
    for (const auto& [delay, percent] : shown)
        EXPECT_EQ(kxseq::percentFromDelay(delay), percent) << delay;
    // Dropping the fraction loses at most half a unit, 0.2 percent, so rounding brings back the
    // number that was typed. Rounding down in both directions would turn 1 into 2 units and then
    // into 0.
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(kxseq::percentFromDelay(kxseq::delayFromPercent(v)), v) << v;
}

// ---- Handlers

TEST_F(PanelTest, RateWithAllTracksIsOneStepAndSparesLockedTracks)
{
    // One locked track among eight, so the same step has to change seven and pass over one.
    track(4).setLockTrack(true);
    auto& p = build();
    const auto head = actions().getHead();
    p.rateCombo->setSelectedId(7); // "1/8T"
    // A combo box sends its change through the message loop by default, so the handler has not run
    // until messages are processed.
    testing_support::runMessagesFor(10);
    EXPECT_EQ(stepsSince(actions(), head), 1);
    for (int k = 0; k < NumTracks; ++k)
        EXPECT_EQ(track(k).getQuantization(), k == 4 ? NoteLength1_16 : NoteLength1_8T) << k;
}

TEST_F(PanelTest, DelayAndSwingWriteEveryTargetTrack)
{
    auto& p = build();
    // Calls the handler directly with a percentage, as the stepper does after an edit; the model
    // then stores 2 units for the 1 percent.
    p.delaySlider->stepper->onValueChange(1);
    p.swingSlider->stepper->onValueChange(40);
    for (int k = 0; k < NumTracks; ++k)
    {
        EXPECT_EQ(track(k).getDelay(), 2) << k;
        EXPECT_EQ(track(k).getShuffle(), 40.0) << k;
    }
    // The value on show comes back from the model: 2 units are 0.8 percent, and the display must
    // round that to 1 and not drop to 0 after the edit.
    EXPECT_EQ(p.delaySlider->stepper->getValue(), 1) << "the round trip keeps 1 %";
    EXPECT_EQ(p.delaySlider->stepper->valueToText(1), "1%");

    // With a single track selected the same control writes to that one alone: row 2 gets 125 while
    // row 3 keeps the 2 from before.
    model.setSelectedTrack(3);
    p.delaySlider->stepper->onValueChange(50);
    EXPECT_EQ(track(2).getDelay(), 125);
    EXPECT_EQ(track(3).getDelay(), 2);
}

TEST_F(PanelTest, OneHundredCanBeTypedIntoDelayAndSwing)
{
    auto& p = build();
    // Typing needs keyboard focus, which JUCE gives to a component that is showing on the desktop;
    // a panel without a window could not take it.
    sequencer_test::DesktopWindow window(1600, 700);
    window.addAndMakeVisible(*panel);
    // The reader goes to the model and not to the control, so a value that is shown but not stored
    // would fail.
    const struct
    {
        KXSequencerSlider* slider;
        std::function<double()> read;
        double expected;
    } cases[] = {
        {p.delaySlider.get(), [&] { return (double)track(0).getDelay(); },
         (double)kxseq::delayFromPercent(100)},
        {p.swingSlider.get(), [&] { return track(0).getShuffle(); }, 100.0},
    };
    for (const auto& c : cases)
    {
        auto& stepper = *c.slider->stepper;
        const auto centre = stepper.getLocalBounds().getCentre().toFloat();
        stepper.mouseDoubleClick(sequencer_test::mouseEvent(stepper, centre, centre, 2));
        // Stops here if the editor did not open, because the next line dereferences the entry
        // field.
        ASSERT_TRUE(stepper.isEditing());
        auto& field = *stepper.getEntryField();
        testing_support::runMessagesFor(10); // the field settles on the shown text before keys arrive
        field.selectAll();
        field.insertTextAtCaret("1005"); // typed as keys: the field's filter applies
        EXPECT_EQ(field.getText(), "100") << "three digits fit, a fourth does not";
        field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // The return key does not have to close the field within the call, so the loop runs until
        // editing is over, for a limited time.
        testing_support::runMessagesUntil([&] { return !stepper.isEditing(); }, 1000);
        EXPECT_EQ(stepper.getValue(), 100);
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST_F(PanelTest, RowButtonsAreOneUndoStepEach)
{
    auto& p = build();
    // Both members are functions, so the button and the track are looked up when the case is run.
    // The written return type matters: without it the lambdas would return the button by value.
    struct Case
    {
        const char* name;
        std::function<juce::Button&()> button;
        std::function<bool()> done;
    };
    const std::vector<Case> cases{
        {"solo", [&]() -> juce::Button& { return *p.soloButtons[1]; }, [&] { return track(1).isSolo(); }},
        {"mute", [&]() -> juce::Button& { return *p.muteButtons[6]; }, [&] { return track(6).isMute(); }},
        {"lock", [&]() -> juce::Button& { return *p.lockButtons[3]; }, [&] { return track(3).isLockTrack(); }},
    };
    for (const auto& c : cases)
    {
        const auto head = actions().getHead();
        // triggerClick() posts the click to the message loop; the short run after it lets the
        // handler do its work.
        c.button().triggerClick();
        testing_support::runMessagesFor(5);
        EXPECT_TRUE(c.done()) << c.name;
        // Checked besides the model, since the button must show the new state as well.
        EXPECT_TRUE(c.button().getToggleState()) << c.name;
        EXPECT_EQ(stepsSince(actions(), head), 1) << c.name;
    }
}

TEST_F(PanelTest, ClearingALockedTrackUnlocksAndEmptiesItInOneStep)
{
    auto& t = track(4);
    testing_support::setVariedSteps(t, 0);
    // Locks some steps and then the whole track, so that clearing has two kinds of lock to
    // overcome.
    for (uint8_t s : {0, 2, 4})
        t.setStepLock(s, true);
    t.setLockTrack(true);
    auto& p = build();
    const auto head = actions().getHead();
    p.clearButtons[4]->triggerClick();
    testing_support::runMessagesFor(5);
    // Unlocking the track, releasing its steps and emptying them are three changes to the user but
    // must be a single one for undo.
    EXPECT_EQ(stepsSince(actions(), head), 1);
    EXPECT_FALSE(t.isLockTrack());
    EXPECT_FALSE(p.lockButtons[4]->getToggleState());
    for (int s = 0; s < NumSteps; ++s)
    {
        EXPECT_FALSE(t.getStep(s).active) << s;
        EXPECT_FALSE(t.getStep(s).lock) << s;
    }
    // One undo must restore the three parts together: the track lock, the step locks and the
    // active steps.
    actions().undo();
    EXPECT_TRUE(model.getTrack(4)->isLockTrack());
    EXPECT_TRUE(model.getTrack(4)->getStep(2).lock);
    EXPECT_TRUE(model.getTrack(4)->getStep(0).active);
}

TEST_F(PanelTest, CopyColumnsPasteIsOneUndoStep)
{
    auto& p = build();
    // A step other than the first of its column, so that the offset within the column is tested
    // too.
    for (int k = 0; k < NumTracks; ++k)
        track(k).setStepActive(1, true);
    // The first press chooses the source column; the second, on another column, pastes into it.
    p.columnComponents[0].onPress();
    const auto head = actions().getHead();
    p.columnComponents[2].onPress();
    EXPECT_EQ(stepsSince(actions(), head), 1);
    // A column holds four steps, so step 1 of column 0 lands on 2 * 4 + 1 = 9 in column 2.
    for (int k = 0; k < NumTracks; ++k)
        EXPECT_TRUE(track(k).getStep(9).active) << k;
    // The source stays chosen after a paste, so the same column can be pasted again elsewhere.
    EXPECT_EQ(p.selectedCopyColumn, 0);
    actions().undo();
    EXPECT_FALSE(model.getTrack(3)->getStep(9).active);
    // Switching the mode off and on keeps the source.
    p.copyColumnsButton->triggerClick();
    p.copyColumnsButton->triggerClick();
    testing_support::runMessagesFor(10);
    EXPECT_EQ(p.selectedCopyColumn, 0);
    EXPECT_TRUE(p.columnComponents[0].active);
    // Pressing the source column itself gives up the choice, and -1 stands for none.
    p.columnComponents[0].onPress();
    EXPECT_EQ(p.selectedCopyColumn, -1);
}

TEST_F(PanelTest, LongPressOnATabOpensTheIconPickerForItsTrack)
{
    // Opens another editor first, so the test can see that the icon picker takes its place.
    model.setCurrentEditorPanel(KXEditorPanel::SampleEditor);
    auto& p = build();
    p.trackTabs[2]->onLongPress();
    // One long press does three things: it selects the track, counted from one, closes the editor
    // panel and opens the picker, whose own index counts from zero.
    EXPECT_EQ(model.getSelectedTrack(), 3);
    EXPECT_EQ(model.currentEditorPanel.load(), KXEditorPanel::None);
    EXPECT_TRUE(p.trackIconPopup->isVisible());
    EXPECT_EQ(p.trackIconPopup->getGrid().trackIndex, 2);
    p.iconSelectors[5]->triggerClick();
    testing_support::runMessagesFor(5);
    EXPECT_EQ(model.getSelectedTrack(), 6) << "an open picker follows the selection";
}

TEST_F(PanelTest, SampleEditButtonOpensAndClosesTheEditorPanel)
{
    auto& p = build();
    p.sampleEditButton->onClick();
    EXPECT_EQ(model.currentEditorPanel.load(), KXEditorPanel::SampleEditor);
    // Calling onClick directly skips the toggle a real click would make, so the state is set by
    // hand. The handler then finds the button on and closes the editor.
    p.sampleEditButton->setToggleState(true, juce::dontSendNotification);
    p.sampleEditButton->onClick();
    EXPECT_EQ(model.currentEditorPanel.load(), KXEditorPanel::None);
}

// ---- Reactions

TEST_F(PanelTest, EverySelectionSetsTheRadioGroupsOfAllTabs)
{
    auto& p = build();
    // The order covers the changes from ALL to a track, from a track to ALL, and straight from one
    // track to another (8 to 1).
    for (const uint8_t selected : {3, 0, 8, 1, 0, 5})
    {
        model.setSelectedTrack(selected);
        EXPECT_EQ(p.allTab->getToggleState(), selected == 0);
        // The groups change hands with each selection, so they are checked after every step and
        // not just at the end.
        EXPECT_EQ(p.allTab->getRadioGroupId(), selected == 0 ? KXSequencerPanel::allTracksRadioGroup : 0);
        EXPECT_EQ(p.allSampleButton->isVisible(), selected == 0);
        for (int k = 0; k < NumTracks; ++k)
        {
            EXPECT_EQ(p.trackTabs[(size_t)k]->getToggleState(), selected == k + 1) << (int)selected << " " << k;
            EXPECT_EQ(p.trackTabs[(size_t)k]->getRadioGroupId(),
                      selected == 0 ? 0 : KXSequencerPanel::trackTabsRadioGroup);
            EXPECT_EQ(p.sampleButtons[(size_t)k]->isVisible(), selected == k + 1);
        }
    }
}

TEST_F(PanelTest, OnlyTheSelectedTracksLockDisablesTheHeader)
{
    // Row 4 is track 5 for the selection two lines below; at this moment ALL is selected and the
    // lock has no effect on the header.
    track(4).setLockTrack(true);
    auto& p = build();
    model.setSelectedTrack(5);
    EXPECT_FALSE(p.rateCombo->isEnabled());
    EXPECT_FALSE(p.shiftComponent->isEnabled());
    EXPECT_FALSE(takesClicks(*p.rangeBar));
    // The selection stays the same here, so the header must react to the lock itself and not wait
    // for the next selection.
    track(4).setLockTrack(false);
    EXPECT_TRUE(p.rateCombo->isEnabled());
    EXPECT_TRUE(p.delaySlider->isEnabled());
    EXPECT_TRUE(takesClicks(*p.rangeBar));
    // A lock on a track that is not selected shows on its own row button and leaves the header
    // enabled.
    track(1).setLockTrack(true);
    EXPECT_TRUE(p.swingSlider->isEnabled());
    EXPECT_TRUE(p.lockButtons[1]->getToggleState());
    model.setSelectedTrack(0);
    EXPECT_TRUE(p.swingSlider->isEnabled()) << "ALL is always editable";
}

TEST_F(PanelTest, HeaderFollowsOnlyTheShownTrack)
{
    auto& p = build();
    struct Case
    {
        int track;
        bool shown;
    };
    // ALL is selected, so the header shows the first track. Row 3 has to come first: both cases
    // write the same values, and once row 0 has them the header would show them in either case.
    for (const auto& c : {Case{3, false}, Case{0, true}})
    {
        auto& t = track(c.track);
        t.setQuantization(NoteLength1_4, true, false);
        t.setShuffle(61.9);
        t.setDelay(100.0);
        t.setRange({2, 13}, false);
        // 1/4 has ID 4, 61.9 reads 61, and a delay of 100 units is 40 percent. Each line compares
        // two truths, so it checks that the value appears for row 0 and that it does not for row
        // 3.
        EXPECT_EQ(p.rateCombo->getSelectedId() == 4, c.shown) << c.track;
        EXPECT_EQ(p.swingSlider->stepper->getValue() == 61, c.shown) << c.track;
        EXPECT_EQ(p.delaySlider->stepper->getValue() == 40, c.shown) << c.track;
        EXPECT_EQ(p.rangeBar->getStart() == 2 && p.rangeBar->getEnd() == 13, c.shown) << c.track;
    }
}

TEST_F(PanelTest, RangeBarWithAllTracksConvertsBetweenThirtyTwoAndTwentyFourSteps)
{
    struct Case
    {
        bool firstTriplet;
        uint8_t start, end;
        KXTrackRange straight, triplet;
    };
    // The first track decides how many cells the bar has. From 32 to 24 a position is multiplied
    // by 3/4 and rounded: 27 gives 20.25, so 20, and 30 gives 22.5, so 23. From 24 to 32 it is
    // multiplied by 4/3: 20 gives 26.67, so 27, and 22 gives 29.33, so 29.
    const std::vector<Case> cases{
        {false, 4, 27, {4, 27}, {3, 20}},
        {false, 1, 30, {1, 30}, {1, 23}},
        {true, 3, 20, {4, 27}, {3, 20}},
        {true, 1, 22, {1, 29}, {1, 22}},
    };
    for (const auto& c : cases)
    {
        // A model of its own for each case, since a range left over from the case before could
        // make a missing write look right.
        sequencer_test::Model fresh;
        auto& m = fresh.model;
        // Set before the panel is built, so the range bar begins with the matching number of
        // cells.
        m.getTrack(0)->setQuantization(c.firstTriplet ? NoteLength1_16T : NoteLength1_16, true, false);
        m.getTrack(6)->setQuantization(NoteLength1_16T, true, false);
        // A second triplet track, locked, beside the free one in row 6: both would be scaled
        // alike, and the lock alone keeps this one at its full 0 to 23.
        m.getTrack(5)->setQuantization(NoteLength1_16T, true, false);
        m.getTrack(5)->setLockTrack(true);
        KXSequencerPanel p(m);
        const auto head = m.getActionManager().getHead();
        // Notifies as a drag would, which writes the tracks inside an action that is still open;
        // the step can be counted after the action has been closed.
        p.rangeBar->setRange(c.start, c.end, juce::sendNotification);
        m.getActionManager().endAction(); // the release that closes the bar's gesture
        EXPECT_EQ(stepsSince(m.getActionManager(), head), 1);
        EXPECT_EQ(m.getTrack(4)->getRange(), c.straight) << (int)c.start;
        EXPECT_EQ(m.getTrack(6)->getRange(), c.triplet) << (int)c.start;
        EXPECT_EQ(m.getTrack(5)->getRange(), (KXTrackRange{0, 23})) << "a locked track keeps its range";
    }
}

TEST_F(PanelTest, LaneModeSwapsTheHeaderControls)
{
    auto& p = build();
    const std::vector<juce::Component*> steps{p.customStepsButton.get(), p.delaySlider.get(), p.swingSlider.get(),
                                              p.fixedStepsComponent.get(), p.rateCombo.get()};
    const std::vector<juce::Component*> pitch{p.pitchScaleComponent.get(), p.fixedPitchRangeComponent.get()};
    // Pitch comes twice, so leaving it is checked both towards Volume and towards Steps. Volume
    // keeps the step controls: Pitch alone swaps them.
    for (const auto mode : {KXSequencerMode::Pitch, KXSequencerMode::Volume, KXSequencerMode::Pitch,
                            KXSequencerMode::Steps})
    {
        model.setSequencerMode(mode);
        const bool isPitch = mode == KXSequencerMode::Pitch;
        for (auto* c : steps)
            EXPECT_EQ(c->isVisible(), !isPitch);
        for (auto* c : pitch)
            EXPECT_EQ(c->isVisible(), isPitch);
        // The shift buttons stay visible in each mode but change their meaning to transposing.
        EXPECT_EQ(p.shiftComponent->transposeMode, isPitch);
        for (auto& lane : p.trackViews)
            EXPECT_EQ(lane->getSequencerMode(), mode);
    }
}

TEST_F(PanelTest, FlamViewAndScaleFollowTheModel)
{
    auto& p = build();
    model.setFlamViewActive(true);
    EXPECT_TRUE(p.flamButton->getToggleState());
    model.setSelectedTrack(2);
    track(1).getDice().setScaleRoot(5);
    // Roots count from 0 and combo IDs from 1, since JUCE keeps 0 for no selection; root 5 is
    // therefore ID 6.
    EXPECT_EQ(p.pitchScaleComponent->rootCombo->getSelectedId(), 6);
    // Row 3 is not the selected track, so its new root must not reach the header.
    track(3).getDice().setScaleRoot(9);
    EXPECT_EQ(p.pitchScaleComponent->rootCombo->getSelectedId(), 6);
}

TEST_F(PanelTest, SwappedTracksShowTheirOwnTogglesWithoutAnUndoStep)
{
    // Gives the two rows different toggles, solo on one and lock on the other, so that after the
    // swap a row showing its old state is noticed.
    track(2).setSolo(true, true, false, false);
    track(5).setLockTrack(true);
    auto& p = build();
    // Kept to see that the lane component travels with its track and is not just pointed at
    // another one.
    auto* laneOf2 = p.trackViews[2].get();
    const auto head = actions().getHead();
    model.swapTracks(2, 5);
    // The panel has to set several buttons to their new state; if that went through the click
    // handlers, each would write to the model and record a step.
    EXPECT_EQ(actions().getHead(), head) << "the reaction records no step of its own";
    EXPECT_EQ(p.trackViews[5].get(), laneOf2);
    EXPECT_EQ(&p.trackViews[5]->getTrack(), model.getTrack(5));
    EXPECT_EQ(&p.trackViews[2]->getTrack(), model.getTrack(2));
    EXPECT_FALSE(p.soloButtons[2]->getToggleState());
    EXPECT_TRUE(p.soloButtons[5]->getToggleState());
    EXPECT_TRUE(p.lockButtons[2]->getToggleState());
    EXPECT_FALSE(p.lockButtons[5]->getToggleState());
    // The toggles go with the track, but IDs and handle names belong to the row, or later drags
    // and MIDI mappings by name would reach the wrong row.
    EXPECT_EQ(p.sampleButtons[2]->getComponentID(), "s3");
    EXPECT_EQ(p.swapHandles[5]->getName(), "ts5");
    EXPECT_EQ(p.trackViews[5]->getY(), p.trackTabs[5]->getY()) << "laid out again";
}

TEST_F(PanelTest, AClearedSampleLeavesNothingToEdit)
{
    const auto folder = testing_support::makeUniqueTempFolder("SequencerPanelSample");
    const auto file = folder.getChildFile("hit.wav");
    {
        // The inner block destroys the writer before the file is loaded, which completes the WAV
        // header. The content is silence with a single sample at 0.5.
        juce::AudioBuffer<float> audio(1, 441);
        audio.clear();
        audio.setSample(0, 10, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    auto& p = build();
    model.setSelectedTrack(2);
    EXPECT_FALSE(p.sampleEditButton->isEnabled());
    track(1).getSample().loadFile(vek::File(file), false);
    // Loading ends on the message loop, so the button is waited for, for a limited time. The
    // wait's result is not used; the expectation after it tells whether the time was enough.
    testing_support::runMessagesUntil([&] { return p.sampleEditButton->isEnabled(); }, 3000);
    EXPECT_TRUE(p.sampleEditButton->isEnabled());
    // The track stays selected, so the button has to react to the sample's removal itself.
    track(1).getSample().clearFile();
    testing_support::runMessagesUntil([&] { return !p.sampleEditButton->isEnabled(); }, 3000);
    EXPECT_FALSE(p.sampleEditButton->isEnabled());
    folder.deleteRecursively();
}

// ---- Layout

TEST(SequencerPanelLayout, RowsAreEqualColumnsAlignAndNothingIsNegative)
{
    sequencer_test::Model m;
    KXSequencerPanel p(m.model);
    struct Size
    {
        int w, h;
    };
    // Ordinary editor sizes, then sizes too small for the content, down to nothing, where
    // subtracting margins could produce negative widths. One panel is resized through them all, so
    // a place kept from an earlier size would show.
    for (const auto size : {Size{1022, 414}, Size{1598, 646}, Size{2400, 1000}, Size{800, 300}, Size{120, 40},
                            Size{8, 5}, Size{0, 0}})
    {
        p.setBounds(0, 0, size.w, size.h);
        const auto tag = juce::String(size.w) + "x" + juce::String(size.h);
        for (auto* c : p.getChildren())
            EXPECT_TRUE(c->getWidth() >= 0 && c->getHeight() >= 0) << tag << " " << c->getComponentID();
        const auto& first = *p.trackViews[0];
        // Below a pixel per row the rows no longer fit; only the signs are checked there.
        for (int k = 0; k < NumTracks && size.h >= 40; ++k)
        {
            const auto& lane = *p.trackViews[(size_t)k];
            // The rows share a height that need not divide evenly, so one pixel of rounding is
            // allowed; the columns get no such tolerance.
            EXPECT_NEAR(lane.getHeight(), first.getHeight(), 1) << tag << " row " << k;
            EXPECT_EQ(lane.getX(), first.getX()) << tag;
            EXPECT_EQ(lane.getWidth(), first.getWidth()) << tag;
            EXPECT_EQ(p.trackTabs[(size_t)k]->getY(), lane.getY()) << tag;
            EXPECT_EQ(p.soloButtons[(size_t)k]->getY(), lane.getY()) << tag;
            EXPECT_EQ(p.levelMeters[(size_t)k]->getX(), p.levelMeters[0]->getX()) << tag;
            // Rows may touch but not overlap, or a click on the border could reach the wrong
            // track.
            if (k > 0)
                EXPECT_GE(lane.getY(), p.trackViews[(size_t)k - 1]->getBottom()) << tag;
        }
        if (size.h > 10)
        {
            // The header takes 92 of 828 parts of the height left after the gap.
            EXPECT_NEAR(first.getY() - 1, (size.h - 1) * 92.0 / 828.0, 1.0) << tag;
            // The bar must line up with the lanes exactly, because its cells stand over their
            // steps.
            EXPECT_EQ(p.rangeBar->getX(), first.getX()) << tag;
            EXPECT_EQ(p.rangeBar->getWidth(), first.getWidth()) << tag;
            EXPECT_EQ(p.rowsArea.getBottom(), size.h) << tag;
        }
        // Whatever is visible has to lie inside the panel. The icon popup is the one exception.
        for (auto* c : p.getChildren())
            if (c->isVisible())
                EXPECT_TRUE(p.getLocalBounds().contains(c->getBounds()) || c == p.trackIconPopup.get())
                    << tag << " " << c->getComponentID() << " " << c->getBounds().toString();
        for (int c = 0; c < 8 && size.w >= 800; ++c)
        {
            // The lane gives its column in its own coordinates; adding the lane's position brings
            // it into the panel's, where the column buttons live. Widths below 800 are left out of
            // this check.
            const auto cells = first.getColumnBounds(c) + first.getPosition();
            EXPECT_EQ(p.columnComponents[(size_t)c].getX(), cells.getX()) << tag << " column " << c;
            EXPECT_EQ(p.columnComponents[(size_t)c].getRight(), cells.getRight()) << tag << " column " << c;
        }
    }
}

TEST(SequencerPanelLayout, GoldenNumbersAtTheEditorSizes)
{
    sequencer_test::Model m;
    KXSequencerPanel p(m.model);
    struct Golden
    {
        int w, h;
        juce::Rectangle<int> allTab, allSamples, rate, copy, lane0, lane7, tab0, rangeBar, pitchScale, pitchRange;
    };
    // Exact pixel results for two sizes, so an accidental change of proportion or rounding shows
    // up. Some numbers tie together: the last lane ends at 368 + 46 = 414, the panel's height, and
    // the range bar has the lane's x and width. The pitch controls overlap the rate box because
    // the lane mode shows one set or the other.
    const std::vector<Golden> table{
        {1022, 414, {0, 0, 45, 46}, {85, 0, 184, 30}, {470, 0, 110, 30}, {974, 0, 48, 30}, {69, 46, 887, 46},
         {69, 368, 887, 46}, {0, 46, 45, 46}, {69, 31, 887, 15}, {421, 0, 354, 30}, {776, 0, 151, 30}},
        {1598, 646, {0, 0, 71, 72}, {133, 0, 287, 48}, {735, 0, 172, 48}, {1524, 0, 74, 48}, {107, 72, 1388, 71},
         {107, 575, 1388, 71}, {0, 72, 71, 71}, {107, 48, 1388, 24}, {659, 0, 553, 48}, {1213, 0, 237, 48}},
    };
    for (const auto& g : table)
    {
        p.setBounds(0, 0, g.w, g.h);
        const auto tag = juce::String(g.w) + "x" + juce::String(g.h);
        // Compared as text, so a failure prints the four numbers.
        EXPECT_EQ(p.allTab->getBounds().toString(), g.allTab.toString()) << tag;
        EXPECT_EQ(p.allSampleButton->getBounds().toString(), g.allSamples.toString()) << tag;
        EXPECT_EQ(p.rateCombo->getBounds().toString(), g.rate.toString()) << tag;
        EXPECT_EQ(p.copyColumnsButton->getBounds().toString(), g.copy.toString()) << tag;
        EXPECT_EQ(p.trackViews[0]->getBounds().toString(), g.lane0.toString()) << tag;
        EXPECT_EQ(p.trackViews[7]->getBounds().toString(), g.lane7.toString()) << tag;
        EXPECT_EQ(p.trackTabs[0]->getBounds().toString(), g.tab0.toString()) << tag;
        EXPECT_EQ(p.rangeBar->getBounds().toString(), g.rangeBar.toString()) << tag;
        EXPECT_EQ(p.pitchScaleComponent->getBounds().toString(), g.pitchScale.toString()) << tag;
        EXPECT_EQ(p.fixedPitchRangeComponent->getBounds().toString(), g.pitchRange.toString()) << tag;
    }
}

// ---- Playing-step highlight, driven by the audio block

struct HighlightTest : ::testing::Test
{
    HighlightTest()
    {
        panel.setVisible(true);
        // This settings object is shared by the whole process, so the switch stays off for tests
        // that run later.
        KXAppSettings::instance().autosaveRemix = false;
        processor.prepareToPlay(44100.0, 512);
        // There is no host here, so the transport has to run by itself.
        model().getTransport().setSyncToHost(false, false);
        panel.setBounds(0, 0, 1600, 700);
    }

    KXManager& model() { return processor.getManager(); }

    // Plays n blocks of 512 samples, about 11.6 ms each at 44100 Hz, the size announced to
    // prepareToPlay.
    void playBlocks(int n)
    {
        juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < n; ++i)
        {
            // Held around the block, as a host's wrapper does, so that code guarded by this lock
            // cannot run in the middle of it.
            const juce::ScopedLock sl(processor.getCallbackLock());
            // The buffer is input as well as output; without clearing, the last block's sound
            // would be fed back in. The MIDI buffer is cleared for the same reason.
            buffer.clear();
            processor.processBlock(buffer, midi);
            midi.clear();
        }
    }

    // Lit cells of a lane.
    static std::vector<int> lit(KXTrackView& lane)
    {
        // Collects every lit cell and not just the first, so a cell that failed to go dark appears
        // as a second entry.
        std::vector<int> cells;
        for (int s = 0; s < NumSteps; ++s)
            if (lane.getStepView(s).highlighted)
                cells.push_back(s);
        return cells;
    }

    // Declared before the panel, which refers to its manager; the order of these two members must
    // stay as it is.
    KXProcessor processor;
    KXSequencerPanel panel{model()};
};

// Collects what the panel and its children ask to repaint, in panel coordinates.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    // Kept apart from the areas, because a request for the whole component arrives through another
    // call and would otherwise go unnoticed.
    bool whole = false;
};

// Installing the recorder repaints the panel once: that is not counted.
RepaintRecorder* installOn(juce::Component& c, RepaintRecorder* recorder)
{
    // The component takes ownership and deletes the recorder when another image, or null, is set.
    // The returned pointer is good until then.
    c.setCachedComponentImage(recorder);
    recorder->areas.clear();
    recorder->whole = false;
    return recorder;
}

TEST_F(HighlightTest, EachTickLightsTheStepTheAudioBlockReportsAndRepaintsOnlyTheChangedCells)
{
    model().getTransport().setPlaying(true, false, true);
    // Some audio has to be processed first, since the tracks report their running state and step
    // from the audio block.
    playBlocks(2);
    panel.updateStepHighlights();
    for (auto& lane : panel.trackViews)
    {
        ASSERT_TRUE(lane->getTrack().displayRunning.load());
        EXPECT_EQ(lit(*lane), std::vector<int>{lane->getTrack().displayedStep.load()});
    }

    auto* recorder = installOn(panel, new RepaintRecorder());
    int changedLanes = 0, ticks = 0;
    // Plays one block at a time until at least one lane has moved on. Blocks without a new step
    // are checked as well: they must repaint nothing. The limit of 50 blocks, about 0.6 seconds of
    // audio, keeps a stuck transport from looping forever.
    while (changedLanes == 0 && ticks++ < 50)
    {
        recorder->areas.clear();
        std::array<uint8_t, NumTracks> before{};
        // Remembers the lit step before the tick, because the cell that goes dark has to be
        // repainted as well as the one that lights up.
        for (int k = 0; k < NumTracks; ++k)
            before[(size_t)k] = panel.trackViews[(size_t)k]->playingStep;
        playBlocks(1);
        panel.updateStepHighlights();
        juce::RectangleList<int> expected;
        changedLanes = 0;
        for (int k = 0; k < NumTracks; ++k)
        {
            auto& lane = *panel.trackViews[(size_t)k];
            EXPECT_EQ(lit(lane), std::vector<int>{lane.playingStep});
            if (lane.playingStep == before[(size_t)k])
                continue;
            ++changedLanes;
            // A step view's bounds are relative to its lane; the lane's position is added because
            // the recorder works in panel coordinates.
            for (const auto s : {before[(size_t)k], lane.playingStep})
                expected.add(lane.getStepView(s).getBounds() + lane.getPosition());
        }
        EXPECT_FALSE(recorder->whole);
        EXPECT_EQ(recorder->areas.getBounds().isEmpty(), expected.isEmpty());
        // Exactly the two cells of each lane that moved on, and no pixel more.
        auto extra = recorder->areas;
        // Subtracting in both directions compares the two regions as sets of pixels, however the
        // rectangles were split or merged: what is left here was repainted for nothing, what is
        // left below was forgotten.
        extra.subtract(expected);
        EXPECT_TRUE(extra.isEmpty()) << extra.getBounds().toString();
        auto missing = expected;
        missing.subtract(recorder->areas);
        EXPECT_TRUE(missing.isEmpty()) << missing.getBounds().toString();
    }
    EXPECT_GT(changedLanes, 0) << "the steps moved on within 50 blocks";
    // Deletes the recorder and gives the panel its normal repainting back; the old pointer must
    // not be used after this.
    panel.setCachedComponentImage(nullptr);

    // A tick without a new step repaints nothing at all.
    recorder = installOn(panel, new RepaintRecorder());
    // No block has been played since the last tick, so the reported steps are the same.
    panel.updateStepHighlights();
    EXPECT_TRUE(recorder->areas.isEmpty());
    panel.setCachedComponentImage(nullptr);

    model().getTransport().setPlaying(false, false, false);
    // The stop reaches the lanes through the message loop: wait for it (bounded), however busy the machine.
    const auto allDark = [&]
    {
        // Checks the cells themselves in every lane; a single one still lit keeps the wait going.
        for (auto& lane : panel.trackViews)
            if (!lit(*lane).empty())
                return false;
        return true;
    };
    EXPECT_TRUE(testing_support::runMessagesUntil(allDark)) << "every lane goes dark once the transport stops";

    // Restarted at the same step, the lanes light again.
    model().getTransport().setPlaying(true, false, true);
    playBlocks(2);
    panel.updateStepHighlights();
    for (auto& lane : panel.trackViews)
        EXPECT_EQ(lit(*lane).size(), 1u);
}

TEST_F(HighlightTest, AStepOutsideThePatternLightsNothing)
{
    auto& track = *model().getTrack(3);
    // The two values are written straight into the track, without playing audio, to reach a state
    // that normal playback would not give.
    track.displayRunning = true;
    // The pattern ends at step 31, so 40 has no cell; it must be turned away before it is used as
    // an index.
    track.displayedStep = 40;
    panel.updateStepHighlights();
    EXPECT_TRUE(lit(*panel.trackViews[3]).empty());
    // 255 is the value for no step, so the lane remembers nothing to switch off later.
    EXPECT_EQ(panel.trackViews[3]->playingStep, 255);
    track.displayRunning = false;
    // Step 5 is a valid cell, so here the running flag alone decides that nothing lights.
    track.displayedStep = 5;
    panel.updateStepHighlights();
    EXPECT_TRUE(lit(*panel.trackViews[3]).empty()) << "a track that does not run lights nothing";
}
} // namespace
