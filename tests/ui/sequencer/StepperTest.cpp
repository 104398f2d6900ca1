// The numeric stepper: drags as a table (value, callbacks, undo steps), range changes, typed entry
// committed or discarded by each way out, and the rolling display of short ranges.
#include <gtest/gtest.h>

#include <vector>

#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/sequencer/KXStepper.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
// One drag from press to release. An expected callback stands for a change of value, not for a
// pointer move, and a drag that ends on its start value expects no undo step.
struct DragCase
{
    const char* name;
    juce::Range<int> range;
    int startValue;
    // When false the offsets run down the screen, so a positive one lowers the value.
    bool horizontal;
    std::vector<float> moves; // pointer offsets from the press, in pixels, along the drag direction
    int expectedValue;
    int expectedCallbacks;
    int expectedUndoSteps;
};

// Lets the test framework print a failing case by its name. It has to stay in the namespace of
// DragCase to be found.
std::ostream& operator<<(std::ostream& os, const DragCase& c)
{
    return os << c.name;
}

// The stepper is 100 pixels wide: a drag of 200 pixels sweeps the whole range.
std::vector<DragCase> dragCases()
{
    // Every offset counts from the press, not from the move before. With 200 pixels for the range
    // 0 to 99, one pixel is about half a value: from 50 the offsets 4, 10, 30 and -12 give 52, 55,
    // 65 and 44, which makes four callbacks but one undo step. From 90, an offset of 500 stops at
    // 99, and -20 then gives 80 because the excess beyond the end is not carried along. In the
    // range 1 to 4, 100 pixels are half the sweep and lead from 1 to 3.
    return {
        {"TwentyPixelsRightMovesATenthOfTheRange", {0, 99}, 0, true, {20.0f}, 10, 1, 1},
        {"SeveralValuesInOneDragAreOneUndoStep", {0, 99}, 50, true, {4.0f, 10.0f, 30.0f, -12.0f}, 44, 4, 1},
        {"DragBackToThePressChangesNothing", {0, 99}, 5, true, {0.4f, -0.4f, 0.0f}, 5, 0, 0},
        {"BeyondTheEndStopsThereWithoutWrapping", {0, 99}, 90, true, {500.0f}, 99, 1, 1},
        {"BackFromBeyondCountsFromThePress", {0, 99}, 90, true, {500.0f, -20.0f}, 80, 2, 1},
        {"BelowTheStartStopsThere", {10, 20}, 12, true, {-400.0f}, 10, 1, 1},
        {"VerticalUpIncreases", {0, 99}, 0, false, {-40.0f}, 20, 1, 1},
        {"VerticalDownAtTheStartStaysPut", {0, 99}, 0, false, {30.0f}, 0, 0, 0},
        {"ShortRangeFollowsTheWidthNotTheValueCount", {1, 4}, 1, true, {100.0f}, 3, 1, 1},
        {"NegativeRange", {-10, 10}, 0, true, {-100.0f}, -10, 1, 1},
    };
}

class StepperDrag : public ::testing::TestWithParam<DragCase>
{
protected:
    sequencer_test::Model m;
};

// Plays press, moves and release by calling the mouse handlers directly, then compares value,
// callbacks and closed undo steps with the table row.
TEST_P(StepperDrag, MovesTheValueAsOneUndoStep)
{
    const auto& c = GetParam();
    sequencer_test::DesktopWindow window(200, 100);
    KXStepper stepper(m.model, c.range, true, true, 2, "0123456789");
    stepper.horizontalDrag = c.horizontal;
    window.addAndMakeVisible(stepper);
    stepper.setBounds(0, 0, 100, 40);
    stepper.setValue(c.startValue);
    int callbacks = 0;
    stepper.onValueChange = [&](int) { ++callbacks; };

    auto& actions = m.model.getActionManager();
    // The undo ring's head before the press; later counts are relative to it, so earlier steps do
    // not matter.
    const auto head = actions.getHead();
    const juce::Point<float> press{50.0f, 20.0f};
    stepper.mouseDown(mouseEvent(stepper, press, press));
    for (const float d : c.moves)
    {
        // The offset is added to the fixed press point each time, which keeps the table's offsets
        // absolute.
        const auto at = c.horizontal ? press.translated(d, 0.0f) : press.translated(0.0f, d);
        stepper.mouseDrag(mouseEvent(stepper, at, press));
    }
    EXPECT_EQ(sequencer_test::stepsSince(actions, head), 0) << "the step stays open until the release";
    // The release is reported at the press point although the last move was elsewhere. The value
    // must stay where that move put it, so the release position must not be turned into a value.
    stepper.mouseUp(mouseEvent(stepper, press, press));

    EXPECT_EQ(stepper.getValue(), c.expectedValue);
    EXPECT_EQ(callbacks, c.expectedCallbacks);
    EXPECT_EQ(sequencer_test::stepsSince(actions, head), c.expectedUndoSteps);
    EXPECT_FALSE(stepper.isDragging());
}

