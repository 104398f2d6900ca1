// The range bar: a table of presses, drags, releases and double-clicks over straight, triplet and zoom
// bars with what the listeners hear, the undo steps made and what reaches the tracks (ALL with locked
// tracks included); the zoom buttons; the setters' clamps; the MIDI-learn anchors.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/sequencer/KXRangeBar.h"
#include "ui/sequencer/KXTrackRangeLink.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
// Writes down the callbacks a bar sends, in the order they arrive, as short strings such as "start
// 5" or "bounds 0 7". A case then compares one list, which catches a wrong value, a missing or
// doubled call, a wrong order, and two single calls sent where one bounds call was due.
struct Recorder : KXRangeBar::Listener
{
    void rangeStartChanged(uint8_t s) override { heard.add("start " + juce::String(s)); }
    void rangeEndChanged(uint8_t e) override { heard.add("end " + juce::String(e)); }
    void rangeBoundsChanged(uint8_t s, uint8_t e) override
    {
        heard.add("bounds " + juce::String(s) + " " + juce::String(e));
    }
    juce::StringArray heard;
};

// One pointer event of a scripted gesture. The test makes a cell 10 pixels wide, so 4.5 means x =
// 45, the middle of cell 4, while a whole number such as 32 means the exact left edge of that
// cell.
struct Touch
{
    enum Kind
    {
        Down,
        Drag,
        Up,
        DoubleClick
    } kind;
    float cell; // position under the pointer, in cells (x = cell * cell width)
};

// One row of the gesture table. The fields follow the order in which the test uses them: prepare
// the model, put the bar at start and end, play the script, then compare the bar, the callbacks,
// the undo count and the tracks.
struct BarCase
{
    const char* name;
    bool zoom;
    // 0 stands for the ALL tab and 1 upwards for a single track, so 3 selects the track at index
    // 2.
    uint8_t selected;                    // the model's selected-track byte
    // Runs before the selection is made and before the bar exists; null when the fresh model will
    // do.
    std::function<void(KXManager&)> setup; // triplets, locks, track ranges
    uint8_t start, end;                  // what the bar shows before the gesture
    std::vector<Touch> script;
    uint8_t expectedStart, expectedEnd;
    juce::StringArray heard;
    int undoSteps;
    // Looks at the tracks once the gesture is over; null when the row is about the bar alone.
    std::function<void(KXManager&)> expectModel;
};

// GoogleTest finds this through the argument's namespace and uses it to print a failing parameter
// by its name; without it the message would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BarCase& c)
{
    return os << c.name;
}

// Picks the range by the mode a track has at this moment, so tracks meant to be triplets have to
// go through setTriplet first; otherwise they are handed the straight range.
void setAll(KXManager& m, KXTrackRange straight, KXTrackRange triplet)
{
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *m.getTrack(t);
        track.setRange(track.isTripletMode() ? triplet : straight, true);
    }
}

void setTriplet(KXManager& m, int track)
{
    m.getTrack(track)->setQuantization(NoteLength1_16T, true, false);
}

KXTrackRange rangeOf(KXManager& m, int t)
{
    return m.getTrack(t)->getRange();
}

