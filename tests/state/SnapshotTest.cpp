// Snapshot slots: store, recall, move, clear and generate, and their section of the state document.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/track/KXPlayhead.h"
#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "support/documents/Documents.h"
#include "testing/AllocationCounter.h"
#include "testing/MessageLoop.h"

namespace
{
using namespace vek::literals;

// Checks snapshot slots through the action manager of a complete model, on the test's own thread
// except where a test starts another. A test sets up tracks, saves, recalls, moves, clears or
// generates a slot, then compares the slot's flags, its stored record and the running tracks. The
// recorder logs listener calls as text in the order they arrive, so the expectations cover which
// slots were reported and when the history moved. Taking the log empties it, so a check sees only
// the calls since the previous take. Two helpers write and read the snapshot section for the
// storage tests.
struct SnapshotRecorder : KXActionManager::Listener
{
    void snapshotChanged(uint8_t slot) override { calls.push_back("slot " + std::to_string(slot)); }
    void historyChanged() override { calls.push_back("history"); }
    std::vector<std::string> calls;
};

class Snapshots : public ::testing::Test
{
protected:
    Snapshots() { actions.addListener(&recorder); }
    // The recorder is declared after the model and is destroyed before it, so it has to be taken
    // off the listener list here, while both still exist.
    ~Snapshots() override { actions.removeListener(&recorder); }
    // The settings object is shared by the whole process, so the flag is set before each test and
    // not taken from whatever ran earlier.
    void SetUp() override { KXAppSettings::instance().autosaveRemix = false; }

    std::vector<std::string> take() { return std::exchange(recorder.calls, {}); }

    KXPlayhead playhead;
    // Built on the playhead, which must therefore be declared first; the action manager reference
    // below needs the model in turn.
    KXManager model{playhead};
    KXActionManager& actions = model.getActionManager();
    SnapshotRecorder recorder;
};

juce::MemoryBlock writeSnapshots(const std::function<void(vek::Writer&)>& write)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(vek::writeDocument(block,
                                   [&](vek::Writer& w)
                                   {
                                       // The section object is a local of this callback, so it
                                       // ends before writeDocument carries on with the rest of the
                                       // document.
                                       auto slots = w.object("snapshots"_key);
                                       write(slots);
                                   }));
    return block;
}

void readSnapshots(KXActionManager& actions, const juce::MemoryBlock& block)
{
    // The false makes the stream read the block in place without copying it, so the block must
    // outlive the reader.
    juce::MemoryInputStream in(block, false);
    const vek::Reader root(in);
    actions.deserializeSnapshots(root.object("snapshots"_key));
}
} // namespace

TEST_F(Snapshots, StoreAndRecall)
{
    auto& track = *model.getTrack(2);
    track.setStepActive(4, true);
    track.setRange({2, 17}, true);
    actions.saveSnapshot(5);
    // The order counts: the undo step is reported before the slot.
    EXPECT_EQ(take(), (std::vector<std::string>{"history", "slot 5"}));
    EXPECT_TRUE(actions.getSnapshot(5).initialized);
    EXPECT_TRUE(actions.getSnapshot(5).user);
    EXPECT_EQ(actions.getCurrentSnapshot(), 5);

    // Moves the track away from what was saved, so that the recall has something to bring back.
    track.setStepActive(4, false);
    track.setRange({0, 31}, true);
    actions.loadSnapshot(6); // empty: nothing happens
    EXPECT_TRUE(take().empty());
    actions.loadSnapshot(5); // leaves slot 5 (the step it opens) and makes it current again
    // A recall is expected to report history only, with no slot entry as the save above had.
    EXPECT_EQ(take(), (std::vector<std::string>{"history", "history"}));
    EXPECT_TRUE(track.getStep(4).active);
    EXPECT_EQ(track.getRange(), (KXTrackRange{2, 17}));
}

