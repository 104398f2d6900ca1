/*
 * Checks the setters of a track's dice: what they store, which of them write into the track's
 * steps, and what listeners are told, in which order. The fixture works on track 3 and registers a
 * DiceLog that turns each callback into a line of text, and take() returns the lines gathered
 * since the last call and empties the log. Tests therefore compare whole sequences, so an extra,
 * missing or reordered notification fails as surely as a wrong value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/dice/KXDice.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "tests/engine/FakeEngineHost.h"

namespace
{
// Each line is the callback's name, the track and then its arguments. Lanes appear as numbers:
// Steps 0, Density 1, Pitch 2, Volume 3, Pan 4. Flags print as 0 or 1, so "lock 3 2 1" means that
// the pitch lane of track 3 was locked.
struct DiceLog : KXDice::Listener
{
    std::vector<std::string> calls;

    void pitchScaleChanged(uint8_t t, kx::KXScale scale) override
    {
        calls.push_back("scale " + std::to_string(t) + " " + std::to_string(scale.id));
    }
    void scaleRootChanged(uint8_t t, uint8_t root) override
    {
        calls.push_back("root " + std::to_string(t) + " " + std::to_string(root));
    }
    void lockUnitChanged(uint8_t t, KXSequencerMode lane, bool locked) override
    {
        calls.push_back("lock " + std::to_string(t) + " " + std::to_string((int)lane) + " " +
                        std::to_string(locked));
    }
    // The last digit of an "active" or "value" line is fromNoteList.
    void fixedValueActiveChanged(uint8_t t, KXSequencerMode lane, bool active, bool fromNoteList) override
    {
        calls.push_back("active " + std::to_string(t) + " " + std::to_string((int)lane) + " " +
                        std::to_string(active) + " " + std::to_string(fromNoteList));
    }
    void fixedValueStepperChanged(uint8_t t, KXSequencerMode lane, int32_t value, bool fromNoteList) override
    {
        calls.push_back("value " + std::to_string(t) + " " + std::to_string((int)lane) + " " +
                        std::to_string(value) + " " + std::to_string(fromNoteList));
    }
    void fixedPitchRangeActiveChanged(uint8_t t, bool active) override
    {
        calls.push_back("rangeActive " + std::to_string(t) + " " + std::to_string(active));
    }
    void fixedPitchRangeChanged(uint8_t t, juce::Range<int> r) override
    {
        calls.push_back("range " + std::to_string(t) + " " + std::to_string(r.getStart()) + ".." +
                        std::to_string(r.getEnd()));
    }
};

using Calls = std::vector<std::string>;
} // namespace

class KXDiceTest : public ::testing::Test
{
protected:
    // The constructor body runs once all members exist, and the destructor body before any is
    // destroyed, so the log is alive for as long as it is registered.
    KXDiceTest() { dice().addListener(&log); }
    ~KXDiceTest() override { dice().removeListener(&log); }

    KXTrack& track() { return *manager.getTrack(3); }
    KXDice& dice() { return track().getDice(); }
    // Leaves an empty log behind. Set-up calls can be dropped by calling this and ignoring the
    // result.
    Calls take() { return std::exchange(log.calls, {}); }

    KXPlayhead playhead;
    engine_testing::FakeEngineHost manager{playhead};
    DiceLog log;
};

TEST_F(KXDiceTest, Defaults)
{
    const auto& d = dice();
    EXPECT_EQ(d.getTrackIndex(), 3);
    for (int lane = 0; lane < NumSequencerModes; ++lane)
    {
        EXPECT_FALSE(d.isLaneLocked((KXSequencerMode)lane));
        EXPECT_FALSE(d.isFixedValueActive((KXSequencerMode)lane));
    }
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Steps), 3);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Density), 2);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pitch), 60);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Volume), 100);
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pan), 0);
    EXPECT_EQ(d.getPitchScale().id, 1);
    EXPECT_EQ(d.getPitchScale().name, "Chromatic");
    EXPECT_EQ(d.getPitchScale().degrees.size(), 12u);
    EXPECT_EQ(d.getScaleRoot(), 0);
    EXPECT_FALSE(d.isFixedPitchRangeActive());
    EXPECT_EQ(d.getFixedPitchRange(), juce::Range<int>(52, 67));
    // Lane 5 is the first number past Pan. Both queries must answer false for it instead of
    // reading beyond the per-lane values.
    EXPECT_FALSE(d.isLaneLocked((KXSequencerMode)5));
    EXPECT_FALSE(d.isFixedValueActive((KXSequencerMode)5));
}

TEST_F(KXDiceTest, LaneLocks)
{
    auto& d = dice();
    // The second call changes nothing and is not reported, unlike a repeated setLockUnit() below.
    d.setLockPitch(true);
    d.setLockPitch(true);
    EXPECT_EQ(take(), (Calls{"lock 3 2 1"}));

    d.setLockUnit(KXSequencerMode::Volume, true); // unlocked lane: twice
    d.setLockUnit(KXSequencerMode::Volume, true); // locked lane: once
    EXPECT_TRUE(d.isLaneLocked(KXSequencerMode::Volume));
    // Two reports from the first call and one from the second give three equal lines.
    EXPECT_EQ(take(), (Calls{"lock 3 3 1", "lock 3 3 1", "lock 3 3 1"}));
}

// Under ThreadSanitizer: a MIDI-learned control sets a lane lock on the audio thread while the
// editor sets the same lane and reads it on the message thread. Every change is reported exactly
// once, so the reports always add up to the lock in force.
TEST_F(KXDiceTest, LaneLocksSetFromTwoThreadsReportEachChangeOnce)
{
    auto& d = dice();
    constexpr int rounds = 20000;
    // The main thread waits for this flag before its own loop, so that the two loops overlap
    // instead of running one after the other.
    std::atomic<bool> started{false};
    std::thread audio(
        [&]
        {
            started = true;
            for (int i = 0; i < rounds; ++i)
                d.setLockPitch(i % 2 == 0);
        });
    while (!started)
        std::this_thread::yield();
    int lockedReads = 0;
    for (int i = 0; i < rounds; ++i)
    {
        // The period of three against the other thread's two makes the threads ask sometimes for
        // the same state and sometimes for opposite ones. Both end at i = 19999, which is odd and
        // no multiple of three, so the last request of each is to unlock.
        d.setLockPitch(i % 3 == 0);
        lockedReads += d.isLaneLocked(KXSequencerMode::Pitch) ? 1 : 0;
    }
    audio.join();
    // Runs after the join, when no setter is active any more. Anything still queued for the
    // message thread gets 50 ms to arrive before the log is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    const auto calls = take();
    const auto on = std::count(calls.begin(), calls.end(), "lock 3 2 1");
    const auto off = std::count(calls.begin(), calls.end(), "lock 3 2 0");
    // No other line may appear, such as one for another lane or track.
    EXPECT_EQ(on + off, (long)calls.size());
    EXPECT_GT(on, 0);
    // The lock starts off and only real changes are reported, so locks and unlocks must alternate.
    // Their difference is then 1 if the lane ends locked and 0 if not; a lost or doubled report
    // breaks this.
    EXPECT_EQ(on - off, d.isLaneLocked(KXSequencerMode::Pitch) ? 1 : 0)
        << on << " locks, " << off << " unlocks";
    EXPECT_GT(lockedReads, 0);
}

TEST_F(KXDiceTest, FixedValuesAreWrittenIntoTheSteps)
{
    auto& d = dice();
    auto& t = track();
    t.setStepLock(4, true);

    // The Steps lane is a count for the generator: no step changes.
    d.setFixedValueActive(KXSequencerMode::Steps, true, false, false, false);
    const auto before = t.getSteps();
    d.setFixedValueStepper(KXSequencerMode::Steps, 5, true, false, false);
    EXPECT_EQ(t.getSteps(), before);

    // Stored while the flag is off, written when it comes on; locked steps excepted.
    d.setFixedValueStepper(KXSequencerMode::Volume, 90, true, false, false);
    // The stored 90 has not reached the steps, which still hold the default of 100, although the
    // call asked for writing.
    EXPECT_EQ(t.getStep(0).volume, 100);
    d.setFixedValueActive(KXSequencerMode::Volume, true, true, false, false);
    for (int k = 0; k < NumSteps; ++k)
        EXPECT_EQ(t.getStep(k).volume, k == 4 ? 100 : 90) << k;

    // The reverse order of the volume case: the flag is already on, so the new value goes into the
    // steps at once.
    d.setFixedValueActive(KXSequencerMode::Pan, true, false, false, false);
    d.setFixedValueStepper(KXSequencerMode::Pan, -30, true, false, false);
    EXPECT_EQ(t.getStep(7).pan, -30);
    d.setFixedValueActive(KXSequencerMode::Density, true, false, false, false);
    d.setFixedValueStepper(KXSequencerMode::Density, 4, true, false, false);
    EXPECT_EQ(t.getStep(7).density, 4);

    // Storing is reported even where no step was written, as for the Steps count and for volume 90
    // while its flag was off.
    EXPECT_EQ(take(), (Calls{"active 3 0 1 0", "value 3 0 5 0", "value 3 3 90 0", "active 3 3 1 0",
                             "active 3 4 1 0", "value 3 4 -30 0", "active 3 1 1 0", "value 3 1 4 0"}));

    // A lane above Pan stores nothing.
    d.setFixedValueStepper((KXSequencerMode)5, 1, true, false, false);
    d.setFixedValueActive((KXSequencerMode)5, true, true, false, false);
    EXPECT_EQ(take(), Calls{});
}

TEST_F(KXDiceTest, FixedValuesAreClampedToTheirLane)
{
    // One row per call. The lanes run from 0 to 32 for Steps, 0 to 5 for Density, 0 to 127 for
    // Pitch and Volume, and -50 to 50 for Pan.
    struct Case
    {
        KXSequencerMode lane;
        int32_t given;
        int32_t stored;
    };
    auto& d = dice();
    for (const auto& c : {Case{KXSequencerMode::Steps, 33, 32}, Case{KXSequencerMode::Steps, 1000000, 32},
                          Case{KXSequencerMode::Steps, -4, 0}, Case{KXSequencerMode::Density, 9, 5},
                          Case{KXSequencerMode::Pitch, 300, 127}, Case{KXSequencerMode::Pitch, -1, 0},
                          Case{KXSequencerMode::Volume, 128, 127}, Case{KXSequencerMode::Pan, 51, 50},
                          Case{KXSequencerMode::Pan, -200, -50}, Case{KXSequencerMode::Pan, 12, 12}})
    {
        d.setFixedValueStepper(c.lane, c.given, false, false, false);
        EXPECT_EQ(d.getFixedValue(c.lane), c.stored) << (int)c.lane << " " << c.given;
        // Listeners get the stored value, not the given one: 33 is reported as 32. back() needs a
        // report from each call, and there is one even when nothing changes, as when 1000000 gives
        // 32 right after 33 did.
        EXPECT_EQ(take().back(),
                  "value 3 " + std::to_string((int)c.lane) + " " + std::to_string(c.stored) + " 0");
    }

    // A clamped value still reaches every step.
    d.setFixedValueActive(KXSequencerMode::Volume, true, false, false, false);
    d.setFixedValueStepper(KXSequencerMode::Volume, 500, true, false, false);
    EXPECT_EQ(track().getStep(31).volume, 127);
}

TEST_F(KXDiceTest, LockedMidiOutputNotesKeepThePitches)
{
    auto& d = dice();
    auto& t = track();
    manager.lockMidiOutputNotes = true;
    // Stores 72 without touching the steps, so that the calls below only have to switch the lane
    // on.
    d.setFixedValueStepper(KXSequencerMode::Pitch, 72, false, false, false);

    // The flag comes on, but the host's lock keeps the notes at 60.
    d.setFixedValueActive(KXSequencerMode::Pitch, true, true, false, false);
    EXPECT_EQ(t.getStep(0).pitch, 60);

    // The same call with the fourth argument set writes the pitches in spite of the host's lock.
    d.setFixedValueActive(KXSequencerMode::Pitch, true, true, true, false);
    for (const auto& s : t.getSteps())
        EXPECT_EQ(s.pitch, 72);

    // For the stepper it is the last argument that gets the value past the lock.
    d.setFixedValueStepper(KXSequencerMode::Pitch, 40, true, false, true);
    EXPECT_EQ(t.getStep(9).pitch, 40);

    // A reset keeps the locked note and its flag.
    d.setLockPan(true);
    // Only the pitch lane is spared while the notes are locked; the pan lock set just before is
    // still cleared.
    d.resetToDefaults();
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pitch), 40);
    EXPECT_TRUE(d.isFixedValueActive(KXSequencerMode::Pitch));
    EXPECT_FALSE(d.isLaneLocked(KXSequencerMode::Pan));

    manager.lockMidiOutputNotes = false;
    d.resetToDefaults();
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Pitch), 60);
    EXPECT_FALSE(d.isFixedValueActive(KXSequencerMode::Pitch));
}

TEST_F(KXDiceTest, ResetToDefaultsLeavesScaleRootAndPitchRange)
{
    auto& d = dice();
    d.setPitchScaleId(5);
    d.setScaleRoot(7);
    d.setFixedPitchRangeActive(true);
    d.setFixedPitchRangeStepper({40, 50});
    d.setFixedValueStepper(KXSequencerMode::Density, 5, false, false, false);
    d.setFixedValueActive(KXSequencerMode::Density, true, false, false, false);
    d.setLockSteps(true);
    // Drops the reports of the set-up, so the list below holds only those of the reset.
    take();

    d.resetToDefaults();
    EXPECT_EQ(d.getPitchScale().id, 5);
    EXPECT_EQ(d.getScaleRoot(), 7);
    EXPECT_TRUE(d.isFixedPitchRangeActive());
    EXPECT_EQ(d.getFixedPitchRange(), juce::Range<int>(40, 50));
    EXPECT_EQ(d.getFixedValue(KXSequencerMode::Density), 2);
    EXPECT_FALSE(d.isFixedValueActive(KXSequencerMode::Density));
    EXPECT_FALSE(d.isLaneLocked(KXSequencerMode::Steps));
    // The order matters to this comparison: the five values, then the five flags, then the locks.
    // Values and flags are reported even if they were at their default already, but of the locks
    // only Steps, which was on, is reported.
    EXPECT_EQ(take(), (Calls{"value 3 1 2 0", "value 3 0 3 0", "value 3 3 100 0", "value 3 4 0 0",
                             "value 3 2 60 0", "active 3 2 0 0", "active 3 1 0 0", "active 3 4 0 0",
                             "active 3 0 0 0", "active 3 3 0 0", "lock 3 0 0"}));
}

TEST_F(KXDiceTest, ScaleRootAndPitchRange)
{
    auto& d = dice();
    d.setPitchScaleId(1); // the current one: nothing
    d.setPitchScaleId(9);
    EXPECT_EQ(d.getPitchScale().id, 9);
    EXPECT_EQ(d.getPitchScale().name, kx::ScaleTable[8].name);
    // The report carries the scale still in force, which is why "scale 3 9" appears twice in the
    // list below.
    d.setPitchScaleId(500); // unknown: kept, still notified
    EXPECT_EQ(d.getPitchScale().id, 9);

    // The root is compared first, so setting 4 again adds no second line.
    d.setScaleRoot(4);
    d.setScaleRoot(4);

    d.setFixedPitchRangeActive(false); // no comparison
    // This is the default range, and it is reported although nothing changes.
    d.setFixedPitchRangeStepper({52, 67});
    EXPECT_EQ(take(), (Calls{"scale 3 9", "scale 3 9", "root 3 4", "rangeActive 3 0", "range 3 52..67"}));
}