INSTANTIATE_TEST_SUITE_P(Table, StepperDrag, ::testing::ValuesIn(dragCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A value set under a wide range, then the range that replaces it. The list holds what the
// callback must receive: nothing if the value still fits, otherwise the clamped value once.
struct RangeCase
{
    const char* name;
    int value;
    juce::Range<int> newRange;
    int expectedValue;
    std::vector<int> reported;
};

// Both ends of a range belong to it: 20 stays in 0 to 20, and the range 9 to 9 holds the single
// value 9, so 7 moves to 9. Such a clamp is reported but leaves no undo step.
TEST(Stepper, SetRangeClampsAndReportsOnlyAMovedValue)
{
    const std::vector<RangeCase> cases = {
        {"StillInside", 10, {0, 20}, 10, {}},
        {"EndIsInclusive", 20, {0, 20}, 20, {}},
        {"AboveMovesToTheEnd", 30, {0, 20}, 20, {20}},
        {"BelowMovesToTheStart", -3, {0, 20}, 0, {0}},
        {"SingleValueRange", 7, {9, 9}, 9, {9}},
    };
    sequencer_test::Model m;
    for (const auto& c : cases)
    {
        // The range from -100 to 100 contains every start value of the table, so only setRange can
        // cause a clamp.
        KXStepper stepper(m.model, {-100, 100}, false, true, 2, "0123456789");
        std::vector<int> reported;
        stepper.onValueChange = [&](int v) { reported.push_back(v); };
        const auto head = m.model.getActionManager().getHead();
        stepper.setValue(c.value);
        EXPECT_TRUE(reported.empty()) << c.name << ": setValue is silent";
        stepper.setRange(c.newRange);
        EXPECT_EQ(stepper.getValue(), c.expectedValue) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name;
        EXPECT_EQ(sequencer_test::stepsSince(m.model.getActionManager(), head), 0) << c.name;
    }
}

// setValue does not clamp, unlike setRange and typed entry: 42 stays 42 in the range 0 to 10.
TEST(Stepper, SetValueShowsAValueOutsideTheRangeAsGiven)
{
    sequencer_test::Model m;
    KXStepper stepper(m.model, {0, 10}, false, false, 2, "0123456789");
    stepper.setValue(42);
    EXPECT_EQ(stepper.getValue(), 42);
}

// How an open entry ends, and what it leaves.
struct EntryCase
{
    const char* name;
    juce::String typed;
    enum Exit
    {
        Return,
        Escape,
        FocusLost,
        PressElsewhere,
        PressOnTheField
    } exit;
    int expectedValue;
    int expectedUndoSteps;
};

// Each row opens the entry at 20 in the range 5 to 50, types a text and leaves in one way. Return
// and a press commit, clamped to the range, so 99 becomes 50 and an empty text 5; Escape and focus
// loss leave 20.
TEST(Stepper, TypedEntryCommitsOrDiscardsByTheWayItEnds)
{
    const std::vector<EntryCase> cases = {
        {"ReturnCommits", "7", EntryCase::Return, 7, 1},
        {"ReturnClampsAboveTheRange", "99", EntryCase::Return, 50, 1},
        {"EmptyEntryGivesTheRangeStart", "", EntryCase::Return, 5, 1},
        {"SameValueIsNoUndoStep", "20", EntryCase::Return, 20, 0},
        {"EscapeDiscards", "7", EntryCase::Escape, 20, 0},
        {"FocusLossDiscards", "7", EntryCase::FocusLost, 20, 0},
        {"PressOnAnotherComponentCommits", "33", EntryCase::PressElsewhere, 33, 1},
        {"PressOnTheFieldItselfCommits", "8", EntryCase::PressOnTheField, 8, 1},
    };
    sequencer_test::Model m;
    for (const auto& c : cases)
    {
        sequencer_test::DesktopWindow window(300, 100);
        KXFadeComponent fade(m.model, "FADE IN", {5, 50});
        juce::Component elsewhere;
        window.addAndMakeVisible(fade);
        window.addAndMakeVisible(elsewhere);
        fade.setBounds(0, 0, 200, 40);
        elsewhere.setBounds(0, 50, 100, 40);
        auto& stepper = *fade.stepper;
        stepper.setValue(20);
        std::vector<int> reported;
        stepper.onValueChange = [&](int v) { reported.push_back(v); };

        const juce::Point<float> centre = stepper.getLocalBounds().getCentre().toFloat();
        // The click count of 2 is passed by hand, as no real pointer is involved.
        stepper.mouseDoubleClick(mouseEvent(stepper, centre, centre, 2));
        // Has to stop the test on failure, because the entry field is dereferenced next.
        ASSERT_TRUE(stepper.isEditing()) << c.name;
        auto& field = *stepper.getEntryField();
        EXPECT_EQ(field.getText(), "20%") << c.name << ": the entry starts with the shown text";
        // The highlight covers all three characters of "20%", so typing replaces the whole text.
        EXPECT_EQ(field.getHighlightedRegion(), juce::Range<int>(0, 3)) << c.name;

        field.setText(c.typed, true);
        // Read after the entry is open and filled, so only the way out can add a step.
        const auto head = m.model.getActionManager().getHead();
        switch (c.exit)
        {
        case EntryCase::Return: field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); break;
        case EntryCase::Escape: field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); break;
        case EntryCase::FocusLost: field.focusLost(juce::Component::focusChangedDirectly); break;
        case EntryCase::PressElsewhere:
            // The stepper's own handler receives an event that names the other component, so it
            // has to look at the event's component to tell this press from one on itself.
            stepper.mouseDown(mouseEvent(elsewhere, {5.0f, 5.0f}, {5.0f, 5.0f}));
            break;
        case EntryCase::PressOnTheField:
            stepper.mouseDown(mouseEvent(field, {5.0f, 5.0f}, {5.0f, 5.0f}));
            break;
        }
        // The field reports its keys and its focus loss through posted messages.
        testing_support::runMessagesUntil([&] { return !stepper.isEditing(); }, 1000);
        EXPECT_FALSE(stepper.isEditing()) << c.name;
        EXPECT_EQ(stepper.getValue(), c.expectedValue) << c.name;
        // 20 is the start value and so also marks the rows without a change. A new row that ends
        // on any other value must report exactly once.
        EXPECT_EQ(reported.size(), c.expectedValue == 20 ? 0u : 1u) << c.name;
        EXPECT_EQ(sequencer_test::stepsSince(m.model.getActionManager(), head), c.expectedUndoSteps) << c.name;
    }
}