TEST_F(Snapshots, RecallFromAnotherThreadActsAtOnceAndItsUndoStepFollowsOnTheMessageThread)
{
    actions.saveSnapshot(1);
    model.getTrack(0)->setStepActive(0, true);
    // Starts at one, so the zero expected below can only come from the count the thread stores.
    size_t allocations = 1;
    std::thread other(
        [&]
        {
            // Opened on the recalling thread around the recall alone, so creating the thread is
            // not part of the count.
            testing_support::ScopedAllocationCount count;
            actions.loadSnapshot(1);
            allocations = count.count();
        });
    other.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(model.getTrack(0)->getStep(0).active) << "applied by the recalling thread";
    EXPECT_EQ(actions.getCurrentSnapshot(), 1);
    // No messages have been dispatched since the recall, so work posted to this thread cannot have
    // run yet.
    EXPECT_EQ(actions.getHead(), 0) << "the undo step is written on the message thread";

    // The step reaches the message thread through the listener relay's thread; on a loaded or
    // instrumented run that can take longer than a few milliseconds.
    testing_support::runMessagesUntil([&] { return actions.getHead() == 1; });
    EXPECT_EQ(actions.getHead(), 1) << "the recall is an undo step";
    // Step 0 was switched on after the save, so the recall turned it off and undoing the recall
    // has to turn it on again.
    actions.undo();
    EXPECT_TRUE(model.getTrack(0)->getStep(0).active) << "undo brings back the state before the recall";
}

TEST_F(Snapshots, MoveKeepsTheTargetsLockAndEmptiesTheSource)
{
    model.getTrack(0)->setStepActive(9, true);
    actions.saveSnapshot(3);
    // Both slots are locked before the move and both must be locked after it: the lock stays with
    // the slot and does not stop the move.
    actions.getSnapshot(3).lock = true;
    actions.getSnapshot(7).lock = true;
    take();

    actions.moveSnapshot(3, 7);
    EXPECT_EQ(take(), (std::vector<std::string>{"history", "slot 3", "slot 7"}));
    EXPECT_TRUE(actions.getSnapshot(7).initialized);
    EXPECT_TRUE(actions.getSnapshot(7).lock);
    EXPECT_TRUE(actions.getSnapshot(7).user);
    EXPECT_TRUE(actions.snapshotRecord(7)->tracks[0].steps[9].active);
    EXPECT_FALSE(actions.getSnapshot(3).initialized);
    EXPECT_TRUE(actions.getSnapshot(3).lock);
    // The save made slot 3 current, and the current slot follows the record to its new place.
    EXPECT_EQ(actions.getCurrentSnapshot(), 7);
}

TEST_F(Snapshots, ClearAndGenerate)
{
    actions.getSnapshot(2).lock = true;
    actions.resetSnapshot(2); // locked and empty: unlocked, notified
    EXPECT_FALSE(actions.getSnapshot(2).lock);
    EXPECT_EQ(take(), (std::vector<std::string>{"slot 2"}));
    // The slot is now empty and unlocked, so a second reset has nothing to change and must stay
    // silent.
    actions.resetSnapshot(2);
    EXPECT_TRUE(take().empty());

    model.getTrack(1)->setStepActive(3, true);
    actions.saveSnapshot(9);
    // Sets the cue flags to one, so that the cleared flags expected after generating cannot be
    // left over from the save.
    actions.changeSnapshot(9, [](auto& record) { record.cueFlags.fill(1); });
    take();
    // Copied before generating, to show that the new pattern goes into the slot and not into the
    // running track.
    const auto running = model.getTrack(1)->getSteps();
    actions.generateSnapshot(9);
    EXPECT_EQ(take(), (std::vector<std::string>{"history", "slot 9"}));
    EXPECT_EQ(model.getTrack(1)->getSteps(), running);
    EXPECT_TRUE(actions.getSnapshot(9).initialized);
    EXPECT_FALSE(actions.getSnapshot(9).user);
    EXPECT_EQ(actions.snapshotRecord(9)->cueFlags, (std::array<uint8_t, 8>{}));
    // The save had made slot 9 current. Generating replaces its record without touching the
    // running tracks, so no slot is current afterwards.
    EXPECT_EQ(actions.getCurrentSnapshot(), KXActionManager::noSnapshot);

    actions.resetSnapshot(9);
    EXPECT_FALSE(actions.getSnapshot(9).initialized);
}

