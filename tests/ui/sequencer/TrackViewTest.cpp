// The step lane: every mouse gesture as a table of scripted presses and drags with its one undo
// step, joins laid out from good and damaged patterns, and pictures of a busy lane in every mode.
#include <gtest/gtest.h>

#include <functional>

#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "engine/track/KXPlayhead.h"
#include "testing/Pixels.h"
#include "testing/VariedPattern.h"
#include "ui/sequencer/KXTrackView.h"

namespace
{
// One pointer event of a gesture. The point is a fraction of the step's cell (fy may leave it);
// InValue presses at the centre of the value strip the last paint left on the cell.
struct Touch
{
    enum Kind
    {
        Down,
        InValue,
        Drag,
        Up
    } kind;
    // The defaults aim at the centre of the cell with a single click. The click count is used by
    // the two kinds of press only; drags and releases are sent with a count of 1.
    int step = 0;
    float fx = 0.5f, fy = 0.5f;
    int clicks = 1;
};

// Members are built in order: the playhead before the model that takes it, and the model before
// the lane that shows its first track.
struct LaneFixture : ::testing::Test
{
    void SetUp() override
    {
        // The settings object is shared by the whole process, so this also holds for tests that
        // run later.
        KXAppSettings::instance().autosaveRemix = false;
        // The height of 90 is part of the table: the pitch case writes its drag of 40 pixels as 40
        // / 90 of a cell.
        lane.setBounds(0, 0, 1352, 90);
    }

    KXTrack& track() { return *model.getTrack(0); }

    // Reads the remembered cells, so rememberCells() must have run first. The point lies in the
    // step's own place even when a join has hidden that cell.
    juce::Point<float> at(int step, float fx, float fy) const
    {
        const auto b = cellAreas[(size_t)step];
        return {b.getX() + b.getWidth() * fx, b.getY() + b.getHeight() * fy};
    }

    // Both component arguments are the lane, so points are in lane coordinates. The press position
    // comes from downAt, which has to be set before the event of a press is built.
    juce::MouseEvent event(juce::Point<float> p, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &lane, &lane, now,
                                downAt, now, clicks, false);
    }

    void run(const std::vector<Touch>& script)
    {
        // Keeps areas that were already measured, so a gesture may be split over several run()
        // calls, and a join made between them does not move its points.
        rememberCells();
        for (const auto& t : script)
        {
            testing_support::paintToImage(lane); // cells place their value strips when painted
            auto p = at(t.step, t.fx, t.fy);
            if (t.kind == Touch::InValue)
            {
                // The value strip is stored in the cell's own coordinates, so the cell's position
                // is added to reach the lane's.
                const auto& cell = lane.getStepView(t.step);
                p = (cell.valueArea + cell.getPosition().toFloat()).getCentre();
            }
            if (t.kind == Touch::Down || t.kind == Touch::InValue)
            {
                // In the two-touch scripts the second press replaces the first one's position, so
                // later events carry the latest press.
                downAt = p;
                lane.mouseDown(event(p, t.clicks));
            }
            else if (t.kind == Touch::Drag)
                lane.mouseDrag(event(p, 1));
            else
                lane.mouseUp(event(p, 1));
        }
    }

    // Where each step's own cell lies when nothing is joined.
    void rememberCells()
    {
        // Fills only empty entries, so the first layout measured is kept. Call it before anything
        // is joined, and clear cellAreas first when the layout itself changes, as for triplets.
        for (int i = 0; i < NumSteps; ++i)
            if (cellAreas[(size_t)i].isEmpty())
                cellAreas[(size_t)i] = lane.getStepView(i).getBounds();
    }

    // Returns the index of the cell found at the centre of the step's own place, or -1 when there
    // is none. With 4 to 7 joined, asking for 6 gives 4.
    int stepAt(int step)
    {
        rememberCells();
        auto* cell = lane.findStepView(cellAreas[(size_t)step].getCentre());
        return cell == nullptr ? -1 : cell->getIndex();
    }

    KXPlayhead playhead;
    KXManager model{playhead};
    KXTrackView lane{model, *model.getTrack(0)};
    std::array<juce::Rectangle<int>, NumSteps> cellAreas;
    juce::Point<float> downAt;
};