// The third constructor argument is false here, and getEntryField then returns null even after a
// double click. Callers must check before they dereference it.
TEST(Stepper, WithoutEntryFieldADoubleClickDoesNothing)
{
    sequencer_test::Model m;
    sequencer_test::DesktopWindow window(200, 100);
    KXStepper stepper(m.model, {0, 10}, false, true, 2, "0123456789");
    window.addAndMakeVisible(stepper);
    stepper.setBounds(0, 0, 100, 40);
    stepper.mouseDoubleClick(mouseEvent(stepper, {50.0f, 20.0f}, {50.0f, 20.0f}, 2));
    EXPECT_EQ(stepper.getEntryField(), nullptr);
    EXPECT_FALSE(stepper.isEditing());
}

// Opens an entry, disables the stepper and presses it. The open text is still committed as 12, but
// the press must not start a drag.
TEST(Stepper, DisabledIgnoresGesturesButAPressElsewhereStillCommits)
{
    sequencer_test::Model m;
    sequencer_test::DesktopWindow window(200, 100);
    KXStepper stepper(m.model, {0, 99}, true, true, 2, "0123456789");
    window.addAndMakeVisible(stepper);
    stepper.setBounds(0, 0, 100, 40);
    const juce::Point<float> press{50.0f, 20.0f};
    stepper.mouseDoubleClick(mouseEvent(stepper, press, press, 2));
    ASSERT_TRUE(stepper.isEditing());
    stepper.getEntryField()->setText("12", true);

    stepper.setEnabled(false);
    stepper.mouseDown(mouseEvent(stepper, press, press));
    EXPECT_FALSE(stepper.isDragging());
    EXPECT_FALSE(stepper.isEditing()) << "the press committed the entry";
    EXPECT_EQ(stepper.getValue(), 12);

    // If the drag were accepted, 100 pixels would add about half the range and the value would
    // leave 12.
    stepper.mouseDrag(mouseEvent(stepper, press.translated(100.0f, 0.0f), press));
    EXPECT_EQ(stepper.getValue(), 12);

    // Half-alpha background and the dim text colour.
    const auto image = testing_support::paintToImage(stepper);
    // 0x80 is 128 of 255. The value can be read back only if nothing opaque is painted at this
    // point.
    EXPECT_EQ(image.getPixelAt(50, 2).getAlpha(), 0x80);
}