TEST_F(Snapshots, SectionRoundTripCarriesEveryStoredField)
{
    // Several values are chosen away from the defaults that the damaged-slot test expects: range 3
    // to 20 against 0 to 31, volume 0.4 against 0.9, shuffle 12.5 against 0. A field left out of
    // the section would then come back different.
    auto& track = *model.getTrack(4);
    track.setStepActive(1, true);
    track.setStepPitch(1, 72);
    track.setRange({3, 20}, true);
    track.setQuantization(NoteLength1_8, true, false);
    track.setShuffle(12.5);
    track.setVolume(0.4f, true, false);
    track.setPan(-17, true, false);
    track.setDelay(30.0);
    track.setTune(-3);
    track.setInfinity(true, true);
    track.setInfinityTimes(4, true);
    track.setMute(true, true, false, false);
    model.setMasterVolume(0.6f, false);
    actions.saveSnapshot(11);
    actions.getSnapshot(11).lock = true;
    actions.changeSnapshot(11, [](auto& record) { record.soloFlags[3] = 1; });
    actions.getSnapshot(20).lock = true; // empty and locked

    const auto block = writeSnapshots([&](vek::Writer& w) { actions.serializeSnapshots(w); });
    KXPlayhead otherPlayhead;
    // A second model does the reading, so a value that matches can only have travelled through the
    // document.
    KXManager other{otherPlayhead};
    auto& target = other.getActionManager();
    other.getTrack(0)->setStepActive(0, true);
    target.saveSnapshot(2); // filled before, empty in the document
    readSnapshots(target, block);

    ASSERT_TRUE(target.getSnapshot(11).initialized);
    EXPECT_TRUE(target.getSnapshot(11).user);
    EXPECT_TRUE(target.getSnapshot(11).lock);
    // The two holders stay in scope to the end of the test, because a and b refer into the records
    // they hold.
    const auto heldA = actions.snapshotRecord(11);
    const auto heldB = target.snapshotRecord(11);
    const auto& a = *heldA;
    const auto& b = *heldB;
    EXPECT_FLOAT_EQ(b.masterVolume, 0.6f);
    EXPECT_EQ(b.soloFlags, a.soloFlags);
    EXPECT_EQ(b.cueFlags, a.cueFlags);
    for (size_t t = 0; t < NumTracks; ++t)
    {
        const auto& x = a.tracks[t];
        const auto& y = b.tracks[t];
        EXPECT_EQ(y.steps, x.steps);
        EXPECT_EQ(y.range, x.range);
        EXPECT_EQ(y.quantization, x.quantization);
        EXPECT_DOUBLE_EQ(y.shuffle, x.shuffle);
        EXPECT_FLOAT_EQ(y.volume, x.volume);
        EXPECT_EQ(y.pan, x.pan);
        EXPECT_EQ(y.delay, x.delay);
        EXPECT_EQ(y.tune, x.tune);
        EXPECT_EQ(y.infinity, x.infinity);
        EXPECT_EQ(y.infinityTimes, x.infinityTimes);
        EXPECT_EQ(y.mute, x.mute);
        EXPECT_EQ(y.beatGroups, x.beatGroups);
        EXPECT_DOUBLE_EQ(y.sampleEnd, x.sampleEnd);
    }
    EXPECT_FALSE(target.getSnapshot(2).initialized);
    EXPECT_FALSE(target.getSnapshot(20).initialized);
    EXPECT_TRUE(target.getSnapshot(20).lock);
    // Saving slot 2 had made it current in the target; after reading the section no slot is.
    EXPECT_EQ(target.getCurrentSnapshot(), KXActionManager::noSnapshot);
}