std::vector<BarCase> barCases()
{
    using T = Touch;
    // Where the press lands decides the gesture. With 4 to 11 shown, 4.5 takes the start, 11.5
    // takes the end, 6.5 moves both, and 25.5 brings the end to 25 at once and drags on from
    // there. The two edges differ: moving 3 to 10 left by five gives 0 to 7, the length kept, but
    // moving 20 to 28 right by five gives 20 to 31, the start left alone and the end stopped at
    // the last cell.
    return {
        {"DoubleClickResetsTheWholeRangeAsOneStep", false, 1, nullptr, 4, 11,
         {{T::Down, 6}, {T::Up, 6}, {T::Down, 6}, {T::Up, 6}, {T::DoubleClick, 6}}, 0, 31, {"bounds 0 31"}, 1,
         [](KXManager& m) { EXPECT_EQ(rangeOf(m, 0), (KXTrackRange{0, 31})); }},
        {"DoubleClickOnTheWholeRangeSendsNothing", false, 1, nullptr, 0, 31, {{T::DoubleClick, 6}}, 0, 31, {}, 0,
         nullptr},
        {"StartHandleDraggedAcrossCellsIsOneUndoStep", false, 1, nullptr, 4, 11,
         {{T::Down, 4.5f}, {T::Drag, 5.5f}, {T::Drag, 6.5f}, {T::Drag, 7.5f}, {T::Drag, 8.5f}, {T::Up, 8.5f}}, 8,
         11, {"start 5", "start 6", "start 7", "start 8"}, 1,
         [](KXManager& m) { EXPECT_EQ(rangeOf(m, 0), (KXTrackRange{8, 11})); }},
        {"StartHandleOntoTheEndCellButNoFurther", false, 1, nullptr, 4, 11,
         {{T::Down, 4.5f}, {T::Drag, 11.5f}, {T::Drag, 12.5f}, {T::Up, 12.5f}}, 11, 11, {"start 11"}, 1, nullptr},
        {"EndHandleCannotPassTheStart", false, 1, nullptr, 4, 11,
         {{T::Down, 11.5f}, {T::Drag, 3.5f}, {T::Drag, 9.5f}, {T::Up, 9.5f}}, 4, 9, {"end 9"}, 1, nullptr},
        {"MovingLeftByFiveStopsAtTheEdgeKeepingTheLength", false, 1, nullptr, 3, 10,
         {{T::Down, 6.5f}, {T::Drag, 1.5f}, {T::Up, 1.5f}}, 0, 7, {"bounds 0 7"}, 1,
         [](KXManager& m) { EXPECT_EQ(rangeOf(m, 0), (KXTrackRange{0, 7})); }},
        {"MovingRightByFiveAgainstTheEndLengthens", false, 1, nullptr, 20, 28,
         {{T::Down, 24.5f}, {T::Drag, 29.5f}, {T::Up, 29.5f}}, 20, 31, {"bounds 20 31"}, 1, nullptr},
        {"MovingInStepsIsOneUndoStep", false, 1, nullptr, 4, 11,
         {{T::Down, 6.5f}, {T::Drag, 7.5f}, {T::Drag, 8.5f}, {T::Drag, 9.5f}, {T::Up, 9.5f}}, 7, 14,
         {"bounds 5 12", "bounds 6 13", "bounds 7 14"}, 1,
         [](KXManager& m) { EXPECT_EQ(rangeOf(m, 0), (KXTrackRange{7, 14})); }},
        {"PressRightOfTheRangeMovesTheEndAndDragsOn", false, 1, nullptr, 4, 11,
         {{T::Down, 25.5f}, {T::Drag, 27.5f}, {T::Up, 27.5f}}, 4, 27, {"end 25", "end 27"}, 1,
         [](KXManager& m) { EXPECT_EQ(rangeOf(m, 0), (KXTrackRange{4, 27})); }},
        {"PressLeftOfTheRangeMovesTheStartAndDragsOn", false, 1, nullptr, 10, 20,
         {{T::Down, 3.5f}, {T::Drag, 5.5f}, {T::Up, 5.5f}}, 5, 20, {"start 3", "start 5"}, 1, nullptr},
        {"ReleaseWithoutChangeMakesNoStep", false, 1, nullptr, 4, 11, {{T::Down, 7.5f}, {T::Up, 7.5f}}, 4, 11, {}, 0,
         nullptr},
        {"PressPastTheWidthIsIgnored", false, 1, nullptr, 4, 11, {{T::Down, 32.0f}, {T::Drag, 20.5f}, {T::Up, 20.5f}},
         4, 11, {}, 0, nullptr},
        {"LockedSelectedTrackKeepsItsRange", false, 3, [](KXManager& m) { m.getTrack(2)->setLockTrack(true); }, 4, 11,
         {{T::Down, 6.5f}, {T::Drag, 8.5f}, {T::Up, 8.5f}}, 6, 13, {"bounds 6 13"}, 1,
         [](KXManager& m) { EXPECT_EQ(rangeOf(m, 2), (KXTrackRange{4, 11})); }},
        {"TripletTrackHasTwentyFourCells", false, 2, [](KXManager& m) { setTriplet(m, 1); }, 4, 11,
         {{T::Down, 11.5f}, {T::Drag, 23.5f}, {T::Up, 23.5f}}, 4, 23, {"end 23"}, 1, nullptr},
        {"AllTabConsultsTheFirstTrackForTriplets", false, 0, [](KXManager& m) { setTriplet(m, 0); }, 0, 23,
         {{T::DoubleClick, 3.5f}}, 0, 23, {}, 0, nullptr},
        {"AllTabMovesEveryUnlockedTrackAndScalesTriplets", false, 0,
         [](KXManager& m)
         {
             // Two triplet tracks, one of them locked below, so that scaling and locking are
             // checked apart. They are switched before setAll, which reads the mode to choose the
             // range.
             setTriplet(m, 5);
             setTriplet(m, 6);
             setAll(m, {8, 15}, {6, 11});
             m.getTrack(2)->setLockTrack(true);
             m.getTrack(6)->setLockTrack(true);
         },
         8, 15, {{T::Down, 12.5f}, {T::Drag, 16.5f}, {T::Up, 16.5f}}, 12, 19, {"bounds 12 19"}, 1,
         [](KXManager& m)
         {
             // The drag from 12.5 to 16.5 is four cells, so 8 to 15 becomes 12 to 19 on the
             // unlocked straight tracks.
             for (int t : {0, 1, 3, 4, 7})
                 EXPECT_EQ(rangeOf(m, t), (KXTrackRange{12, 19})) << t;
             // A triplet track has 24 cells against 32, so the positions are taken by three
             // quarters: 12 gives 9, and 19 gives 14.25, rounded to 14.
             EXPECT_EQ(rangeOf(m, 5), (KXTrackRange{9, 14}));
             EXPECT_EQ(rangeOf(m, 2), (KXTrackRange{8, 15})) << "locked";
             // Had the lock been ignored, this triplet track would read 9 to 14 like track 5.
             EXPECT_EQ(rangeOf(m, 6), (KXTrackRange{6, 11})) << "locked";
         }},
        {"AllTabResetLeavesLockedTracks", false, 0,
         [](KXManager& m)
         {
             // The second range would go to triplet tracks; this case switches none, so it is
             // there just to fill the argument.
             setAll(m, {4, 11}, {3, 8});
             m.getTrack(0)->setLockTrack(true);
         },
         4, 11, {{T::DoubleClick, 6.5f}}, 0, 31, {"bounds 0 31"}, 1,
         [](KXManager& m)
         {
             EXPECT_EQ(rangeOf(m, 0), (KXTrackRange{4, 11})) << "locked";
             EXPECT_EQ(rangeOf(m, 1), (KXTrackRange{0, 31}));
         }},
        {"AllTabHandleDragSkipsLockedTracks", false, 0, [](KXManager& m) { m.getTrack(3)->setLockTrack(true); }, 0, 31,
         {{T::Down, 0.5f}, {T::Drag, 2.5f}, {T::Drag, 4.5f}, {T::Up, 4.5f}}, 4, 31, {"start 2", "start 4"}, 1,
         [](KXManager& m)
         {
             // The bar goes from 0 to 4 by way of 2, two callbacks in one undo step, and the
             // unlocked track ends on the last of them.
             EXPECT_EQ(rangeOf(m, 1), (KXTrackRange{4, 31}));
             EXPECT_EQ(rangeOf(m, 3), (KXTrackRange{0, 31})) << "locked";
         }},
        {"ZoomStartHandleStopsTwoBeforeTheEnd", true, 1, nullptr, 10, 20,
         {{T::Down, 10.5f}, {T::Drag, 19.5f}, {T::Drag, 18.5f}, {T::Up, 18.5f}}, 18, 20, {"start 18"}, 1, nullptr},
        {"ZoomEndHandleStopsTwoAfterTheStart", true, 1, nullptr, 10, 20,
         {{T::Down, 20.5f}, {T::Drag, 11.5f}, {T::Drag, 12.5f}, {T::Up, 12.5f}}, 10, 12, {"end 12"}, 1, nullptr},
        {"ZoomDoubleClickShowsEverything", true, 1, nullptr, 10, 20, {{T::DoubleClick, 15.5f}}, 0, 99,
         {"bounds 0 99"}, 1, nullptr},
    };
}

