/*
 * Exercises the edits that act on a whole track pattern: shifting, transposing, fitting pitches to
 * a scale, loading a pattern, and a temporary randomisation that can be undone. The usual course
 * is to bring a track to a known pattern, empty the recorded listener calls, run the edit, then
 * compare the steps and the exact reports. Emptying comes last before the edit because setters
 * report too, and their calls would mix with its own. Table tests build a fresh TestModel per
 * case, so no case inherits another's pattern; the other tests use the fixture's track, which has
 * one extra recorder attached.
 */
#include "TrackTestSupport.h"

#include "support/tables/KXMusicalTables.h"

using namespace track_testing;
using Step = KXTrackBase::Step;
using Steps = KXTrackBase::Steps;

namespace
{
// Every step k gets pitch 40 + k, so after a shift the pitch tells where a step came from.
void markSteps(KXTrack& t)
{
    // The 32 steps get pitches 40 to 71, all different and inside the MIDI range, so a pitch names
    // exactly one source step. This holds only as long as steps are moved and their pitches are
    // not edited.
    for (uint8_t k = 0; k < NumSteps; ++k)
        t.setStepPitch(k, (uint8_t)(40 + k));
}

// Turns the pitch written by markSteps back into an index: a step that now holds pitch 47 came
// from step 7. Call markSteps first, or the numbers mean nothing.
std::vector<int> originsOf(const KXTrack& t, int count)
{
    std::vector<int> out;
    for (int k = 0; k < count; ++k)
        out.push_back(t.getStep(k).pitch - 40);
    return out;
}

// joinStart-joinEnd of steps first..first+count-1.
std::string joinsOf(const KXTrack& t, int first, int count)
{
    std::string out;
    // Every member of a join carries the ends of the whole join, so four joined steps from 0 read
    // "0-3 0-3 0-3 0-3", while a step k on its own reads "k-k".
    for (int k = first; k < first + count; ++k)
        out += (out.empty() ? "" : " ") + std::to_string(t.getStep(k).joinStart) + "-" +
               std::to_string(t.getStep(k).joinEnd);
    return out;
}

// Both ends are included: identity(8, 15) has eight entries, the steps a shift of range 0 to 7
// must leave alone.
std::vector<int> identity(int from, int to)
{
    std::vector<int> out;
    for (int k = from; k <= to; ++k)
        out.push_back(k);
    return out;
}

// The first list is taken by value and extended, so calls can be nested over temporaries to spell
// out an order block by block.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An unknown name marks the test as failed but does not stop it: the fatal assertions of
// GoogleTest need a function returning void. The first scale is returned then, so the caller still
// gets a valid reference.
const kx::KXScale& scaleNamed(const juce::String& name)
{
    for (const auto& scale : kx::ScaleTable)
        if (scale.name == name)
            return scale;
    ADD_FAILURE() << "no scale " << name;
    return kx::ScaleTable[0];
}
} // namespace

class Transforms : public TrackFixture
{
protected:
    // The shared recorder leaves this callback out; record it into the same list.
    struct TemporarilyRandomRecorder : KXTrack::Listener
    {
        // Points at the list the model's own listener fills, so both kinds of report stand in the
        // order they arrived. The tests of the temporary randomisation depend on that order. The
        // callback uses the pointer without a null check, so it has to be set before the recorder
        // is attached.
        std::vector<std::string>* calls = nullptr;
        void temporarilyRandomChanged(uint8_t number, bool on) override
        {
            // The number here counts from 1 while stepChanged counts tracks from 0: the same track
            // shows up as 3 in this report and as 2 in "stepChanged 2 20".
            calls->push_back("temporarilyRandomChanged " + std::to_string(number) +
                             (on ? " true" : " false"));
        }
    } recorder;

    void SetUp() override
    {
        recorder.calls = &model.listener.calls;
        track().addListener(&recorder);
    }
    // The recorder belongs to this class and is destroyed before the members of the base fixture,
    // so it is detached while both it and the track still exist.
    void TearDown() override { track().removeListener(&recorder); }
};

