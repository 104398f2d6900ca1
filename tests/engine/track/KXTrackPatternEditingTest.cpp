/*
 * Checks edits that reshape a whole pattern: switching between straight and triplet note lengths,
 * stepping beat groups through their joins, copying columns or tracks, and resetting or erasing.
 * Beat groups are stored as one table with separate entries for each mode, and joins are rebuilt
 * from the active mode's entries when the mode changes. The tests compare steps, ranges and joins
 * as well as the order of notifications and what goes to the host. Records are emptied before the
 * edit under test, because the setup calls notify too.
 */
#include "TrackTestSupport.h"
#include <algorithm>

using namespace track_testing;
using Step = KXTrackBase::Step;

namespace
{
// joinStart..joinEnd of every step of a group, e.g. "4-7 4-7 4-7 4-7".
std::string joinsOf(const KXTrack& t, int first, int count)
{
    std::string out;
    for (int k = first; k < first + count; ++k)
    {
        if (!out.empty())
            out += " ";
        out += std::to_string(t.getStep(k).joinStart) + "-" + std::to_string(t.getStep(k).joinEnd);
    }
    return out;
}
} // namespace

class KXTrackPatternEditing : public TrackFixture
{
};

TEST_F(KXTrackPatternEditing, SwitchingToTripletConvertsTheRangeAndRebuildsJoins)
{
    auto& t = track();
    // This join and the lock below exist to be lost: the switch rebuilds joins from the triplet
    // groups, which are separate by default, and clears the step lock.
    t.setJoined(4, 7);
    t.setStepLock(10, true);
    takeCalls();
    takePushed();

    t.setQuantization(NoteLength1_16T, true, false);

    EXPECT_TRUE(t.isTripletMode());
    EXPECT_EQ(t.getQuantization(), NoteLength1_16T);
    EXPECT_EQ(t.getRange(), (KXTrackRange{0, 23}));
    EXPECT_EQ(joinsOf(t, 4, 4), "4-4 5-5 6-6 7-7");
    EXPECT_FALSE(t.getStep(10).lock);
    // The range and the pattern are reported before the mode, and the quantization comes last with
    // a patternChanged of its own.
    EXPECT_EQ(takeCalls(), (Calls{"rangeChanged 2 0..23", "patternChanged true", "tripletModeChanged 2 true",
                                  "quantizationChanged 2 8", "patternChanged true"}));
    // The host receives the note length divided by 11: 8 / 11 = 0.727273.
    EXPECT_EQ(takePushed(), (Calls{"param 19 0.727273"}));
}

TEST_F(KXTrackPatternEditing, TripletRangeConversionRoundsHalvesAway)
{
    auto& t = track();
    // Going to triplets multiplies by 3/4: 2 gives 1.5 and becomes 2, 30 gives 22.5 and becomes
    // 23. Rounding halves down or to even would give a different end.
    t.setRange({2, 30}, false);
    t.setQuantization(NoteLength1_8T, false, true);
    EXPECT_EQ(t.getRange(), (KXTrackRange{2, 23}));

    // Going back multiplies by 4/3: 6 becomes exactly 8, and 17 gives 22.67, which becomes 23.
    t.setRange({6, 17}, false);
    t.setQuantization(NoteLength1_8, false, true);
    EXPECT_FALSE(t.isTripletMode());
    EXPECT_EQ(t.getRange(), (KXTrackRange{8, 23}));
}

TEST_F(KXTrackPatternEditing, StraightToStraightOnlyNotifiesTheQuantization)
{
    auto& t = track();
    // Both lengths are straight, so there is no range conversion, no rebuilding of joins and no
    // triplet call.
    t.setQuantization(NoteLength1_32, true, false);
    EXPECT_EQ(t.getRange(), (KXTrackRange{0, 31}));
    EXPECT_EQ(takeCalls(), (Calls{"quantizationChanged 2 9"}));

    // Without notify the host is still told, and a triplet switch is still reported.
    takePushed();
    // The notify flag covers just the quantization call and the patternChanged that follows it.
    // The range, pattern and mode calls of the switch are still sent, and the host gets 4 / 11 =
    // 0.363636.
    t.setQuantization(NoteLength1_4T, false, false);
    EXPECT_EQ(takeCalls(),
              (Calls{"rangeChanged 2 0..23", "patternChanged true", "tripletModeChanged 2 true"}));
    EXPECT_EQ(takePushed(), (Calls{"param 19 0.363636"}));

    // From the host nothing is pushed back; the same value or a locked track changes nothing.
    t.setQuantization(NoteLength1_2T, false, true);
    EXPECT_EQ(takePushed(), Calls{});
    t.setQuantization(NoteLength1_2T, true, false);
    // Locking the track notifies as well, so the record is emptied afterwards, before the edits
    // that must be refused.
    t.setLockTrack(true);
    takeCalls();
    t.setQuantization(NoteLength1_16, true, false);
    t.setQuantization((KXNoteLength)12, true, false);
    EXPECT_EQ(t.getQuantization(), NoteLength1_2T);
    EXPECT_EQ(takeCalls(), Calls{});
    EXPECT_EQ(takePushed(), Calls{});
}

