// Editing commands of the controls manager: targets, range conversion between 24 and 32 steps,
// locked MIDI notes, erase, and host pushes of the mixer reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/track/KXPlayhead.h"
#include "engine/track/TrackTestSupport.h"
#include "state/KXManager.h"

using namespace track_testing;

namespace
{
// GoogleTest builds a new fixture for each test, so selection, locks, undo history and recorded
// pushes never carry over from one test to the next.
class Commands : public ::testing::Test
{
protected:
    // Must stay declared before the three references: members are initialised in declaration
    // order, and each reference is reached through this object.
    TestModel testModel;
    KXManager& model = testModel.manager;
    KXControlsManager& controls = model.getControlsManager();
    KXActionManager& actions = model.getActionManager();
};
} // namespace

TEST_F(Commands, RangeOfAllTracksConvertsBetweenStraightAndTriplet)
{
    // One range edit made on all tracks at once. `step` is given on the 32-step grid and is also
    // the result expected on straight tracks.
    struct Case
    {
        bool end;
        uint8_t step;
        uint8_t triplet; // expected on the triplet tracks
    };
    // Scaling by 24/32 gives 31 -> 23.25, 3 -> 2.25 and 2 -> 1.5. The expected 23, 2 and 2 are the
    // nearest steps, so cutting off the fraction would fail the last case, and two straight starts
    // share one triplet step.
    const std::vector<Case> cases{{true, 31, 23}, {false, 3, 2}, {false, 2, 2}};
    for (const auto& c : cases)
    {
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& track = *model.getTrack(t);
            track.setQuantization(t == 1 || t == 4 ? NoteLength1_16T : NoteLength1_16, true, false);
            // Reopens the whole pattern, so that a case does not start from the range the previous
            // one left.
            track.setRange({0, (uint8_t)track.getLastPlayableStep()}, true);
            // The start cases keep their end at 12, well above the starts they set on either grid.
            if (!c.end)
                track.setRangeEnd(12, true);
        }
        if (c.end)
            controls.setRangeEnd(c.step);
        else
            controls.setRangeStart(c.step);

        for (int t = 0; t < NumTracks; ++t)
        {
            const auto range = model.getTrack(t)->getRange();
            const auto expected = t == 1 || t == 4 ? c.triplet : c.step;
            EXPECT_EQ(c.end ? range.end : range.start, expected) << "track " << t << " step " << (int)c.step;
        }
    }
}

TEST_F(Commands, TargetsFollowTheSelectedTrack)
{
    // The selection counts from 1 while getTrack counts from 0, so selecting 3 moves only track
    // index 2, from 60 to 61.
    model.setSelectedTrack(3);
    controls.transposePattern(true);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(model.getTrack(t)->getStep(0).pitch, t == 2 ? 61 : 60);

    model.setSelectedTrack(9); // no such track: nothing
    controls.transposePattern(true);
    controls.setRangeEnd(10);
    // A second transposition would give 62 here. The next check rules out a fallback to all
    // tracks, which would have moved track 0's end from 31 to 10.
    EXPECT_EQ(model.getTrack(2)->getStep(0).pitch, 61);
    EXPECT_EQ(model.getTrack(0)->getRange().end, 31);
}

TEST_F(Commands, LockedMidiNotesBarThePitchLaneButStillMakeAStep)
{
    // 70 differs from the 60 that a lane reset writes, so a reset slipping past the lock would
    // show.
    for (int t = 0; t < NumTracks; ++t)
        model.getTrack(t)->setStepPitch(5, 70);
    model.setLockMidiOutputNotes(true);
    model.setSequencerMode(KXSequencerMode::Pitch);

    controls.resetSequencerLane();
    controls.randomizeLane(KXSequencerMode::Pitch, true);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(model.getTrack(t)->getStep(5).pitch, 70);
    // The reset and the randomisation each count as one action although neither changed a pitch.
    EXPECT_EQ(actions.getHead(), 2);

    // The same reset now takes effect, which shows that the lock, and nothing else, held the notes
    // at 70.
    model.setLockMidiOutputNotes(false);
    controls.resetSequencerLane();
    EXPECT_EQ(model.getTrack(0)->getStep(5).pitch, 60);
}