TEST_F(Transforms, ShiftTable)
{
    struct Case
    {
        const char* name;
        KXTrackRange range;
        KXNoteLength noteLength;
        std::vector<std::pair<size_t, uint8_t>> beatStates; // table index, state
        std::vector<int> locked;
        bool towardsStart;
        std::vector<int> origins;    // steps 0..15: the index each step's content came from
        const char* joins;           // of steps 0..15, empty when unchecked
        std::vector<uint8_t> states; // beat states 0..3 of the current mode after the shift
    };

    // With no grouped beat in the range, single steps rotate. A grouped beat makes whole beats
    // rotate instead, four steps each or three in triplet mode: with beat 1 in state 1, a left
    // shift fills step 0 from step 4 and the join 4-7 becomes 0-3. A locked step keeps its slot
    // and the rest rotate through the free ones, so with step 3 locked a right shift takes step 2
    // to slot 4.
    const std::vector<Case> cases{
        {"left rotates inside the range",
         {0, 7},
         NoteLength1_16,
         {},
         {},
         true,
         concat({1, 2, 3, 4, 5, 6, 7, 0}, identity(8, 15)),
         "",
         {4, 4, 4, 4}},
        {"right rotates inside the range",
         {0, 7},
         NoteLength1_16,
         {},
         {},
         false,
         concat({7, 0, 1, 2, 3, 4, 5, 6}, identity(8, 15)),
         "",
         {4, 4, 4, 4}},
        {"right jumps over a locked step",
         {0, 7},
         NoteLength1_16,
         {},
         {3},
         false,
         concat({7, 0, 1, 3, 2, 4, 5, 6}, identity(8, 15)),
         "",
         {4, 4, 4, 4}},
        {"left jumps over a locked step",
         {0, 7},
         NoteLength1_16,
         {},
         {3},
         true,
         concat({1, 2, 4, 3, 5, 6, 7, 0}, identity(8, 15)),
         "",
         {4, 4, 4, 4}},
        {"locked range end stays",
         {2, 5},
         NoteLength1_16,
         {},
         {5},
         true,
         concat({0, 1, 3, 4, 2, 5}, identity(6, 15)),
         "",
         {4, 4, 4, 4}},
        {"beat shift left carries states",
         {0, 15},
         NoteLength1_16,
         {{1, 1}},
         {},
         true,
         concat(identity(4, 15), identity(0, 3)),
         "0-3 0-3 0-3 0-3 4-4 5-5 6-6 7-7 8-8 9-9 10-10 11-11 12-12 13-13 14-14 15-15",
         {1, 4, 4, 4}},
        {"beat shift right carries states",
         {0, 15},
         NoteLength1_16,
         {{1, 1}},
         {},
         false,
         concat(identity(12, 15), identity(0, 11)),
         "0-0 1-1 2-2 3-3 4-4 5-5 6-6 7-7 8-11 8-11 8-11 8-11 12-12 13-13 14-14 15-15",
         {4, 4, 1, 4}},
        {"two-note beat keeps both notes",
         {0, 7},
         NoteLength1_16,
         {{0, 2}},
         {},
         true,
         concat(concat(identity(4, 7), identity(0, 3)), identity(8, 15)),
         "0-0 1-1 2-2 3-3 4-5 4-5 6-7 6-7 8-8 9-9 10-10 11-11 12-12 13-13 14-14 15-15",
         {4, 2, 4, 4}},
        {"a beat with a locked step stays",
         {0, 15},
         NoteLength1_16,
         {{1, 1}},
         {9},
         true,
         concat(concat(concat(identity(4, 7), identity(12, 15)), identity(8, 11)), identity(0, 3)),
         "",
         {1, 4, 4, 4}},
        {"triplet beat shift",
         {0, 5},
         NoteLength1_16T,
         {{8, 1}},
         {},
         true,
         concat(concat(identity(3, 5), identity(0, 2)), identity(6, 15)),
         "0-0 1-1 2-2 3-5 3-5 3-5 6-6 7-7 8-8 9-9 10-10 11-11 12-12 13-13 14-14 15-15",
         {3, 1, 3, 3}},
        {"triplet step shift",
         {0, 5},
         NoteLength1_16T,
         {},
         {},
         true,
         concat({1, 2, 3, 4, 5, 0}, identity(6, 15)),
         "",
         {3, 3, 3, 3}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestModel m;
        auto& t = *m.manager.getTrack(2);
        // The note length comes first because it decides whether the straight or the triplet part
        // of the beat table applies to what follows.
        t.setQuantization(c.noteLength, false, true);
        markSteps(t);
        // A copy, since auto drops any reference: the states are edited here and take effect only
        // through setBeatGroups, which also builds the joins the shift has to carry along.
        auto table = t.getBeatGroups();
        for (const auto& [at, state] : c.beatStates)
            table[at] = state;
        t.setBeatGroups(table, true);
        t.setRange(c.range, false);
        for (const int k : c.locked)
            t.setStepLock((uint8_t)k, true);
        m.listener.calls.clear();

        // When beats move, one locked step holds its whole beat. With step 9 locked, beat 2 stays
        // and beats 0, 1 and 3 rotate: going left, beat 0 takes beat 1, beat 1 takes beat 3 and
        // beat 3 takes beat 0.
        t.shiftPattern(c.towardsStart);

        EXPECT_EQ(originsOf(t, 16), c.origins);
        if (*c.joins != 0)
            EXPECT_EQ(joinsOf(t, 0, 16), c.joins);
        // One table serves both modes: straight beats start at index 0 and triplet beats at 8,
        // which is why the triplet case sets index 8 to group its first beat.
        const size_t offset = t.isTripletMode() ? 8 : 0;
        for (size_t b = 0; b < c.states.size(); ++b)
            EXPECT_EQ(t.getBeatGroups()[offset + b], c.states[b]) << "beat " << b;
        for (const int k : c.locked)
            EXPECT_TRUE(t.getStep(k).lock) << k;
        // A fatal check, because back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(m.listener.calls.empty());
        EXPECT_EQ(m.listener.calls.back(), "patternChanged true");
    }
}

// A shift needs at least two units that may move. In "one movable beat" the group on beat 0 makes
// beats the unit and the lock on step 5 holds beat 1, which leaves one. In "range inside one
// grouped beat" steps 4 to 6 all belong to beat 1.
TEST_F(Transforms, ShiftThatCannotMoveAnythingChangesNothing)
{
    struct Case
    {
        const char* name;
        KXTrackRange range;
        std::vector<std::pair<size_t, uint8_t>> beatStates;
        std::vector<int> locked;
        bool lockTrack, lockLane;
    };
    const std::vector<Case> cases{
        {"every step locked", {0, 3}, {}, {0, 1, 2, 3}, false, false},
        {"one-step range", {4, 4}, {}, {}, false, false},
        {"range inside one grouped beat", {4, 6}, {{1, 1}}, {}, false, false},
        {"one movable beat", {0, 7}, {{0, 1}}, {5}, false, false},
        {"track locked", {0, 7}, {}, {}, true, false},
        {"Steps lane locked", {0, 7}, {}, {}, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestModel m;
        auto& t = *m.manager.getTrack(2);
        markSteps(t);
        auto table = t.getBeatGroups();
        for (const auto& [at, state] : c.beatStates)
            table[at] = state;
        t.setBeatGroups(table, true);
        t.setRange(c.range, false);
        for (const int k : c.locked)
            t.setStepLock((uint8_t)k, true);
        t.setLockTrack(c.lockTrack);
        t.getDice().setLockSteps(c.lockLane);
        const auto steps = t.getSteps();
        const auto groups = t.getBeatGroups();
        m.listener.calls.clear();

        // Both directions run before the comparison. A left and a right shift that did happen
        // would cancel out in the steps, but each would have reported, so the empty call list
        // catches that case.
        t.shiftPattern(true);
        t.shiftPattern(false);

        EXPECT_EQ(t.getSteps(), steps);
        EXPECT_EQ(t.getBeatGroups(), groups);
        EXPECT_EQ(m.listener.calls, Calls{});
    }
}

TEST_F(Transforms, ShiftingRoundTheRangeGivesThePatternBack)
{
    // Groups of every straight state, a locked step and a range that cuts a beat.
    auto& t = track();
    markSteps(t);
    // Activity at every third step does not line up with the beats, so a step whose pitch returned
    // without its other content would show.
    for (uint8_t k = 0; k < NumSteps; k += 3)
        t.setStepActive(k, true);
    auto table = t.getBeatGroups();
    table[1] = 1;
    table[2] = 2;
    table[4] = 3;
    t.setBeatGroups(table, true);
    t.setStepLock(26, true);
    t.setRange({2, 29}, false);
    const auto steps = t.getSteps();
    const auto groups = t.getBeatGroups();

    // Beats 0..7 are in the range; beat 6 holds the locked step, so seven beats rotate.
    for (int n = 0; n < 7; ++n)
        t.shiftPattern(true);
    EXPECT_EQ(t.getSteps(), steps);
    EXPECT_EQ(t.getBeatGroups(), groups);

    // Opposite shifts must undo each other with the lock and the cut beats in place.
    t.shiftPattern(false);
    t.shiftPattern(true);
    EXPECT_EQ(t.getSteps(), steps);
}

TEST_F(Transforms, TransposeStopsAtTheMidiLimits)
{
    auto& t = track();
    t.setStepPitch(0, 127);
    t.setStepPitch(1, 0);
    t.setStepPitch(2, 70);
    t.setStepLock(2, true);
    takeCalls();

    // Out of 32 steps, step 0 is already at 127 and step 2 is locked, which leaves 30 reports, the
    // first for step 1 and the last for step 31. Step 3 shows the default pitch of 60 going to 61.
    t.transposePattern(true);
    EXPECT_EQ(t.getStep(0).pitch, 127);
    EXPECT_EQ(t.getStep(1).pitch, 1);
    EXPECT_EQ(t.getStep(2).pitch, 70);
    EXPECT_EQ(t.getStep(3).pitch, 61);
    // Every accepted step reports, inactive ones too; 127 and the locked step do not.
    const auto calls = takeCalls();
    EXPECT_EQ(calls.size(), 30u);
    EXPECT_EQ(calls.front(), "stepChanged 2 1");
    EXPECT_EQ(calls.back(), "stepChanged 2 31");

    // Step 0 stayed at 127 on the way up, so two steps down give 125; the limit loses the offset
    // to its neighbours. Step 1 goes from 1 to 0 and stays there. Pitches are unsigned bytes, so a
    // step below 0 would wrap to 255, which the loop over all steps would catch.
    t.transposePattern(false);
    t.transposePattern(false);
    EXPECT_EQ(t.getStep(0).pitch, 125);
    EXPECT_EQ(t.getStep(1).pitch, 0);
    t.transposePattern(false);
    EXPECT_EQ(t.getStep(1).pitch, 0);
    for (const auto& s : t.getSteps())
        EXPECT_LE(s.pitch, 127);

    // A locked track or Steps lane refuses.
    takeCalls();
    const auto steps = t.getSteps();
    t.setLockTrack(true);
    takeCalls();
    t.transposePattern(true);
    t.setLockTrack(false);
    t.getDice().setLockSteps(true);
    takeCalls();
    t.transposePattern(true);
    EXPECT_EQ(t.getSteps(), steps);
    EXPECT_EQ(takeCalls(), Calls{});
}

TEST_F(Transforms, FitToScaleTable)
{
    struct Case
    {
        const char* scale;
        uint8_t root;
        std::vector<std::pair<int, int>> pitches; // before, after
    };
    // The nearest scale pitch wins and a tie goes up: in Major on root 0, 61 lies between 60 and
    // 62 and becomes 62. Only pitches up to 127 count: in Major triad on root 9, 127 is nearer to
    // 129 than to 124, yet becomes 124.
    const std::vector<Case> cases{
        {"Major", 0, {{61, 62}, {66, 67}, {64, 64}, {127, 127}, {0, 0}, {1, 2}}},
        {"Major", 2, {{61, 61}, {60, 61}, {63, 64}}},
        {"Pentatonic Minor", 0, {{61, 60}, {62, 63}, {64, 65}, {68, 67}, {69, 70}, {126, 127}}},
        {"Major triad", 9, {{60, 61}, {62, 61}, {127, 124}, {0, 1}, {69, 69}, {66, 64}}},
        {"Chromatic", 5, {{13, 13}, {127, 127}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.scale) + " root " + juce::String(c.root));
        TestModel m;
        auto& t = *m.manager.getTrack(2);
        t.getDice().setPitchScaleId(scaleNamed(c.scale).id);
        t.getDice().setScaleRoot(c.root);
        for (size_t k = 0; k < c.pitches.size(); ++k)
            t.setStepPitch((uint8_t)k, (uint8_t)c.pitches[k].first);
        m.listener.calls.clear();

        t.fitPitchToScale();

        for (size_t k = 0; k < c.pitches.size(); ++k)
            EXPECT_EQ(t.getStep((int)k).pitch, c.pitches[k].second) << "from " << c.pitches[k].first;
        // One report for the whole pattern, even for Chromatic, where no pitch changes.
        EXPECT_EQ(m.listener.calls, Calls{"patternChanged true"});
    }
}

TEST_F(Transforms, FitToScaleKeepsLockedStepsAndStaysInRange)
{
    auto& t = track();
    t.getDice().setPitchScaleId(scaleNamed("Major").id);
    t.setStepPitch(0, 61);
    t.setStepLock(0, true);
    // A pitch that only a damaged pattern holds.
    t.steps[1].pitch = 200;
    // Locks and a locked track are not its business.
    t.getDice().setLockSteps(true);
    t.setLockTrack(true);

    t.fitPitchToScale();
    EXPECT_EQ(t.getStep(0).pitch, 61);
    EXPECT_EQ(t.getStep(1).pitch, 127);
    EXPECT_EQ(t.getStep(2).pitch, 60);

    // An empty scale changes nothing and still reports.
    t.getDice().pitchScale.degrees.clear();
    t.steps[3].pitch = 61;
    takeCalls();
    t.fitPitchToScale();
    EXPECT_EQ(t.getStep(3).pitch, 61);
    EXPECT_EQ(takeCalls(), Calls{"patternChanged true"});
}

TEST_F(Transforms, LoadPatternCopiesAndRepairs)
{
    auto& t = track();
    Steps pattern = KXTrackBase::defaultSteps();
    pattern[0] = {true, 3, 72, 15, 90, -20, true, 0, 0};
    pattern[4] = {true, 0, 50, 0, 100, 0, false, 4, 7};
    pattern[5] = {false, 0, 51, 0, 100, 0, false, 4, 7};
    pattern[6] = {false, 0, 60, 0, 100, 0, false, 4, 7};
    pattern[7] = {false, 0, 60, 0, 100, 0, false, 4, 7};
    // A join whose steps disagree on its ends is taken apart.
    pattern[12] = {true, 0, 60, 0, 100, 0, false, 12, 14};
    // Damaged fields, and joins that do not hold their own step (a default-built step's 0..0).
    pattern[9] = {true, 9, 200, 200, 255, 100, false, 0, 0};
    pattern[10] = {true, 0, 60, 0, 100, -100, false, 10, 40};
    pattern[11] = Step{};
    // The track lock does not hold a load back: all the checks below expect the new pattern.
    t.setLockTrack(true);
    takeCalls();

    t.loadPattern(pattern, false);

    // Step 0 comes through whole, its lock included. Steps 4 to 7 agree on the join 4-7 and keep
    // it, although they differ in pitch and only the first is active.
    EXPECT_EQ(t.getStep(0), pattern[0]);
    EXPECT_EQ(t.getStep(4), pattern[4]);
    EXPECT_EQ(t.getStep(5), pattern[5]);
    // Each field is brought to its nearest limit by itself, so the step survives with 9 cut to 5,
    // 200 to 127 or 120, 255 to 127 and 100 to 50. Its join 0-0 does not contain step 9 and
    // becomes 9-9.
    EXPECT_EQ(t.getStep(9), (Step{true, 5, 127, 120, 127, 50, false, 9, 9}));
    EXPECT_EQ(t.getStep(10), (Step{true, 0, 60, 0, 100, -50, false, 10, 10}));
    EXPECT_EQ(t.getStep(11), Step::defaultAt(11));
    EXPECT_EQ(t.getStep(7), pattern[7]);
    EXPECT_EQ(t.getStep(12), (Step{true, 0, 60, 0, 100, 0, false, 12, 12}));
    EXPECT_EQ(takeCalls(), (Calls{"patternChanged true"}));

    // The fixed note replaces every pitch only while MIDI output notes are locked.
    t.getDice().setFixedValueStepper(KXSequencerMode::Pitch, 36, false, false, false);
    // Both the argument and the manager's flag are needed for the fixed note: these loads try each
    // alone and keep 72, then both together and get 36.
    t.loadPattern(pattern, true);
    EXPECT_EQ(t.getStep(0).pitch, 72);
    manager.lockMidiOutputNotes = true;
    t.loadPattern(pattern, false);
    EXPECT_EQ(t.getStep(0).pitch, 72);
    t.loadPattern(pattern, true);
    for (const auto& s : t.getSteps())
        EXPECT_EQ(s.pitch, 36);
}

TEST_F(Transforms, TemporaryRandomisationRestoresExactly)
{
    auto& t = track();
    markSteps(t);
    t.setStepActive(1, true);
    t.setStepLock(6, true);
    t.applyBeatGroup(2, true);
    const auto steps = t.getSteps();
    const auto groups = t.getBeatGroups();
    takeCalls();

    // Switching on keeps the steps and beat groups for later and leaves the pattern as it is, so
    // only the flag is reported. Asking for the state already set does nothing; a second snapshot
    // would replace the one to go back to.
    t.setTemporarilyRandom(true, true);
    EXPECT_TRUE(t.isTemporarilyRandom());
    EXPECT_EQ(takeCalls(), (Calls{"temporarilyRandomChanged 3 true"}));
    t.setTemporarilyRandom(true, true);
    EXPECT_EQ(takeCalls(), Calls{});

    // What a generation might do: a reset, new joins, new values, new locks.
    t.reset();
    t.applyBeatGroup(5, true);
    t.setStepActive(9, true);
    t.setStepVolume(1, 3);
    t.setStepLock(12, true);
    takeCalls();

    // The restore covers locks as well: step 12 is unlocked again and step 6 locked. The pattern
    // is reported before the flag, so a listener hearing the flag go off can already read the old
    // steps.
    t.setTemporarilyRandom(false, true);
    EXPECT_FALSE(t.isTemporarilyRandom());
    EXPECT_EQ(t.getSteps(), steps);
    EXPECT_EQ(t.getBeatGroups(), groups);
    EXPECT_EQ(takeCalls(), (Calls{"patternChanged true", "temporarilyRandomChanged 3 false"}));

    t.setTemporarilyRandom(false, true);
    EXPECT_EQ(takeCalls(), Calls{});

    // Without notify only the restore reports.
    t.setTemporarilyRandom(true, false);
    t.setStepActive(20, true);
    t.setTemporarilyRandom(false, false);
    EXPECT_EQ(t.getSteps(), steps);
    EXPECT_EQ(takeCalls(), (Calls{"stepChanged 2 20", "patternChanged true"}));
}

TEST_F(Transforms, TemporaryRandomisationRefusedWhileLocked)
{
    auto& t = track();
    t.setLockTrack(true);
    takeCalls();
    // The lock refuses the start without a report. Below, a lock on the Steps lane set during the
    // randomisation refuses the end too, so the flag stays on and the steps are not put back.
    t.setTemporarilyRandom(true, true);
    EXPECT_FALSE(t.isTemporarilyRandom());

    t.setLockTrack(false);
    t.setTemporarilyRandom(true, true);
    t.getDice().setLockSteps(true);
    takeCalls();
    t.setTemporarilyRandom(false, true);
    EXPECT_TRUE(t.isTemporarilyRandom());
    EXPECT_EQ(takeCalls(), Calls{});
}

TEST_F(Transforms, TemporaryRandomisationFromAnotherThreadIsQueued)
{
    auto& t = track();
    takeCalls();
    onOtherThread([&t] { t.setTemporarilyRandom(true, true); });
    // The other thread's call must not reach listeners directly; the report waits until
    // deliverQueued runs the queue here.
    EXPECT_EQ(takeCalls(), Calls{});
    deliverQueued();
    EXPECT_EQ(takeCalls(), (Calls{"temporarilyRandomChanged 3 true"}));

    t.setStepActive(0, true);
    onOtherThread([&t] { t.setTemporarilyRandom(false, true); });
    deliverQueued();
    EXPECT_FALSE(t.getStep(0).active);
    EXPECT_EQ(takeCalls(),
              (Calls{"stepChanged 2 0", "patternChanged true", "temporarilyRandomChanged 3 false"}));
}