TEST_F(KXTrackPatternEditing, QuantizationCallbackIsFollowedByPatternChangedForEachListener)
{
    auto& t = track();
    RecordingListener second;
    t.addListener(&second);
    std::vector<std::string> order;
    struct Probe : KXTrack::Listener
    {
        std::vector<std::string>* log;
        std::string name;
        void quantizationChanged(uint8_t, KXNoteLength) override { log->push_back(name + " quantization"); }
        void patternChanged(bool) override { log->push_back(name + " pattern"); }
    } a, b;
    a.log = b.log = &order;
    a.name = "a";
    b.name = "b";
    // Enters triplet mode before the probes are added. The next change then stays within triplets,
    // and the probes see just the quantization and its patternChanged, without the extra calls of
    // a mode switch.
    t.setQuantization(NoteLength1_16T, false, true);
    t.addListener(&a);
    t.addListener(&b);

    t.setQuantization(NoteLength1_32T, true, true);
    // Each listener gets its pair complete before the next listener is called; the calls are not
    // sent as one round of quantization followed by one of pattern.
    EXPECT_EQ(order, (Calls{"a quantization", "a pattern", "b quantization", "b pattern"}));

    t.removeListener(&a);
    t.removeListener(&b);
    t.removeListener(&second);
}

TEST_F(KXTrackPatternEditing, BeatGroupsAdvanceThroughTheirStates)
{
    auto& t = track();

    struct Advance
    {
        uint8_t state;
        const char* joins;
    };
    // Straight group 1 (steps 4..7) from its default state 4.
    for (const auto& a : {Advance{1, "4-7 4-7 4-7 4-7"}, Advance{2, "4-5 4-5 6-7 6-7"},
                          Advance{3, "4-7 4-7 4-7 4-7"}, Advance{4, "4-4 5-5 6-6 7-7"}})
    {
        // From state 4 the group moves through 1, 2, 3 and back to 4. States 1 and 3 both join all
        // of its steps, 2 makes pairs and 4 separates them, so the table has to check the state as
        // well as the joins.
        t.applyBeatGroup(1, true);
        EXPECT_EQ(t.getBeatGroups()[1], a.state);
        EXPECT_EQ(joinsOf(t, 4, 4), a.joins) << (int)a.state;
    }

    // Group 8 does not exist.
    takeCalls();
    const auto before = t.getSteps();
    // The straight pattern has 32 / 4 = 8 groups, numbered 0 to 7. Entry 8 of the table belongs to
    // triplet group 0, so an unchecked index would alter the other mode's grouping.
    t.applyBeatGroup(8, true);
    EXPECT_EQ(t.getSteps(), before);
    EXPECT_EQ(takeCalls(), Calls{});

    // Triplet group 2 (steps 6..8): 3 -> 1 -> 3.
    t.setQuantization(NoteLength1_16T, false, true);
    // Triplet groups have three steps each and their entries start at 8, so group 2 covers steps 6
    // to 8 and is kept in entry 10.
    t.applyBeatGroup(2, true);
    EXPECT_EQ(t.getBeatGroups()[10], 1);
    EXPECT_EQ(joinsOf(t, 6, 3), "6-8 6-8 6-8");
    t.applyBeatGroup(2, true);
    EXPECT_EQ(t.getBeatGroups()[10], 3);
    EXPECT_EQ(joinsOf(t, 6, 3), "6-6 7-7 8-8");

    // A triplet state outside 1 and 3 only advances.
    auto table = KXTrack::defaultBeatGroups();
    // Gives triplet group 0 a state outside its usual two. It moves on to 4 and the steps stay
    // separate.
    table[8] = 0;
    t.setBeatGroups(table, false);
    t.applyBeatGroup(0, true);
    EXPECT_EQ(t.getBeatGroups()[8], 4);
    EXPECT_EQ(joinsOf(t, 0, 3), "0-0 1-1 2-2");
}