TEST_F(Commands, LaneRandomisationTellsTheTargetsListenersWhichLane)
{
    // Logs the callbacks in the order they arrive, so comparing whole logs also catches a wrong
    // order, a repeat or an extra event.
    struct Events : KXTrack::Listener
    {
        void patternChanged(bool layout) override { log.push_back(layout ? "pattern+layout" : "pattern"); }
        void stepsRandomized(uint8_t t) override { log.push_back("steps" + std::to_string(t)); }
        void densityRandomized(uint8_t t) override { log.push_back("density" + std::to_string(t)); }
        void pitchRandomized(uint8_t t) override { log.push_back("pitch" + std::to_string(t)); }
        void volumeRandomized(uint8_t t) override { log.push_back("volume" + std::to_string(t)); }
        void panRandomized(uint8_t t) override { log.push_back("pan" + std::to_string(t)); }
        std::vector<std::string> log;
    } target, other;
    using Log = std::vector<std::string>;

    // Selection 2 is track index 1, hence the 1 at the end of the expected lane events. The
    // listener on track 4 must hear nothing.
    model.setSelectedTrack(2);
    model.getTrack(1)->addListener(&target);
    model.getTrack(4)->addListener(&other);

    // Only the Steps lane is expected to report a layout change with its pattern change.
    const std::pair<KXSequencerMode, Log> cases[] = {
        {KXSequencerMode::Steps, {"pattern+layout", "steps1"}},
        {KXSequencerMode::Density, {"pattern", "density1"}},
        {KXSequencerMode::Pitch, {"pattern", "pitch1"}},
        {KXSequencerMode::Volume, {"pattern", "volume1"}},
        {KXSequencerMode::Pan, {"pattern", "pan1"}},
    };
    for (const auto& [lane, expected] : cases)
    {
        SCOPED_TRACE((int)lane);
        target.log.clear();
        controls.randomizeLane(lane, true);
        EXPECT_EQ(target.log, expected);

        // Without notify the pattern still changes, but no lane is named.
        target.log.clear();
        controls.randomizeLane(lane, false);
        EXPECT_EQ(target.log, Log{expected.front()});
    }
    EXPECT_TRUE(other.log.empty());

    // Both listeners are locals that die before the fixture's model, so they are detached while
    // they still exist.
    model.getTrack(1)->removeListener(&target);
    model.getTrack(4)->removeListener(&other);
}

TEST_F(Commands, EraseUnlocksTheTrackAndItsSteps)
{
    auto& track = *model.getTrack(6);
    // Step 2 is merely active, while step 9 is also locked and the track itself is locked, so the
    // erase has to get through both kinds of lock.
    track.setStepActive(2, true);
    track.setStepActive(9, true);
    track.setStepLock(9, true);
    track.setLockTrack(true);
    controls.eraseTrack(6);
    EXPECT_FALSE(track.isLockTrack());
    for (const auto& s : track.getSteps())
    {
        EXPECT_FALSE(s.active);
        EXPECT_FALSE(s.lock);
    }
    // A single undo brings back the track lock and the step together.
    actions.undo();
    EXPECT_TRUE(track.isLockTrack());
    EXPECT_TRUE(track.getStep(9).active);
}

TEST_F(Commands, MixerResetTellsTheHost)
{
    // Every value set here differs from its reset value, so the checks below cannot pass on
    // untouched settings.
    for (int t = 0; t < NumTracks; ++t)
    {
        model.getTrack(t)->setVolume(0.3f, true, true);
        model.getTrack(t)->setPan(12, true, true);
    }
    model.setMasterVolume(0.2f, true);
    // Drops whatever the setup pushed; otherwise those entries could satisfy the checks meant for
    // the reset.
    testModel.pushed.clear();

    controls.resetMixer();
    const auto& pushed = testModel.pushed;
    const auto has = [&](int id)
    {
        // rfind from position 0 tests for a prefix. The space after the id keeps 1 from matching
        // an entry for 12. The pushed value itself is not compared.
        return std::any_of(pushed.begin(), pushed.end(),
                           [id](const std::string& s)
                           { return s.rfind("param " + std::to_string(id) + " ", 0) == 0; });
    };
    for (int t = 0; t < NumTracks; ++t)
    {
        EXPECT_TRUE(has(TrackVolumeParameter + t)) << t;
        EXPECT_TRUE(has(TrackPanParameter + t)) << t;
        EXPECT_FLOAT_EQ(model.getTrack(t)->getVolume(), 0.9f);
        EXPECT_EQ(model.getTrack(t)->getPan(), 0);
    }
    EXPECT_TRUE(has(MasterVolumeParameter));
    EXPECT_FLOAT_EQ(model.masterVolume.load(), 0.9f);
}