TEST_F(Snapshots, MissingOrDamagedSlotsLoadEmptyAndBadValuesTakeDefaults)
{
    const auto steps = KXTrackBase::defaultSteps();
    // Writes an initialized slot with values that cannot be used as they are: a delay of 100000, a
    // shuffle that is not a number, a region starting at 0.8 and ending at 0.2, and a transpose of
    // 99. Volume and step range are not written at all, so the reader has to supply 0.9 and 0 to
    // 31. Leaving out track 2 makes the whole slot read as empty.
    const auto writeFilled = [&](vek::Writer& slots, int n, int32_t quantization, bool withTrack2)
    {
        auto slot = slots.object(vek::indexedKey("S", (unsigned)n));
        slot.writeBoolProperty("initialized"_key, true);
        for (int t = 0; t < NumTracks; ++t)
        {
            if (t == 2 && !withTrack2)
                continue;
            auto track = slot.object(vek::indexedKey("track", (unsigned)t));
            track.writeIntProperty("quantization"_key, quantization);
            track.writeIntProperty("delay"_key, 100000);
            track.writeDoubleProperty("shuffle"_key, std::numeric_limits<double>::quiet_NaN());
            track.writeDoubleProperty("start-position"_key, 0.8);
            track.writeDoubleProperty("end-position"_key, 0.2);
            track.writeIntProperty("transpose"_key, 99);
            auto pattern = track.object("pattern"_key);
            writePattern(pattern, steps, "steps"_key);
        }
    };
    const auto block = writeSnapshots(
        [&](vek::Writer& slots)
        {
            writeFilled(slots, 0, 40, true);
            writeFilled(slots, 1, 3, false);
            // "S-2" is missing; the rest are empty.
            for (int n = 3; n < KXActionManager::numSnapshots; ++n)
                slots.object(vek::indexedKey("S", (unsigned)n)).writeBoolProperty("initialized"_key, false);
        });

    // Slots 1 and 2 are filled first and slot 2 is locked, so finding them empty and unlocked
    // later is the work of the load and not how they started.
    actions.saveSnapshot(1);
    actions.saveSnapshot(2);
    actions.getSnapshot(2).lock = true;
    take();
    readSnapshots(actions, block);

    ASSERT_TRUE(actions.getSnapshot(0).initialized);
    const auto first = actions.snapshotRecord(0);
    for (const auto& track : first->tracks)
    {
        EXPECT_EQ(track.quantization, NoteLength1_16) << "out of range: the default 1/16";
        EXPECT_LE(track.delay, KXTrackStateValidator::maxDelay);
        EXPECT_DOUBLE_EQ(track.shuffle, 0.0);
        EXPECT_FLOAT_EQ(track.volume, 0.9f);
        EXPECT_EQ(track.range, (KXTrackRange{0, 31}));
        EXPECT_LE(track.sampleStart, track.sampleEnd) << "the region is ordered as the track loader does";
        EXPECT_EQ(track.tune, KXTrackStateValidator::maxTune);
    }
    EXPECT_FALSE(actions.getSnapshot(1).initialized) << "without \"track-2\"";
    EXPECT_FALSE(actions.getSnapshot(2).initialized) << "a missing slot";
    EXPECT_FALSE(actions.getSnapshot(2).lock);
    const auto calls = take();
    // Only the closing history entry and a report for slot 2 are required; how many other slots
    // report is left open.
    EXPECT_EQ(calls.back(), "history");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "slot 2"), calls.end());
}

namespace
{
// The lists are independent: a step in both is active and locked, while a step only in the second,
// such as 30 in the next test, is locked and silent.
KXTrackBase::Steps patternOf(std::initializer_list<int> active, std::initializer_list<int> locked = {})
{
    auto steps = KXTrackBase::defaultSteps();
    for (const int s : active)
        steps[(size_t)s].active = true;
    for (const int s : locked)
        steps[(size_t)s].lock = true;
    return steps;
}

std::vector<int> activeSteps(const KXTrackBase::Steps& steps)
{
    std::vector<int> on;
    for (int s = 0; s < NumSteps; ++s)
        if (steps[(size_t)s].active)
            on.push_back(s);
    return on;
}
} // namespace

