// The keyboard panel's buttons: each drives its performance-manager setting, mirrors it without
// echoing it back, the snapshot actions exclude each other, GENERATE and CLEAR ALL are one undo step
// each, the button row's layout, and the performance keyboard the panel hosts under the buttons.
#include "ui/shell/KXKeyboardPanel.h"

#include <gtest/gtest.h>

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "support/gui/Animator.h"
#include "testing/MessageLoop.h"
#include "ui/shell/ShellTestSupport.h"

using testing_support::runMessagesFor;

namespace
{
// The fixture holds a real manager and panel, so a test can change a setting from either side and
// read it from the other. Nothing is mocked, and the manager's own defaults are the starting
// state.
class KeyboardPanel : public ::testing::Test
{
protected:
    KeyboardPanel() { panel.setSize(1022, 102); }

    // triggerClick() only posts a message, so onClick has not run when it returns. The loop has to
    // run for a moment before the result can be checked.
    void click(juce::Button& b)
    {
        b.triggerClick();
        runMessagesFor(10);
    }

    // Members are built from top to bottom and destroyed in reverse. The panel therefore goes
    // first, while the model and animator it was given still exist, and the model goes before its
    // playhead.
    KXPlayhead playhead;
    KXManager model{playhead};
    KXPerformanceManager& performance = model.getPerformanceManager();
    vek::Animator animator;
    KXKeyboardPanel panel{model, animator};
};
} // namespace

TEST_F(KeyboardPanel, SwitchesDriveAndMirrorTheirSettings)
{
    struct Case
    {
        const char* id;
        juce::TextButton& button;
        std::function<bool()> read;
        std::function<void(bool)> write;
        // True where a click must also raise the panel's key repaint count; for the three hold
        // buttons the count must stay as it was.
        bool repaintsKeys;
    };
    auto& p = performance;
    const Case cases[] = {
        {"Cue Hold", panel.holdCueButton, [&] { return p.isHoldCue(); }, [&](bool v) { p.setHoldCue(v); }, false},
        {"Solo Hold", panel.holdSoloButton, [&] { return p.isHoldSolo(); }, [&](bool v) { p.setHoldSolo(v); }, false},
        {"Snapshot Hold", panel.holdSnapshotButton, [&] { return p.isHoldSnapshot(); },
         [&](bool v) { p.setHoldSnapshot(v); }, false},
        {"Performance Quantization", panel.quantButton, [&] { return p.isQuantMode(); },
         [&](bool v) { p.setQuantMode(v); }, true},
        {"Performance Retrigger", panel.retriggerButton, [&] { return p.isRetriggerMode(); },
         [&](bool v) { p.setRetriggerMode(v); }, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.button.getComponentID(), c.id);
        // The starting value is read, not assumed, so the test holds whichever way a setting
        // defaults. Each later expectation is this value or its opposite.
        const bool start = c.read();
        EXPECT_EQ(c.button.getToggleState(), start) << c.id;

        // The count is compared with "greater than", so a click may cause several repaints of the
        // keys, but a hold button may cause none.
        const int repaints = panel.getKeyRepaintCount();
        click(c.button);
        EXPECT_EQ(c.read(), !start) << c.id << ": the click reaches the manager";
        EXPECT_EQ(c.button.getToggleState(), !start) << c.id;
        EXPECT_EQ(panel.getKeyRepaintCount() > repaints, c.repaintsKeys) << c.id;

        // A change from elsewhere (a MIDI-learned control) shows without being sent back.
        int clicks = 0;
        // The handler is swapped for a counter, so mirroring that notified the button's listeners
        // would be counted here instead of quietly writing the same value back. It has to be
        // restored below, because the lambda refers to a counter that ends with this round.
        const auto previous = c.button.onClick;
        c.button.onClick = [&] { ++clicks; };
        // The click left the setting at !start, so this write is a real change. It also leaves the
        // setting as the round found it.
        c.write(start);
        runMessagesFor(5);
        EXPECT_EQ(c.button.getToggleState(), start) << c.id;
        EXPECT_EQ(clicks, 0) << c.id;
        c.button.onClick = previous;
    }
}