// One row of the gesture table. The setup may be empty; the expect function is always called and
// needs a value.
struct GestureCase
{
    const char* name;
    KXSequencerMode mode;
    // The flam view is a switch beside the mode, so flam rows use the Steps mode with this set.
    bool flamView, lockSteps;
    std::function<void(KXTrack&)> setup;
    std::vector<Touch> script;
    std::function<void(const KXTrack&)> expect;
    // The pattern one undo brings back: the one before the gesture unless given.
    std::function<void(const KXTrack&)> afterUndo;
};

const KXTrackBase::Step& st(const KXTrack& t, int i)
{
    return t.getStep(i);
}

std::vector<GestureCase> gestureCases()
{
    using T = Touch;
    // Heights within the cell: a press in the upper half raises the value by one and a press in
    // the lower half lowers it by one. The rows at a limit press towards that limit and expect no
    // change.
    const float up = 0.2f, down = 0.8f;
    return {
        {"StrokeTurnsCrossedStepsOnSkippingLocks",
         KXSequencerMode::Steps, false, false,
         [](KXTrack& t)
         {
             // Step 2 is off, so the press makes the whole stroke one that turns steps on. Step 3
             // is already on and must stay on, and the drag comes back to 4 to show that a second
             // crossing does not toggle it.
             t.setStepActive(3, true);
             t.setStepLock(5, true);
         },
         {{T::Down, 2}, {T::Drag, 3}, {T::Drag, 4}, {T::Drag, 5}, {T::Drag, 6}, {T::Drag, 4}, {T::Up, 6}},
         [](const KXTrack& t)
         {
             for (int i : {2, 3, 4, 6})
                 EXPECT_TRUE(st(t, i).active) << i;
             EXPECT_FALSE(st(t, 5).active);
             EXPECT_TRUE(st(t, 5).lock);
             EXPECT_FALSE(st(t, 7).active);
         },
         {}},
        {"StrokeOffTurnsCrossedStepsOff",
         KXSequencerMode::Steps, false, false,
         [](KXTrack& t)
         {
             // The pressed step is on, so this stroke turns steps off. Step 9 is crossed twice and
             // stays off, while 11 is never reached and keeps its state.
             for (uint8_t i = 8; i < 12; ++i)
                 t.setStepActive(i, true);
         },
         {{T::Down, 8}, {T::Drag, 9}, {T::Drag, 10}, {T::Drag, 9}, {T::Up, 10}},
         [](const KXTrack& t)
         {
             EXPECT_FALSE(st(t, 8).active || st(t, 9).active || st(t, 10).active);
             EXPECT_TRUE(st(t, 11).active);
         },
         {}},
        {"LockStrokeLocksEveryCrossedStep",
         KXSequencerMode::Steps, false, true, [](KXTrack& t) { t.setStepLock(13, true); },
         {{T::Down, 12}, {T::Drag, 13}, {T::Drag, 14}, {T::Up, 14}},
         [](const KXTrack& t)
         {
             // Step 13 was locked beforehand and must not be unlocked by the stroke, so locking
             // follows the pressed step and does not toggle each one.
             for (int i : {12, 13, 14})
                 EXPECT_TRUE(st(t, i).lock) << i;
         },
         {}},
        {"PressOnLockedStepChangesNothing",
         KXSequencerMode::Volume, false, false, [](KXTrack& t) { t.setStepLock(0, true); },
         {{T::Down, 0, 0.5f, up}, {T::Drag, 0, 0.5f, -1.0f}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).volume, 100); },
         {}},
        {"PitchPressUpperHalfRaisesOne",
         KXSequencerMode::Pitch, false, false, nullptr,
         {{T::Down, 0, 0.5f, up}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).pitch, 61); },
         {}},
        {"PitchDrag40PixelsUpReaches124",
         KXSequencerMode::Pitch, false, false, nullptr,
         {{T::Down, 0, 0.5f, up}, {T::Drag, 0, 0.5f, up - 40.0f / 90.0f}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).pitch, 124); },
         {}},
        {"PitchDragFarDownEndsAtZero",
         KXSequencerMode::Pitch, false, false, nullptr,
         {{T::Down, 0, 0.5f, down}, {T::Drag, 0, 0.5f, 30.0f}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).pitch, 0); },
         {}},
        {"VolumeDragAlongTheTopSetsCrossedStepsTo127",
         KXSequencerMode::Volume, false, false, nullptr,
         {{T::Down, 0, 0.5f, up}, {T::Drag, 0, 0.5f, 0.0f}, {T::Drag, 1, 0.5f, 0.0f}, {T::Drag, 2, 0.5f, -2.0f}, {T::Drag, 3, 0.5f, -2.0f},
          {T::Up, 3}},
         [](const KXTrack& t)
         {
             // Steps 2 and 3 are dragged two cell heights above the lane, where the value must
             // stop at 127 and not run on.
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(st(t, i).volume, 127) << i;
         },
         {}},
        {"VolumeDragBelowTheLaneSetsZero",
         KXSequencerMode::Volume, false, false, nullptr,
         {{T::Down, 4, 0.5f, up}, {T::Drag, 5, 0.5f, 3.0f}, {T::Drag, 4, 0.5f, 3.0f}, {T::Up, 4}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 4).volume + st(t, 5).volume, 0); },
         {}},
        {"DensityAtTopRefusesSix",
         KXSequencerMode::Density, false, false, [](KXTrack& t) { t.setStepDensity(0, 5); },
         {{T::Down, 0, 0.5f, up}, {T::Up, 0}}, [](const KXTrack& t) { EXPECT_EQ(st(t, 0).density, 5); }, {}},
        {"DensityAtZeroRefusesBelow",
         KXSequencerMode::Density, false, false, nullptr, {{T::Down, 0, 0.5f, down}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).density, 0); }, {}},
        {"PanAt50StaysAt50",
         KXSequencerMode::Pan, false, false, [](KXTrack& t) { t.setStepPan(0, 50); },
         {{T::Down, 0, 0.5f, up}, {T::Up, 0}}, [](const KXTrack& t) { EXPECT_EQ(st(t, 0).pan, 50); }, {}},
        {"FlamAtZeroRefusesBelow",
         KXSequencerMode::Steps, true, false, nullptr, {{T::Down, 0, 0.5f, down}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).flam, 0); }, {}},
        {"DoubleClickInValueStripResets",
         KXSequencerMode::Volume, false, false, [](KXTrack& t) { t.setStepVolume(0, 40); },
         {{T::InValue, 0}, {T::Up, 0}, {T::InValue, 0, 0.5f, 0.5f, 2}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).volume, 100); },
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).volume, 39); }},
        {"TripleClickDoesNotReset",
         KXSequencerMode::Volume, false, false, [](KXTrack& t) { t.setStepVolume(0, 40); },
         {{T::InValue, 0}, {T::Up, 0}, {T::InValue, 0, 0.5f, 0.5f, 2}, {T::Up, 0}, {T::InValue, 0, 0.5f, 0.5f, 3},
          {T::Up, 0}},
         // The third press only moves the reset value by one.
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).volume, 101); },
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).volume, 100); }},
        {"DoubleClickOutsideValueStripDoesNotReset",
         KXSequencerMode::Pitch, false, false, nullptr,
         {{T::Down, 0, 0.5f, up}, {T::Up, 0}, {T::Down, 0, 0.5f, up, 2}, {T::Up, 0}},
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).pitch, 62); },
         [](const KXTrack& t) { EXPECT_EQ(st(t, 0).pitch, 61); }},
        {"SecondTouchResetsEveryStepBetween",
         KXSequencerMode::Steps, false, false,
         [](KXTrack& t)
         {
             // Step 8 is still held when 4 is pressed, so the range runs backwards and must
             // include both ends. The rows use one default check for activity and volume together,
             // and step 9 shows that the range stops in time. One undo also takes back what the
             // first press did.
             for (uint8_t i = 4; i <= 8; ++i)
             {
                 t.setStepActive(i, true);
                 t.setStepVolume(i, 50);
             }
             t.setStepActive(9, true);
         },
         {{T::Down, 8}, {T::Down, 4}, {T::Up, 4}, {T::Up, 8}},
         [](const KXTrack& t)
         {
             for (int i = 4; i <= 8; ++i)
                 EXPECT_TRUE(st(t, i).hasSameValues(KXTrackBase::Step::defaultAt((uint8_t)i))) << i;
             EXPECT_TRUE(st(t, 9).active);
         },
         {}},
        {"SecondTouchInLockModeUnlocksEveryStepBetween",
         KXSequencerMode::Steps, false, true,
         [](KXTrack& t)
         {
             // The same gesture from the lower step to the higher one. Step 7 stays locked to mark
             // where the range ends.
             for (uint8_t i = 2; i <= 6; ++i)
                 t.setStepLock(i, true);
             t.setStepLock(7, true);
         },
         {{T::Down, 2}, {T::Down, 6}, {T::Up, 6}, {T::Up, 2}},
         [](const KXTrack& t)
         {
             for (int i = 2; i <= 6; ++i)
                 EXPECT_FALSE(st(t, i).lock) << i;
             EXPECT_TRUE(st(t, 7).lock);
         },
         {}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GestureCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const GestureCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaneGesture : public LaneFixture, public ::testing::WithParamInterface<GestureCase>
{
};

TEST_P(LaneGesture, EditsTheTrackAsOneUndoStep)
{
    const auto& c = GetParam();
    // Calling an empty std::function throws, so rows without a setup are skipped here.
    if (c.setup)
        c.setup(track());
    if (c.lockSteps)
        track().setLockStepsModeActive(true);
    lane.setSequencerMode(c.mode);
    lane.setFlamViewActive(c.flamView);
    // Taken after the setup and held as a copy, so it is the pattern the undo has to restore.
    const auto before = track().getSteps();
    // Drops the steps the setup may have recorded, so that whatever can be undone afterwards comes
    // from the gesture.
    model.getActionManager().reset();

    run(c.script);
    c.expect(track());

    // Holds for every row, including those where a lock or a limit leaves the pattern unchanged:
    // the gesture still counts as a step.
    ASSERT_TRUE(model.getActionManager().canUndo());
    model.getActionManager().undo();
    // Rows with several presses make several steps, and one undo takes back only the last. In the
    // double click row the volume goes from 40 to 39 with the first press and to 100 with the
    // reset, so the undo gives 39. The triple click goes on to 101, and its undo gives 100.
    if (c.afterUndo)
        c.afterUndo(track());
    else
        EXPECT_TRUE(track().getSteps() == before);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, LaneGesture, ::testing::ValuesIn(gestureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using TrackViewTest = LaneFixture;

TEST_F(TrackViewTest, CustomStepsReleaseAdvancesTheGroupUnderThePointerOnly)
{
    model.customStepsModeActive = true;
    lane.setSequencerMode(KXSequencerMode::Volume);
    const auto before = track().getSteps();
    const auto groups = track().getBeatGroups();

    // The script ends without a release: in this mode the press and the drag must leave the steps
    // alone, and only the release acts.
    run({{Touch::Down, 9, 0.5f, 0.2f}, {Touch::Drag, 10, 0.5f, -1.0f}});
    EXPECT_TRUE(track().getSteps() == before);
    // The release falls on step 9, in group 9 / 4 = 2, which covers steps 8 to 11. Its first join
    // state spans the whole group, hence the end at 11.
    run({{Touch::Up, 9}});
    EXPECT_NE(track().getBeatGroups()[2], groups[2]);
    EXPECT_EQ(track().getStep(8).joinEnd, 11);
}

TEST_F(TrackViewTest, TripletCustomStepsReleaseOnCell7AppliesGroup2)
{
    track().setStepActive(0, true);
    KXTrack::BeatGroups groups = track().getBeatGroups();
    model.getTrack(0)->setQuantization(NoteLength1_16T, true, false);
    ASSERT_TRUE(track().isTripletMode());
    for (int i = 0; i < NumSteps; ++i)
        EXPECT_EQ(lane.getStepView(i).isVisible(), i < NumTripletSteps) << i;
    // Groups of three with a wider gap before every third cell.
    EXPECT_EQ(lane.getStepView(3).getX() - lane.getStepView(2).getRight(), 2);
    EXPECT_EQ(lane.getStepView(2).getX() - lane.getStepView(1).getRight(), 1);

    // Read again after the change to triplets, so the comparison covers only the gesture.
    groups = track().getBeatGroups();
    model.customStepsModeActive = true;
    run({{Touch::Down, 7}, {Touch::Up, 7}});
    // Triplet groups are kept behind the eight straight ones, so cell 7 in group 7 / 3 = 2 is
    // found at index 8 + 2.
    EXPECT_NE(track().getBeatGroups()[8 + 2], groups[8 + 2]);
    // The group now joins cells 6 to 8, so the place of cell 8 belongs to 6.
    EXPECT_EQ(stepAt(8), 6);
}

TEST_F(TrackViewTest, PressOnAJoinedGroupEditsItsFirstStep)
{
    track().setJoined(4, 7);
    // Measured before resized() lays the lane out again; the press on 6 below uses the place
    // recorded here.
    rememberCells();
    lane.resized();
    run({{Touch::Down, 6}, {Touch::Up, 6}});
    EXPECT_TRUE(track().getStep(4).active);
    EXPECT_FALSE(track().getStep(6).active);
}

// The last group through every join state: its cells hide and show, and a press over step 31
// reaches the step that owns that place.
TEST_F(TrackViewTest, LastGroupCyclesThroughJoinStates)
{
    // Has to come before the first join, because stepAt() looks at the places of the separated
    // cells.
    rememberCells();
    struct State
    {
        std::array<int, 4> owner; // for steps 28..31, the step found there
    };
    // One row for each applyBeatGroup() call, in the order the states follow each other: the whole
    // group, two pairs, the whole group again, and all separate. The first and third rows have the
    // same owners, so the failure message adds the group's state to tell them apart.
    const std::array<State, 4> states = {{{{28, 28, 28, 28}}, {{28, 28, 30, 30}}, {{28, 28, 28, 28}}, {{28, 29, 30, 31}}}};
    for (const auto& s : states)
    {
        track().applyBeatGroup(7, true);
        for (int k = 0; k < 4; ++k)
        {
            const int step = 28 + k;
            EXPECT_EQ(stepAt(step), s.owner[(size_t)k]) << "state " << (int)track().getBeatGroups()[7] << " step " << step;
            // A cell shows exactly when it owns its place: with owners 28, 28, 30, 30 the cells 28
            // and 30 show, and 29 and 31 hide.
            EXPECT_EQ(lane.getStepView(step).isVisible(), s.owner[(size_t)k] == step) << step;
        }
    }
    // Separated again: the last cell fills its own place up to the lane's edge.
    EXPECT_EQ(lane.getStepView(31).getBounds(), cellAreas[31]);
    EXPECT_EQ(lane.getStepView(31).getRight(), lane.getWidth());
}

TEST_F(TrackViewTest, TripletLastGroupJoinsAndSeparates)
{
    model.getTrack(0)->setQuantization(NoteLength1_16T, true, false);
    rememberCells();
    // Group 7 covers cells 21 to 23 here. One call joins them and the next separates them, where a
    // straight group goes through four states.
    track().applyBeatGroup(7, true);
    EXPECT_EQ(stepAt(23), 21);
    EXPECT_FALSE(lane.getStepView(23).isVisible());
    track().applyBeatGroup(7, true);
    EXPECT_EQ(stepAt(23), 23);
    EXPECT_TRUE(lane.getStepView(23).isVisible());
}

// Joins as a damaged document may bring them (written straight into the step records): every
// cell still shows in its own place and nothing loops.
TEST_F(TrackViewTest, MalformedJoinsDrawUnjoined)
{
    rememberCells();
    struct Bad
    {
        int step, start, end;
    };
    // The rows give an end before the start, an end far past the lane, an end one past the last
    // step 31, a start that is another step, and an end just before its own start.
    for (const auto& b : std::vector<Bad>{{31, 31, 10}, {5, 5, 200}, {29, 29, 32}, {12, 3, 14}, {20, 20, 19}})
    {
        track().steps[(size_t)b.step].joinStart = (uint8_t)b.start;
        track().steps[(size_t)b.step].joinEnd = (uint8_t)b.end;
    }
    // Writing straight into the records tells the lane nothing, so it is laid out by hand.
    lane.resized();
    for (int i = 0; i < NumSteps; ++i)
    {
        EXPECT_TRUE(lane.getStepView(i).isVisible()) << i;
        EXPECT_EQ(stepAt(i), i);
    }
    EXPECT_FALSE(testing_support::isClear(testing_support::paintToImage(lane)));

    // A join running past the triplet cells is drawn unjoined as well.
    for (auto& s : track().steps)
        s.joinStart = s.joinEnd = 0;
    track().setQuantization(NoteLength1_16T, true, false);
    // The remembered places are those of the straight layout, and rememberCells() would keep them
    // unless they are cleared.
    cellAreas = {};
    rememberCells();
    track().steps[21].joinStart = 21;
    // An end of 25 would fit the straight steps, but the last triplet cell is 23, so the limit has
    // to follow the mode.
    track().steps[21].joinEnd = 25;
    lane.resized();
    EXPECT_EQ(stepAt(23), 23);
    EXPECT_TRUE(lane.getStepView(22).isVisible());
}

TEST_F(TrackViewTest, RangeDimsOnlyStepsOutside)
{
    track().setRange({4, 11}, true);
    // Both ends of the range count as inside, so 4 and 11 are not dimmed while 3 and 12 are.
    for (int i = 0; i < NumSteps; ++i)
        EXPECT_EQ(lane.getStepView(i).inRange, i >= 4 && i <= 11) << i;
}

TEST_F(TrackViewTest, DragImageNamesTheTrack)
{
    const auto image = lane.createDragImage(true);
    EXPECT_EQ(image.getWidth(), lane.getWidth());
    EXPECT_FALSE(testing_support::isClear(image));
    // The image has to be see-through: no sampled pixel may be more than about half opaque. Every
    // seventh column and third row is enough of a sample and keeps the test quick.
    for (int x = 0; x < image.getWidth(); x += 7)
        for (int y = 0; y < image.getHeight(); y += 3)
            EXPECT_LE(image.getPixelAt(x, y).getAlpha(), 128);
}

// A busy lane in every mode, written as PNGs when BREVONIX_LANE_PICTURES_DIR names a folder.
TEST_F(TrackViewTest, BusyLanePicturesInEveryMode)
{
    testing_support::setVariedSteps(track(), 0);
    track().setStepLock(6, true);
    track().setStepLock(7, true);
    track().setStepFlam(2, 40);
    track().setStepFlam(4, 110);
    track().setJoined(16, 19);
    // Leaves steps 28 to 31 outside the range, so the pictures also show dimmed cells.
    track().setRange({0, 27}, true);
    lane.getStepView(10).highlighted = true;
    // The variable is empty unless set, and then the pictures are painted and checked but not
    // written.
    const auto folder = juce::SystemStats::getEnvironmentVariable("BREVONIX_LANE_PICTURES_DIR", {});
    const std::vector<std::pair<const char*, KXSequencerMode>> modes = {{"steps", KXSequencerMode::Steps},
                                                                        {"density", KXSequencerMode::Density},
                                                                        {"pitch", KXSequencerMode::Pitch},
                                                                        {"volume", KXSequencerMode::Volume},
                                                                        {"pan", KXSequencerMode::Pan},
                                                                        {"flam", KXSequencerMode::Steps}};
    for (const auto& [name, m] : modes)
    {
        lane.setSequencerMode(m);
        // The first and last rows share the Steps mode and differ only by name, so the name
        // switches the flam view on, and off again for the others.
        lane.setFlamViewActive(juce::String(name) == "flam");
        const auto image = testing_support::paintToImage(lane);
        EXPECT_GT(testing_support::countColours(image, 20), 5u) << name;
        if (folder.isNotEmpty())
        {
            const auto file = juce::File(folder).getChildFile(juce::String("lane-") + name + ".png");
            file.getParentDirectory().createDirectory();
            // A FileOutputStream opens an existing file at its end, so without the delete a second
            // run would append its picture to the old one.
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
    }
}
} // namespace