TEST_F(KXTrackPatternEditing, EachModeFindsItsOwnGroupingAgain)
{
    auto& t = track();
    auto table = KXTrack::defaultBeatGroups();
    table[0] = 2; // straight group 0: two pairs
    table[9] = 1; // triplet group 1: one note
    // Passing true rebuilds the joins at once: straight group 0 turns into two pairs. The triplet
    // entry shows no effect until the mode changes.
    t.setBeatGroups(table, true);
    EXPECT_EQ(joinsOf(t, 0, 4), "0-1 0-1 2-3 2-3");

    t.setQuantization(NoteLength1_8T, false, true);
    EXPECT_EQ(joinsOf(t, 0, 6), "0-0 1-1 2-2 3-5 3-5 3-5");

    // Switching back has to bring the pairs of group 0 back from the table, so the triplet joins
    // must not have overwritten the straight entries.
    t.setQuantization(NoteLength1_16, false, true);
    EXPECT_EQ(joinsOf(t, 0, 6), "0-1 0-1 2-3 2-3 4-4 5-5");
}

TEST_F(KXTrackPatternEditing, ColumnCopyMovesJoinsWithTheSteps)
{
    auto& t = track();
    t.applyBeatGroup(1, true); // state 1: steps 4..7 joined
    t.setStepActive(4, true);
    takeCalls();

    // Source and target are the same track. Column 1 (steps 4 to 7) goes to column 3 (steps 12 to
    // 15), and the join bounds move by the same 8 steps: 4-7 becomes 12-15. Copied unchanged, they
    // would point back at the source column.
    t.copyFromOther(&t, 1, 3, 1, false);

    EXPECT_EQ(t.getBeatGroups()[3], 1);
    EXPECT_EQ(joinsOf(t, 12, 4), "12-15 12-15 12-15 12-15");
    EXPECT_TRUE(t.getStep(12).active);
    EXPECT_EQ(takeCalls().back(), "patternChanged true");

    // A copy reaching past the pattern stops at its end.
    t.copyFromOther(&t, 0, 7, 4, false);
    EXPECT_EQ(t.getStep(28).joinStart, 28);
}

TEST_F(KXTrackPatternEditing, WholeTrackCopy)
{
    auto& source = track(5);
    auto& t = track();
    // Each setting on the source is moved away from its default, so that a value left out of the
    // copy shows up as a difference.
    source.setStepActive(3, true);
    source.setStepVolume(3, 20);
    source.setQuantization(NoteLength1_8, false, true);
    source.setRange({4, 19}, false);
    source.setVolume(0.25f, false, true);
    source.setPan(-10, false, true);
    source.setShuffle(50);
    source.setDelay(100);
    auto groups = KXTrack::defaultBeatGroups();
    groups[5] = 2;
    source.setBeatGroups(groups, false);
    takeCalls();
    takePushed();

    t.copyFromOther(&source, 0, 0, 8, true);

    EXPECT_EQ(t.getSteps(), source.getSteps());
    EXPECT_EQ(t.getBeatGroups(), source.getBeatGroups());
    EXPECT_EQ(t.getQuantization(), NoteLength1_8);
    EXPECT_EQ(t.getRange(), (KXTrackRange{4, 19}));
    EXPECT_EQ(t.getVolume(), 0.25f);
    EXPECT_EQ(t.getPan(), -10);
    // Swing is 0.5 + shuffle / 400, so shuffle 50 gives 0.625.
    EXPECT_EQ(t.getSwing(), 0.625);
    EXPECT_EQ(t.getDelay(), 100);
    // The copied delay is also converted to samples: 0.1 s × 44100 = 4410.
    EXPECT_EQ(t.getDelayInSamples(), 4410);
    // The quantization is reported twice in a whole-track copy, and the exact list pins this down.
    EXPECT_EQ(takeCalls(), (Calls{"patternChanged true", "quantizationChanged 2 5", "quantizationChanged 2 5",
                                  "rangeChanged 2 4..19", "volumeChanged 2 0.25", "panChanged 2 -10",
                                  "shuffleChanged 2 50", "delayChanged 2 100"}));
    // Only the quantization goes to the host.
    EXPECT_EQ(takePushed(), (Calls{"param 19 0.454545"}));

    // Onto a locked track: everything but the quantization.
    auto& locked = track(6);
    // The lock is set before the copy. Steps, range and delay still come across, and the
    // quantization alone keeps its default.
    locked.setLockTrack(true);
    locked.copyFromOther(&source, 0, 0, 8, true);
    EXPECT_EQ(locked.getSteps(), source.getSteps());
    EXPECT_EQ(locked.getQuantization(), NoteLength1_16);
    EXPECT_EQ(locked.getRange(), (KXTrackRange{4, 19}));
    EXPECT_EQ(locked.getDelay(), 100);
}