TEST_F(KeyboardPanel, SnapshotActionsExcludeEachOther)
{
    struct Step
    {
        juce::TextButton* click;
        KXSnapshotAction expected;
    };
    // The steps run on one panel, each starting from the state the last one left. They cover
    // switching straight from one action to another (Move to Lock) and pressing the active button
    // again, which returns to None.
    const Step steps[] = {
        {&panel.moveButton, KXSnapshotAction::Move},   {&panel.lockButton, KXSnapshotAction::Lock},
        {&panel.lockButton, KXSnapshotAction::None},   {&panel.clearButton, KXSnapshotAction::Clear},
        {&panel.moveButton, KXSnapshotAction::Move},   {&panel.moveButton, KXSnapshotAction::None},
    };
    for (const auto& s : steps)
    {
        click(*s.click);
        EXPECT_EQ(performance.getSnapshotAction(), s.expected);
        EXPECT_EQ(panel.moveButton.getToggleState(), s.expected == KXSnapshotAction::Move);
        EXPECT_EQ(panel.lockButton.getToggleState(), s.expected == KXSnapshotAction::Lock);
        EXPECT_EQ(panel.clearButton.getToggleState(), s.expected == KXSnapshotAction::Clear);
    }
}

TEST_F(KeyboardPanel, GenerateAndClearAllAreOneUndoStepEach)
{
    auto& actions = model.getActionManager();
    // CLEAR ALL has to come last, because the loop over the slots below inspects what it leaves
    // behind.
    for (auto* b : {&panel.generateButton, &panel.clearAllButton})
    {
        // The head is an index into a ring. One undo step moves it by exactly one, and from
        // historySize - 1 it wraps to 0, hence the modulo. A button that opened a step per slot
        // would move it further.
        const auto head = actions.getHead();
        click(*b);
        EXPECT_EQ(actions.getHead(), (uint8_t)((head + 1) % KXActionManager::historySize)) << b->getButtonText();
        EXPECT_FALSE(actions.isActionOpen());
        EXPECT_FALSE(b->getToggleState()) << "a one-shot";
    }
    for (int slot = 0; slot < KXActionManager::numSnapshots; ++slot)
        EXPECT_FALSE(actions.getSnapshot(slot).initialized) << "CLEAR ALL emptied slot " << slot;
}

TEST_F(KeyboardPanel, TheButtonRowEndsAtTheRightEdgeInItsOrder)
{
    const std::vector<juce::TextButton*> snapshotRow = {&panel.generateButton,  &panel.moveButton,
                                                        &panel.lockButton,      &panel.clearButton,
                                                        &panel.clearAllButton,  &panel.holdSnapshotButton,
                                                        &panel.quantButton,     &panel.retriggerButton};
    // The narrow widths check that rounding and gaps never give a negative width. At 3 pixels the
    // left limit for the snapshot row is 3 / 2 - 1 = 0.
    for (const int width : {1022, 1600, 300, 40, 3})
    {
        panel.setSize(width, 102);
        for (auto* b : snapshotRow)
        {
            EXPECT_GE(b->getWidth(), 0) << width;
            EXPECT_GE(b->getX(), width / 2 - 1) << width << " " << b->getButtonText();
        }
        // Equal positions are allowed, since neighbouring buttons can fall on the same pixel when
        // the panel is only a few pixels wide.
        for (size_t i = 1; i < snapshotRow.size(); ++i)
            EXPECT_LE(snapshotRow[i - 1]->getX(), snapshotRow[i]->getX()) << width;
        // The gap is 0.5 % of the width. At 1022 it is 5.11, so the last button should end near
        // 1016.9.
        const float e = (float)width * 0.005f;
        EXPECT_NEAR((float)panel.retriggerButton.getRight(), (float)width - e, 2.0f) << width << " (x and width are each truncated)";
        EXPECT_LE(panel.holdCueButton.getRight(), width / 4 + 1);
        EXPECT_EQ(panel.holdCueButton.getY(), panel.generateButton.getY());
    }
    // At this size one percent is 10 pixels across and 1 pixel down, so the expected values can be
    // worked out by hand.
    panel.setSize(1000, 100);
    // Height: from 5 % to 27.3 % of the panel, less 5 %: y 5, 17 high.
    EXPECT_EQ(panel.holdSoloButton.getY(), 5);
    EXPECT_EQ(panel.holdSoloButton.getHeight(), 17);
    // The first quarter: from 250 - 57 - 5 = 188 to 250, less the 5-pixel gap.
    EXPECT_EQ(panel.holdCueButton.getBounds(), juce::Rectangle<int>(188, 5, 57, 17));
    // The same sum in the second quarter: 500 - 57 - 5 = 438.
    EXPECT_EQ(panel.holdSoloButton.getX(), 438);
}