TEST_F(Snapshots, GeneratedSlotHoldsAVariationOfTheRunningPattern)
{
    // Track 0: ten free active steps, two locked active ones and a locked inactive one.
    model.getTrack(0)->loadPattern(patternOf({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}, {20, 22, 30}),
                                   false);
    // Tracks 2 and 3 share the linear group: 3 plays the first half, 2 three steps of the second.
    model.getTrack(3)->loadPattern(patternOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), false);
    model.getTrack(2)->loadPattern(patternOf({16, 20, 24}), false);
    // Of steps 16 to 31, three belong to track 2, which leaves thirteen that either member may
    // move to.
    model.getTrack(2)->setLinearGroupActive(true);
    model.getTrack(3)->setLinearGroupActive(true);
    // A locked track and an empty one are kept as they are.
    model.getTrack(5)->loadPattern(patternOf({1, 5, 9}), false);
    model.getTrack(5)->setLockTrack(true);
    model.getTrack(6)->loadPattern(KXTrackBase::defaultSteps(), false);
    for (int t : {1, 4, 7})
        model.getTrack(t)->loadPattern(patternOf({3, 7, 11, 15, 19}), false);

    // The reference for each round below: a generated slot must leave the running tracks exactly
    // like this.
    std::array<KXTrackBase::Steps, NumTracks> running;
    for (int t = 0; t < NumTracks; ++t)
        running[(size_t)t] = model.getTrack(t)->getSteps();

    // Gives each track a seed of its own. The rounds pass multiples of 1000, so round 1 seeds
    // track 0 with 1000 and track 7 with 1007, and round 2 starts at 2000, with no seed used
    // twice.
    const auto generateSeeded = [this](uint8_t slot, int64_t seed)
    {
        for (int t = 0; t < NumTracks; ++t)
            model.getTrack(t)->random.setSeed(seed + t);
        actions.generateSnapshot(slot);
    };

    for (int64_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        generateSeeded(4, seed * 1000);
        const auto held = actions.snapshotRecord(4);
        const auto& slot = *held;

        for (int t = 0; t < NumTracks; ++t)
            ASSERT_EQ(model.getTrack(t)->getSteps(), running[(size_t)t]) << "running track " << t;

        // A fifth of the free active steps (at least one) move; locked steps hold.
        const auto& zero = slot.tracks[0].steps;
        // Ten free active steps make two moves. A moved step leaves one place and takes another,
        // so ten free and two locked steps still give twelve.
        EXPECT_EQ(activeSteps(zero).size(), 12u);
        EXPECT_NE(zero, running[0]);
        for (int s : {20, 22, 30})
            EXPECT_EQ(zero[(size_t)s], running[0][(size_t)s]) << "locked step " << s;

        // Group members only take steps that the other member does not play.
        for (const int s : activeSteps(slot.tracks[2].steps))
            EXPECT_GE(s, 16) << "track 2 took a step of track 3";
        const auto three = activeSteps(slot.tracks[3].steps);
        EXPECT_EQ(three.size(), 16u);
        for (const int s : {16, 20, 24})
            EXPECT_EQ(std::count(three.begin(), three.end(), s), 0) << "track 3 took a step of track 2";

        EXPECT_EQ(slot.tracks[5].steps, running[5]);
        EXPECT_EQ(slot.tracks[6].steps, running[6]);
        // A fifth of five steps is one move, and the count stays at five.
        EXPECT_EQ(activeSteps(slot.tracks[1].steps).size(), 5u);
    }

    // The tracks' own random sources make the variation: the same seeds give the same slot.
    generateSeeded(4, 77);
    // The seeds are set again because the first run has drawn from the same random sources and
    // moved them on.
    generateSeeded(9, 77);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(actions.snapshotRecord(9)->tracks[(size_t)t].steps,
                  actions.snapshotRecord(4)->tracks[(size_t)t].steps);

    // Recalling it plays the variation.
    actions.loadSnapshot(9);
    EXPECT_EQ(model.getTrack(0)->getSteps(), actions.snapshotRecord(9)->tracks[0].steps);
}

TEST_F(Snapshots, GeneratingFromAnotherThreadIsPostedWithoutAllocating)
{
    model.getTrack(0)->loadPattern(patternOf({0, 4, 8}), false);
    size_t allocations = 1;
    std::thread keys(
        [&]
        {
            testing_support::ScopedAllocationCount count;
            // This thread only posts the request: the slot is still empty after the join and is
            // filled once messages are dispatched below.
            actions.generateSnapshot(3);
            allocations = count.count();
        });
    keys.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(actions.getSnapshot(3).initialized);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(actions.getSnapshot(3).initialized);
    EXPECT_FALSE(actions.getSnapshot(3).user);
    // No history entry is expected here, unlike in ClearAndGenerate, where the generated slot had
    // been saved and was current.
    EXPECT_EQ(take(), (std::vector<std::string>{"slot 3"}));
}