TEST_F(KXTrackPatternEditing, ResetAndErase)
{
    auto& t = track();
    t.setStepActive(1, true);
    t.setStepActive(2, true);
    t.setStepPitch(2, 70);
    // The lock comes after the edits to step 2, because a locked step refuses them.
    t.setStepLock(2, true);
    t.applyBeatGroup(3, true);
    t.setRange({3, 9}, false);
    t.setShuffle(20);
    takeCalls();

    // Erase spares locked steps, whereas the reset further down also clears step 2 and its lock.
    t.erase();
    EXPECT_FALSE(t.getStep(1).active);
    EXPECT_TRUE(t.getStep(2).active); // locked steps stay
    EXPECT_EQ(takeCalls(), (Calls{"patternChanged true"}));

    // With the track locked, neither reset nor erase does anything, and they send no call either.
    t.setLockTrack(true);
    takeCalls();
    t.reset();
    t.erase();
    EXPECT_TRUE(t.getStep(2).active);
    EXPECT_EQ(takeCalls(), Calls{});
    t.setLockTrack(false);
    takeCalls();

    t.reset();
    EXPECT_EQ(t.getSteps(), KXTrackBase::defaultSteps());
    EXPECT_EQ(t.getBeatGroups(), KXTrack::defaultBeatGroups());
    EXPECT_EQ(t.getRange(), KXTrackRange()); // the range goes back to the whole pattern
    EXPECT_EQ(t.getShuffle(), 20.0);          // shuffle and delay stay
    const auto calls = takeCalls();
    // Stops the test here if nothing was recorded, since front() and back() need at least one
    // element.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "lockStepsModeChanged 2 false");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rangeChanged 2 0..31"), calls.end());
    EXPECT_EQ(calls.back(), "patternChanged true");

    // A locked MIDI output note survives a reset.
    manager.lockMidiOutputNotes = true;
    // Fixes the pitch at 64 so that it differs from the default of 60. After the reset, finding 64
    // in each step shows that the held note was kept.
    t.getDice().setFixedValueStepper(KXSequencerMode::Pitch, 64, false, false, true);
    t.reset();
    for (const auto& s : t.getSteps())
        EXPECT_EQ(s.pitch, 64);
}

TEST_F(KXTrackPatternEditing, DelayShuffleTuneAndLockStepsMode)
{
    auto& t = track();

    struct DelayCase
    {
        double sampleRate;
        int samples;
    };
    for (const auto& c : {DelayCase{44100.0, 4410}, DelayCase{48000.0, 4800}, DelayCase{22050.0, 2204}})
    {
        playhead.sampleRate = c.sampleRate;
        // Going through 0 makes the 100 below a real change, so the length in samples is worked
        // out again at the new rate; at 48000 Hz that is 0.1 × 48000 = 4800.
        t.setDelay(0);
        t.setDelay(100);
        EXPECT_EQ(t.getDelayInSamples(), c.samples) << c.sampleRate;
    }
    playhead.sampleRate = 44100.0;
    takeCalls();

    t.setDelay(12.7); // truncated, and notified again for a fractional value
    t.setDelay(12.7);
    EXPECT_EQ(t.getDelay(), 12);
    EXPECT_EQ(takeCalls(), (Calls{"delayChanged 2 12", "delayChanged 2 12"}));

    t.setShuffle(50);
    EXPECT_EQ(t.getSwing(), 0.625);
    t.setShuffle(100);
    EXPECT_EQ(t.getSwing(), 0.75);
    // Repeating the stored shuffle is silent, so two calls are expected from three edits.
    t.setShuffle(100);
    EXPECT_EQ(takeCalls(), (Calls{"shuffleChanged 2 50", "shuffleChanged 2 100"}));

    t.setLockTrack(true);
    takeCalls();
    t.setDelay(50);
    t.setShuffle(10);
    EXPECT_EQ(takeCalls(), Calls{});
    t.setTune(-12); // tune ignores the track lock
    EXPECT_EQ(t.getTune(), -12);
    // Tune answers to the sample's own parameter lock and not to the track lock set above. The
    // refused value 5 sends no call, which leaves one tuneChanged.
    t.getSample().setLockParams(true);
    t.setTune(5); // but not the sample's parameter lock
    EXPECT_EQ(t.getTune(), -12);
    EXPECT_EQ(takeCalls(), (Calls{"tuneChanged 2 -12"}));

    t.setLockStepsModeActive(true);
    // Setting the mode again is silent. The second of the two expected calls comes from
    // resetLockSteps.
    t.setLockStepsModeActive(true);
    t.resetLockSteps(); // reports the mode flag, leaves it set
    EXPECT_TRUE(t.isLockStepsMode());
    EXPECT_EQ(takeCalls(), (Calls{"lockStepsModeChanged 2 true", "lockStepsModeChanged 2 true"}));
}