TEST_F(KeyboardPanel, HostsThePerformanceKeyboardUnderItsButtons)
{
    auto& keyboard = panel.keyboard;
    // Index 0 is the back of the child order. The keyboard fills the whole panel, so in front of
    // the buttons it would cover them and take their clicks.
    EXPECT_EQ(panel.getIndexOfChildComponent(&keyboard), 0) << "the buttons stack above the keys";
    EXPECT_TRUE(keyboard.isVisible());
    for (const int width : {1022, 1600, 560})
    {
        panel.setSize(width, 102);
        EXPECT_EQ(keyboard.getBounds(), panel.getLocalBounds()) << width;
        // The width is divided as a float, without rounding: 1022 / 28 is 36.5.
        EXPECT_FLOAT_EQ(keyboard.getKeyWidth(), (float)width / 28.0f) << width;
        // The buttons sit over the keyboard's section strip, never over the keys below it.
        EXPECT_LE(panel.generateButton.getBottom(), keyboard.getHeaderHeight()) << width;
        // Each section's caption stops where its first button starts.
        const std::array<float, 3> ends{(float)panel.holdCueButton.getX(), (float)panel.holdSoloButton.getX(),
                                        (float)panel.generateButton.getX()};
        EXPECT_EQ(keyboard.getCaptionEnds(), ends) << width;
    }
}

TEST_F(KeyboardPanel, ItsKeysFollowThePanelsSnapshotActions)
{
    auto& keyboard = panel.keyboard;
    auto& actions = model.getActionManager();
    // Calls the keyboard's handlers directly with a press and a release at one point. That point
    // lies 80 % down the key, well away from its top edge, and the loop then runs so that posted
    // work is done before the checks.
    const auto pressKey = [&](int note)
    {
        const auto r = keyboard.getRectangleForKey(note);
        const juce::Point<float> at(r.getCentreX(), r.getY() + r.getHeight() * 0.8f);
        keyboard.mouseDownOnKey(note, testing_support::mouseAt(keyboard, at));
        keyboard.mouseUp(testing_support::mouseAt(keyboard, at));
        runMessagesFor(5);
    };
    // Snapshot keys follow the slots in order, so the key three above the first one belongs to
    // slot 3.
    const int key = KXPerformanceKeyboard::firstSnapshotKey + 3;

    pressKey(key);
    EXPECT_TRUE(actions.getSnapshot(3).initialized) << "with no action an empty key stores";

    // The presses build on each other: the first filled the slot, so there is now something to
    // lock.
    click(panel.lockButton);
    pressKey(key);
    EXPECT_TRUE(actions.getSnapshot(3).lock) << "LOCK on the panel: a press locks";

    // The slot is still locked here, so this also shows that clearing empties a locked snapshot.
    click(panel.clearButton);
    pressKey(key);
    EXPECT_FALSE(actions.getSnapshot(3).initialized) << "CLEAR on the panel: a press clears";

    // CLEAR is still active, so a second click turns it off. Without that the next press would
    // clear again instead of storing.
    click(panel.clearButton);
    EXPECT_EQ(performance.getSnapshotAction(), KXSnapshotAction::None);
    pressKey(key);
    EXPECT_TRUE(actions.getSnapshot(3).initialized) << "back to storing";
}