// While a short range is dragged the numbers roll: a drag that stays within one value still moves
// what is drawn. Longer ranges draw the plain value.
TEST(Stepper, RollingDisplayRunsForRangesOfAtMostTwentyValues)
{
    sequencer_test::Model m;
    sequencer_test::DesktopWindow window(200, 100);
    // The two sides of the limit: 0 to 19 has twenty values and rolls, 0 to 20 has twenty-one and
    // does not.
    for (const int end : {19, 20})
    {
        KXStepper stepper(m.model, {0, end}, false, false, 2, "0123456789");
        window.addAndMakeVisible(stepper);
        stepper.setBounds(0, 0, 100, 40);
        stepper.setValue(5);
        const auto still = testing_support::paintToImage(stepper);

        const juce::Point<float> press{50.0f, 20.0f};
        stepper.mouseDown(mouseEvent(stepper, press, press));
        // Two pixels: an offset of about 0.2 of a value, not enough to change it.
        stepper.mouseDrag(mouseEvent(stepper, press.translated(2.0f, 0.0f), press));
        // If the value itself had changed, the pictures would differ for that reason and prove
        // nothing about rolling.
        ASSERT_EQ(stepper.getValue(), 5);
        // Painted before the release, since the numbers roll only during the drag.
        const auto rolling = testing_support::paintToImage(stepper);
        stepper.mouseUp(mouseEvent(stepper, press, press));

        bool differs = false;
        for (int y = 0; y < still.getHeight() && !differs; ++y)
            for (int x = 0; x < still.getWidth() && !differs; ++x)
                differs = still.getPixelAt(x, y) != rolling.getPixelAt(x, y);
        // Works in both directions: the longer range must give an identical picture, so the press
        // alone may not change the drawing either.
        EXPECT_EQ(differs, end == 19) << "range 0.." << end;
    }
}

// Checks the layout in a 200 by 50 area: the caption spans x 20 to 100 and the stepper follows
// without a gap up to 172, both 30 high with 10 above and below.
TEST(SequencerSlider, BuildsAPillStepperWithTheCaptionBeside)
{
    sequencer_test::Model m;
    KXSequencerSlider slider(m.model, "Swing", {0, 100}, false, true);
    slider.setBounds(0, 0, 200, 50);
    EXPECT_EQ(slider.label->getName(), "SwingLabel");
    EXPECT_EQ(slider.label->getText(), "Swing");
    EXPECT_FALSE(slider.stepper->horizontalDrag);
    EXPECT_EQ(slider.label->getBounds(), juce::Rectangle<int>(20, 10, 80, 30));
    EXPECT_EQ(slider.stepper->getBounds(), juce::Rectangle<int>(100, 10, 72, 30));
    // A full sweep is twice the stepper's width: 2 times 72 is 144, the same ratio that gives 200
    // for the 100 pixel stepper of the drag table.
    EXPECT_FLOAT_EQ(slider.stepper->getPixelsPerRange(), 144.0f);
}
} // namespace