// GoogleTest builds a new fixture for each table row, so locks, triplets and undo steps of one row
// do not reach the next.
class RangeBarGesture : public ::testing::TestWithParam<BarCase>
{
protected:
    sequencer_test::Model m;
};

TEST_P(RangeBarGesture, ChangesTheRangeAsOneUndoStep)
{
    const auto& c = GetParam();
    auto& model = m.model;
    if (c.setup)
        c.setup(model);
    // Selected before the bar is built and asked for its cell count, because the count depends on
    // the shown track: 24 cells for a triplet track, 32 for a straight one.
    model.setSelectedTrack(c.selected);
    // The zoom window is not a track's range, so the tracks are left alone for it. The ALL tab is
    // left out as well: selected - 1 would be -1, and those rows set their ranges in setup where
    // they need them.
    if (!c.zoom)
    {
        // The shown track starts where the bar does.
        if (c.selected != 0)
            model.getTrack(c.selected - 1)->setRange({c.start, c.end}, true);
    }

    KXRangeBar bar(model, c.zoom);
    const int cells = bar.getPositionCount();
    // Ten pixels a cell is what lets the script's cell numbers be turned into x by a plain factor
    // of 10 below.
    bar.setBounds(0, 0, cells * 10, 20);
    // Placed silently and before the listeners are added, so the recorded list and the undo count
    // begin with the gesture itself.
    bar.setRange(c.start, c.end, juce::dontSendNotification);
    Recorder recorder;
    // The link is what carries the bar's callbacks to the tracks. It is connected for the step bar
    // alone; a zoom row therefore shows what the bar does by itself.
    KXTrackRangeLink link(model);
    bar.addListener(&recorder);
    if (!c.zoom)
        bar.addListener(&link);

    auto& actions = model.getActionManager();
    // Taken after all preparation, so that steps made by setup or by setting the range are not
    // counted as the gesture's.
    const auto head = actions.getHead();
    juce::Point<float> down;
    for (const auto& t : c.script)
    {
        const juce::Point<float> p{t.cell * 10.0f, 10.0f};
        switch (t.kind)
        {
        case Touch::Down:
            // Kept for the events that follow, since a JUCE mouse event also carries the position
            // where the button went down.
            down = p;
            bar.mouseDown(mouseEvent(bar, p, down));
            break;
        case Touch::Drag: bar.mouseDrag(mouseEvent(bar, p, down)); break;
        case Touch::Up: bar.mouseUp(mouseEvent(bar, p, down)); break;
        // Passes its own position as the press, because several rows double-click without a Down
        // before it; the 2 is the click count.
        case Touch::DoubleClick: bar.mouseDoubleClick(mouseEvent(bar, p, p, 2)); break;
        }
    }

    EXPECT_EQ(bar.getStart(), c.expectedStart);
    EXPECT_EQ(bar.getEnd(), c.expectedEnd);
    EXPECT_EQ(recorder.heard, c.heard);
    EXPECT_EQ(sequencer_test::stepsSince(actions, head), c.undoSteps);
    // Holds for the rows without a release and for ignored presses too: whatever the script did,
    // the bar must be ready for the next press.
    EXPECT_EQ(bar.getDragMode(), KXRangeBar::DragMode::idle);
    // An action left open would swallow the next edit into the same undo step.
    EXPECT_FALSE(actions.isActionOpen());
    if (c.expectModel)
        c.expectModel(model);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RangeBarGesture, ::testing::ValuesIn(barCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RangeBar, SettersClampToTheLastPositionAndTheZoomWindowNeverCloses)
{
    struct SetterCase
    {
        const char* name;
        bool zoom;
        uint8_t start, end;
        uint8_t expectedStart, expectedEnd;
    };
    // The step bar lets both ends share a cell, so 40 and 90 both become 31. The zoom window keeps
    // them one apart: 11 and 11 become 10 and 11 by moving the start back, 0 and 0 become 0 and 1
    // because the start cannot go back, and 150 and 250 become 98 and 99.
    const std::vector<SetterCase> cases = {
        {"StepEndPastTheLastCell", false, 3, 200, 3, 31},
        {"StepBothPastTheLastCell", false, 40, 90, 31, 31},
        {"StepOneCellRange", false, 7, 7, 7, 7},
        {"ZoomEqualEndsKeepOneApart", true, 11, 11, 10, 11},
        {"ZoomBothZero", true, 0, 0, 0, 1},
        {"ZoomBothPastTheEnd", true, 150, 250, 98, 99},
    };
    sequencer_test::Model m;
    for (const auto& c : cases)
    {
        KXRangeBar bar(m.model, c.zoom);
        Recorder recorder;
        bar.addListener(&recorder);
        bar.setRange(c.start, c.end, juce::dontSendNotification);
        EXPECT_EQ(bar.getStart(), c.expectedStart) << c.name;
        EXPECT_EQ(bar.getEnd(), c.expectedEnd) << c.name;
        // Clamping must not notify either: the caller asked for silence, whatever value is stored
        // in the end.
        EXPECT_TRUE(recorder.heard.isEmpty()) << c.name;
    }

    KXRangeBar bar(m.model, false);
    bar.setStart(200, juce::dontSendNotification);
    EXPECT_EQ(bar.getStart(), 31) << "the start clamps to the last cell, not to the end";
}

TEST(RangeBar, ZoomButtonsWidenAndNarrowByOneAsOneStepEach)
{
    struct ButtonCase
    {
        const char* name;
        bool plus;
        uint8_t start, end;
        uint8_t expectedStart, expectedEnd;
        juce::StringArray heard;
    };
    // A press moves both ends by one where there is room. Minus on 10 to 12 would meet at 11, so
    // the one-apart rule brings the start back to 10 and gives 10 to 11. Minus on 0 to 1 cannot
    // change, and with nothing changed nothing is heard.
    const std::vector<ButtonCase> cases = {
        {"PlusAtTheWholeFileChangesNothing", true, 0, 99, 0, 99, {}},
        {"PlusWidens", true, 10, 20, 9, 21, {"bounds 9 21"}},
        {"PlusAtTheStartWidensTheEndOnly", true, 0, 50, 0, 51, {"bounds 0 51"}},
        {"MinusNarrows", false, 10, 20, 11, 19, {"bounds 11 19"}},
        {"MinusAtTheNarrowestKeepsOneApart", false, 10, 12, 10, 11, {"bounds 10 11"}},
        {"MinusFromTwoApartAtZero", false, 0, 1, 0, 1, {}},
    };
    sequencer_test::Model m;
    for (const auto& c : cases)
    {
        KXZoomRangeBar zoom(m.model);
        zoom.setBounds(0, 0, 600, 30);
        zoom.rangeBar->setRange(c.start, c.end, juce::dontSendNotification);
        Recorder recorder;
        zoom.rangeBar->addListener(&recorder);
        auto& actions = m.model.getActionManager();
        // The model is shared by the cases and its undo history grows, so the starting point is
        // read again for each.
        const auto head = actions.getHead();
        (c.plus ? zoom.plusButton : zoom.minusButton)->onClick();
        EXPECT_EQ(zoom.rangeBar->getStart(), c.expectedStart) << c.name;
        EXPECT_EQ(zoom.rangeBar->getEnd(), c.expectedEnd) << c.name;
        EXPECT_EQ(recorder.heard, c.heard) << c.name;
        // A press that changes nothing must not leave an empty undo step, so the expected count
        // follows from whether a callback was due.
        EXPECT_EQ(sequencer_test::stepsSince(actions, head), c.heard.isEmpty() ? 0 : 1) << c.name;
        EXPECT_FALSE(actions.isActionOpen()) << c.name;
    }
}

TEST(RangeBar, AnchorsSitOverTheEndCellsForMidiLearn)
{
    sequencer_test::Model m;
    KXRangeBar bar(m.model, false);
    // The range is given before the bar has a size, so the anchors can come out right only if the
    // layout places them from the range already stored.
    bar.setRange(4, 11, juce::dontSendNotification);
    bar.setBounds(0, 0, 320, 20);
    auto& first = bar.getFirstStepAnchor();
    auto& last = bar.getLastStepAnchor();
    EXPECT_EQ(first.getComponentID(), "First Step");
    EXPECT_EQ(last.getComponentID(), "Last Step");
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(last.isVisible());
    // 320 pixels over 32 cells is 10 a cell, so cell 4 begins at 40 and cell 11 at 110. The height
    // of 6 is centred in 20, which gives y = 7.
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(40, 7, 10, 6));
    EXPECT_EQ(last.getBounds(), juce::Rectangle<int>(110, 7, 10, 6));
    // Being found by ID means the anchor is a real child of the bar, although it is not visible.
    EXPECT_EQ(bar.findChildWithID("First Step"), &first);
}
} // namespace
