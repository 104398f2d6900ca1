// The performance keyboard played through MIDI: every block runs on an audio thread that holds the
// callback lock, as a host's does, and none of them may allocate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "midi/KXMidiLearnManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "support/documents/DocumentFile.h"
#include "testing/AllocationCounter.h"
#include "testing/VariedPattern.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Note numbers of the default performance rows: octave 3 cue keys, octave 4 solo keys, octaves 5
// and 6 the snapshot keys.
constexpr int cueNote(int track)
{
    return 36 + track;
}
constexpr int soloNote(int index)
{
    return 48 + index;
}
constexpr int snapshotNote(int slot)
{
    return 60 + slot;
}

juce::MidiMessage press(int note, uint8_t velocity = 100)
{
    return juce::MidiMessage::noteOn(1, note, velocity);
}

juce::MidiMessage release(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}

class PerformanceKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KXAppSettings::instance().autosaveRemix = false;
        processor.prepareToPlay(sampleRate, blockSize);
        transport.setSyncToHost(false, false);
        audio.setSize(processor.getTotalNumOutputChannels(), blockSize);
        // The host's buffer and the processor's own swap storage every block: both keep room.
        midi.ensureSize(64 * 1024);
        for (int t = 0; t < NumTracks; ++t)
            testing_support::setVariedSteps(*model.getTrack(t), t);
        block({}, false); // first use of the audio thread's paths
    }

    void TearDown() override
    {
        EXPECT_EQ(allocations, 0u) << "allocations in the audio blocks of this test";
        deliver();
    }

    // One block with these events at their time stamps, on an audio thread; then the message
    // thread delivers what the block posted.
    void block(const std::vector<juce::MidiMessage>& events, bool count = true)
    {
        midi.clear();
        for (const auto& e : events)
            midi.addEvent(e, (int)e.getTimeStamp());
        size_t made = 0;
        std::thread audioThread(
            [&]
            {
                const juce::ScopedLock lock(processor.getCallbackLock());
                testing_support::ScopedAllocationCount counter;
                processor.processBlock(audio, midi);
                made = counter.count();
            });
        audioThread.join();
        if (count)
        {
            EXPECT_EQ(made, 0u) << "block " << blocks;
            allocations += made;
        }
        ++blocks;
        deliver();
    }

    void blocks_(int n)
    {
        for (int i = 0; i < n; ++i)
            block({});
    }

    static void deliver() { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); }

    // Delivers until what the blocks posted shows; bounded, for a loaded machine.
    static bool deliverUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 2000 && !condition(); ++i)
            deliver();
        return condition();
    }

    // Runs blocks until the sixteenth-note hook has just fired: the next boundary is then more than
    // twenty blocks away.
    void runToNextSixteenth()
    {
        const auto sixteenth = [this] { return (int)std::floor(transport.beatPhase * 4.0); };
        const int now = sixteenth();
        for (int i = 0; i < 100 && sixteenth() == now; ++i)
            block({});
    }

    void play() { transport.setPlaying(true, false, true); }

    KXProcessor processor;
    KXManager& model = processor.getManager();
    KXPlayhead& transport = processor.getTransport();
    KXPerformanceManager& keys = model.getPerformanceManager();
    KXActionManager& actions = model.getActionManager();
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    size_t allocations = 0;
    int blocks = 0;
};
} // namespace

TEST_F(PerformanceKeys, SnapshotKeyStoresThenRecallsAndWritesEditsBack)
{
    auto& track = *model.getTrack(0);
    const auto stored = track.getSteps();

    // Snapshot 1 is empty: its key stores the running instrument.
    block({press(snapshotNote(0))});
    block({release(snapshotNote(0))});
    ASSERT_TRUE(actions.getSnapshot(0).initialized);
    EXPECT_EQ(actions.snapshotRecord(0)->tracks[0].steps, stored);
    EXPECT_EQ(keys.getCurrentSnapshot(), -1) << "a store is no recall";

    track.setStepActive(1, !track.getStep(1).active);
    ASSERT_NE(track.getSteps(), stored);

    // Now it recalls: the pattern bytes are those stored, and the key shows on the keyboard.
    block({press(snapshotNote(0))});
    EXPECT_EQ(track.getSteps(), stored);
    EXPECT_EQ(keys.getCurrentSnapshot(), 0);
    EXPECT_TRUE(deliverUntil([&] { return keys.getKeyboardState().isNoteOn(1, 24); }));

    // An edit while the snapshot is in force is written back when its key goes up.
    actions.startAction();
    track.setStepActive(2, !track.getStep(2).active);
    actions.endAction();
    const auto edited = track.getSteps();
    block({release(snapshotNote(0))});
    EXPECT_EQ(keys.getCurrentSnapshot(), -1);
    EXPECT_TRUE(deliverUntil([&] { return !keys.getKeyboardState().isNoteOn(1, 24); }));
    EXPECT_EQ(actions.snapshotRecord(0)->tracks[0].steps, edited);

    // The recall was an undo step of its own: undoing the edit and then the recall brings back the
    // pattern that ran before it.
    actions.undo();
    actions.undo();
    EXPECT_NE(track.getSteps(), stored);
    EXPECT_NE(track.getSteps(), edited);
}

// The undo step of a recall made on the audio thread is written on the message thread; an edit
// that comes first there still lands after it, however late the message thread is.
TEST_F(PerformanceKeys, AnEditBeforeTheRecallsUndoStepIsWrittenStillUndoesInOrder)
{
    auto& track = *model.getTrack(0);
    actions.saveSnapshot(0);
    const auto stored = track.getSteps();
    track.setStepActive(1, !track.getStep(1).active);
    const auto before = track.getSteps();

    // The block runs, and the edit follows before the message thread has run anything.
    midi.clear();
    midi.addEvent(press(snapshotNote(0)), 0);
    std::thread audioThread(
        [&]
        {
            const juce::ScopedLock lock(processor.getCallbackLock());
            processor.processBlock(audio, midi);
        });
    audioThread.join();
    ASSERT_EQ(track.getSteps(), stored);
    actions.startAction();
    track.setStepActive(2, !track.getStep(2).active);
    actions.endAction();
    const auto edited = track.getSteps();
    deliver();

    actions.undo();
    EXPECT_EQ(track.getSteps(), stored) << "the edit goes first";
    actions.undo();
    EXPECT_EQ(track.getSteps(), before) << "then the recall";
    actions.redo();
    actions.redo();
    EXPECT_EQ(track.getSteps(), edited);
    block({release(snapshotNote(0))});
}

// A host may save the state on its own thread while a snapshot key's release writes the slot back
// on the audio thread: every save holds the slot either before or after, never half of each.
TEST_F(PerformanceKeys, SnapshotWriteBackNeverTearsAStateSavedOnAnotherThread)
{
    auto saveSnapshots = [this]
    {
        juce::MemoryBlock bytes;
        vek::writeDocument(bytes, [this](vek::Writer& w) { actions.serializeSnapshots(w); });
        return bytes;
    };
    // One round: recall slot 1, set step 5 of every track, release the key (written back).
    auto round = [&](bool on)
    {
        block({press(snapshotNote(0))});
        deliver();
        actions.startAction();
        for (int t = 0; t < NumTracks; ++t)
            model.getTrack(t)->setStepActive(5, on);
        actions.endAction();
        block({release(snapshotNote(0))});
    };

    actions.saveSnapshot(0);
    round(false);
    const auto off = saveSnapshots();
    round(true);
    const auto on = saveSnapshots();
    ASSERT_NE(off, on);

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0}, torn{0};
    std::thread host(
        [&]
        {
            while (!stop)
            {
                const auto saved = saveSnapshots();
                if (saved != off && saved != on)
                    ++torn;
                juce::MemoryBlock whole;
                processor.getStateInformation(whole);
                ++saves;
            }
        });
    for (int i = 0; i < 5000 && (i < 150 || saves.load() < 20); ++i)
        round(i % 2 == 0);
    stop = true;
    host.join();
    EXPECT_EQ(torn.load(), 0) << "of " << saves.load() << " saves";
}

// Under ThreadSanitizer: the audio thread's snapshot key reads whether its slot is filled before it
// takes any lock, while the message thread clears and locks the slot (no lock there either).
TEST_F(PerformanceKeys, SnapshotKeysReadTheSlotWhileTheMessageThreadClearsIt)
{
    constexpr int rounds = 300;
    std::atomic<bool> done{false};
    size_t made = 0;
    int stores = 0;
    std::thread audioThread(
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                midi.clear();
                midi.addEvent(i % 2 == 0 ? press(snapshotNote(5)) : release(snapshotNote(5)), 0);
                const juce::ScopedLock lock(processor.getCallbackLock());
                const bool empty = !actions.getSnapshot(5).initialized;
                testing_support::ScopedAllocationCount counter;
                processor.processBlock(audio, midi);
                made += counter.count();
                if (i % 2 == 0 && empty && actions.getSnapshot(5).initialized)
                    ++stores;
            }
            done = true;
        });
    int clears = 0;
    while (!done)
    {
        actions.resetSnapshot(5);
        actions.getSnapshot(5).lock = clears++ % 2 == 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    audioThread.join();
    deliver();
    EXPECT_EQ(made, 0u);
    EXPECT_GT(stores, 0) << "a key on a cleared slot stores again";
    EXPECT_GT(clears, 0);
}

// Under ThreadSanitizer: a MIDI-learned control sets a lane lock on the audio thread while the
// message thread captures the instrument for an undo step or a snapshot.
TEST_F(PerformanceKeys, LaneLocksSetOnTheAudioThreadAreCapturedSafely)
{
    auto& dice = model.getTrack(0)->getDice();
    std::atomic<bool> done{false};
    std::thread audioThread(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                const juce::ScopedLock lock(processor.getCallbackLock());
                dice.setLockPitch(i % 2 == 0);
            }
            done = true;
        });
    int captures = 0;
    while (!done)
    {
        actions.startAction();
        actions.endAction();
        actions.saveSnapshot(3);
        ++captures;
    }
    audioThread.join();
    deliver();
    EXPECT_GT(captures, 0);

    // With the audio thread done, a capture holds the lock as it was last set.
    actions.saveSnapshot(3);
    EXPECT_FALSE(actions.snapshotRecord(3)->tracks[0].lockPitch);
    dice.setLockPitch(true);
    actions.saveSnapshot(3);
    EXPECT_TRUE(actions.snapshotRecord(3)->tracks[0].lockPitch);
}

// A slot's volumes, one per track, as its record holds them now.
std::array<float, NumTracks> volumesOf(const KXActionManager& actions, int slot)
{
    std::array<float, NumTracks> volumes{};
    const auto record = actions.snapshotRecord(slot);
    for (int t = 0; t < NumTracks; ++t)
        volumes[(size_t)t] = record->tracks[(size_t)t].volume;
    return volumes;
}

// A slot's tunes, one per track, as its record holds them now.
std::array<int32_t, NumTracks> tunesOf(const KXActionManager& actions, int slot)
{
    std::array<int32_t, NumTracks> tunes{};
    const auto record = actions.snapshotRecord(slot);
    for (int t = 0; t < NumTracks; ++t)
        tunes[(size_t)t] = record->tracks[(size_t)t].tune;
    return tunes;
}

// Under ThreadSanitizer: the message thread saves and generates a slot (the keyboard, an autosave)
// while its key recalls it on the audio thread, which must read one whole record without waiting
// or allocating.
TEST_F(PerformanceKeys, SnapshotSavedOnTheMessageThreadWhileItsKeyRecallsIt)
{
    constexpr int rounds = 400;
    actions.saveSnapshot(5);
    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    int recalls = 0;
    std::thread audioThread(
        [&]
        {
            // However the threads are scheduled, the keys go on until the message thread has saved.
            for (int i = 0; i < rounds || (saves.load() < 20 && i < 100 * rounds); ++i)
            {
                midi.clear();
                midi.addEvent(i % 2 == 0 ? press(snapshotNote(5)) : release(snapshotNote(5)), 0);
                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(audio, midi);
                if (i % 2 == 0 && keys.getCurrentSnapshot() == 5)
                    ++recalls;
            }
            done = true;
        });
    int wrong = 0;
    while (!done)
    {
        // Recalls leave the tune alone, so every track holds this one when the slot is saved.
        const int tune = saves.load() % 12 - 6;
        for (int t = 0; t < NumTracks; ++t)
            model.getTrack(t)->setTune(tune);
        if (saves.load() % 5 == 4)
            actions.generateSnapshot(5);
        else
            actions.saveSnapshot(5);
        std::array<int32_t, NumTracks> expected;
        expected.fill(tune);
        if (tunesOf(actions, 5) != expected)
            ++wrong;
        ++saves;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    audioThread.join();
    deliver();
    EXPECT_GT(recalls, 0);
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(wrong, 0) << "saves whose slot did not hold the running tunes, of " << saves.load();
}

// Under ThreadSanitizer: a snapshot key stores its slot on the audio thread (a cue key is held)
// while the message thread moves that slot to another and back; a move copies one whole record.
TEST_F(PerformanceKeys, SnapshotStoredByItsKeyWhileTheMessageThreadMovesIt)
{
    constexpr int rounds = 400;
    block({press(cueNote(0))});
    std::atomic<bool> done{false};
    std::atomic<int> moves{0};
    size_t made = 0;
    std::thread audioThread(
        [&]
        {
            // However the threads are scheduled, the keys go on until the message thread has moved.
            for (int i = 0; i < rounds || (moves.load() < 20 && i < 100 * rounds); ++i)
            {
                midi.clear();
                midi.addEvent(i % 2 == 0 ? press(snapshotNote(5)) : release(snapshotNote(5)), 0);
                {
                    const juce::ScopedLock lock(processor.getCallbackLock());
                    // As a learned control would: every track gets this round's volume, then the key
                    // stores, so each stored record holds one volume on all tracks.
                    for (int t = 0; t < NumTracks; ++t)
                        model.getTrack(t)->setVolume(0.1f * (float)(i % 8 + 1), false, true);
                    testing_support::ScopedAllocationCount counter;
                    processor.processBlock(audio, midi);
                    made += counter.count();
                }
                // A device's pace, roughly, so that the message thread keeps up with the notifications.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            done = true;
        });
    int torn = 0;
    while (!done)
    {
        actions.moveSnapshot(5, 6);
        if (actions.getSnapshot(6).initialized)
        {
            const auto volumes = volumesOf(actions, 6);
            if (std::any_of(volumes.begin(), volumes.end(), [&](float v) { return v != volumes[0]; }))
                ++torn;
            ++moves;
        }
        actions.moveSnapshot(6, 5);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    audioThread.join();
    block({release(cueNote(0))});
    EXPECT_EQ(made, 0u);
    EXPECT_GT(moves.load(), 0);
    EXPECT_EQ(torn, 0) << "moved records mixing two stores, of " << moves.load();
    EXPECT_TRUE(actions.getSnapshot(5).user) << "a key's store and a move are both the user's";
}

// Under ThreadSanitizer: a key stores an empty slot as the user's own on the audio thread while the
// keyboard reads which kind of state each slot holds, and the message thread clears the slot again.
TEST_F(PerformanceKeys, UserFlagStoredByAKeyWhileTheKeyboardReadsIt)
{
    constexpr int rounds = 300;
    actions.generateSnapshot(7);
    ASSERT_FALSE(actions.getSnapshot(7).user);
    std::atomic<bool> done{false};
    std::atomic<int> clears{0};
    std::thread audioThread(
        [&]
        {
            // However the threads are scheduled, the keys go on until the message thread has cleared.
            for (int i = 0; i < rounds || (clears.load() < 20 && i < 100 * rounds); ++i)
            {
                midi.clear();
                midi.addEvent(i % 2 == 0 ? press(snapshotNote(7)) : release(snapshotNote(7)), 0);
                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(audio, midi);
            }
            done = true;
        });
    int stored = 0, generated = 0;
    while (!done)
    {
        if (actions.getSnapshot(7).initialized)
            ++(actions.getSnapshot(7).user ? stored : generated);
        actions.resetSnapshot(7);
        ++clears;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    audioThread.join();
    deliver();
    EXPECT_GT(stored, 0) << "keys stored the cleared slot";
    EXPECT_TRUE(!actions.getSnapshot(7).initialized || actions.getSnapshot(7).user)
        << "after the keys, the slot is empty or the user's";
}

TEST_F(PerformanceKeys, CueAndSoloKeysFollowTheirNotes)
{
    struct Case
    {
        int note;
        bool cue;
        int index;
    };
    const Case cases[] = {{cueNote(0), true, 0},
                          {cueNote(7), true, 7},
                          {soloNote(0), false, 0},
                          {soloNote(1), false, 1},
                          {soloNote(8), false, 8}};
    for (const auto& c : cases)
    {
        const auto state = [&]
        { return c.cue ? processor.getCueState(c.index) : processor.getSoloState(c.index); };
        block({press(c.note)});
        EXPECT_TRUE(state()) << c.note;
        block({release(c.note)});
        EXPECT_FALSE(state()) << c.note;
    }
    // Pitch classes 9..11 of the cue and solo rows are no keys: MIDI learn gets them.
    block({press(cueNote(9)), press(soloNote(10))});
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_FALSE(processor.getCueState(t));
}

TEST_F(PerformanceKeys, QuantisedKeysWaitForTheSixteenthAndCancelInsideIt)
{
    actions.saveSnapshot(1);
    auto& track = *model.getTrack(3);
    const auto stored = track.getSteps();
    track.setStepActive(0, !track.getStep(0).active);
    const auto running = track.getSteps();
    keys.setQuantMode(true);
    play();
    runToNextSixteenth();

    // A cue key pressed and released inside one sixteenth leaves no trace.
    block({press(cueNote(2))});
    EXPECT_TRUE(keys.hasPendingEvents());
    block({release(cueNote(2))});
    EXPECT_FALSE(keys.hasPendingEvents());

    // A solo key waits for the sixteenth.
    block({press(soloNote(1))});
    EXPECT_FALSE(processor.getSoloState(1));
    // A snapshot request waits too, and its release inside the sixteenth cancels it.
    block({press(snapshotNote(1))});
    EXPECT_EQ(keys.getPendingSnapshot(), 1);
    block({release(snapshotNote(1))});
    EXPECT_EQ(keys.getPendingSnapshot(), -1);
    EXPECT_EQ(track.getSteps(), running);

    runToNextSixteenth();
    EXPECT_TRUE(processor.getSoloState(1));
    EXPECT_FALSE(processor.getCueState(2));
    EXPECT_EQ(track.getSteps(), running) << "the cancelled recall did not happen";
    EXPECT_EQ(keys.getPendingSnapshot(), KXPerformanceManager::noPendingSnapshot);

    // With the solo key released, a request that stays is recalled at the sixteenth, not before.
    block({release(soloNote(1))});
    runToNextSixteenth();
    EXPECT_FALSE(processor.getSoloState(1));
    block({press(snapshotNote(1))});
    EXPECT_EQ(track.getSteps(), running);
    runToNextSixteenth();
    EXPECT_EQ(track.getSteps(), stored);
    EXPECT_EQ(keys.getCurrentSnapshot(), 1);
}

TEST_F(PerformanceKeys, HoldLatchesSoloKeysAndSnapshots)
{
    keys.setHoldSolo(true);
    block({press(soloNote(3))});
    block({release(soloNote(3))});
    EXPECT_TRUE(processor.getSoloState(3)) << "latched";
    block({press(soloNote(3))});
    EXPECT_FALSE(processor.getSoloState(3)) << "a second press releases";
    block({release(soloNote(3))});

    actions.saveSnapshot(2);
    keys.setHoldSnapshot(true);
    block({press(snapshotNote(2))});
    block({release(snapshotNote(2))});
    EXPECT_EQ(keys.getCurrentSnapshot(), 2) << "held after its key went up";

    // Switching the hold off while the key is down keeps the snapshot until the key goes up.
    block({press(snapshotNote(2))});
    keys.setHoldSnapshot(false);
    EXPECT_EQ(keys.getCurrentSnapshot(), 2);
    block({release(snapshotNote(2))});
    EXPECT_EQ(keys.getCurrentSnapshot(), -1);
}

TEST_F(PerformanceKeys, HeldCueKeyMakesASnapshotKeyStoreAndSnapshotStatesOutliveTheirKeys)
{
    actions.saveSnapshot(6);
    actions.changeSnapshot(6, [](auto& record) { record.soloFlags[4] = 1; });

    // While the all-tracks solo key alone is in force, a filled snapshot key recalls.
    block({press(soloNote(0))});
    block({press(snapshotNote(6))});
    EXPECT_EQ(keys.getCurrentSnapshot(), 6);
    EXPECT_TRUE(processor.getSoloState(4)) << "the snapshot's own solo state";
    EXPECT_TRUE(processor.getSoloState(0)) << "the key in force";
    block({release(snapshotNote(6)), release(soloNote(0))});
    EXPECT_FALSE(processor.getSoloState(4));

    // With a cue key held, the same key stores instead.
    auto& track = *model.getTrack(5);
    track.setStepActive(9, !track.getStep(9).active);
    const auto running = track.getSteps();
    block({press(cueNote(3))});
    block({press(snapshotNote(6))});
    EXPECT_EQ(keys.getCurrentSnapshot(), -1);
    EXPECT_EQ(actions.snapshotRecord(6)->tracks[5].steps, running);
    EXPECT_EQ(actions.snapshotRecord(6)->cueFlags[3], 1);
    block({release(snapshotNote(6)), release(cueNote(3))});

    // A solo state the snapshot holds stays when its key is released.
    block({press(snapshotNote(6))});
    block({press(soloNote(4))});
    block({release(soloNote(4))});
    EXPECT_FALSE(processor.getSoloState(4)) << "the stored snapshot's solo state 4 is off";
    actions.changeSnapshot(6, [](auto& record) { record.soloFlags[5] = 1; });
    block({press(soloNote(5))});
    block({release(soloNote(5))});
    EXPECT_TRUE(processor.getSoloState(5)) << "kept by the snapshot in force";
    block({release(snapshotNote(6))});
    EXPECT_FALSE(processor.getSoloState(5));
}

TEST_F(PerformanceKeys, RetriggerRestartsEveryTrackAtTheFirstStepOfItsRange)
{
    actions.saveSnapshot(0);
    keys.setRetriggerMode(true);
    play();
    blocks_(40);
    for (int t = 0; t < NumTracks; ++t)
        model.getTrack(t)->stepOffset = (int16_t)(t + 1);
    ASSERT_GT(transport.position, 40 * blockSize / 2);

    block({press(snapshotNote(0))});
    // The recall set the position back to 0; the block then advanced it once.
    EXPECT_EQ(transport.position, blockSize);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(model.getTrack(t)->stepOffset, 0) << t;
    EXPECT_TRUE(transport.playing);
}

TEST_F(PerformanceKeys, ManualTriggerStartsWithASnapshotKeyAndStopsWithTheLastKey)
{
    actions.saveSnapshot(12);
    transport.setManualTrigger(true);
    ASSERT_FALSE(transport.playing);
    block({press(snapshotNote(12))});
    EXPECT_TRUE(transport.playing);
    block({release(snapshotNote(12))});
    EXPECT_FALSE(transport.playing);
}

TEST_F(PerformanceKeys, BurstsInEveryRowNeitherAllocateNorLoseKeys)
{
    actions.saveSnapshot(0);
    actions.saveSnapshot(23);
    std::vector<juce::MidiMessage> burst;
    int time = 0;
    for (int round = 0; round < 4; ++round)
        for (int note : {cueNote(0), cueNote(5), soloNote(0), soloNote(8), snapshotNote(0), 83, 47, 59})
        {
            burst.push_back(press(note).withTimeStamp(time++));
            burst.push_back(release(note).withTimeStamp(time++));
        }
    for (int pass = 0; pass < 8; ++pass)
        block(burst);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_FALSE(processor.getCueState(t)) << t;
    for (int i = 0; i <= NumTracks; ++i)
        EXPECT_FALSE(processor.getSoloState(i)) << i;
    EXPECT_EQ(keys.getCurrentSnapshot(), -1);
    for (int key = 0; key < KXPerformanceManager::numKeys; ++key)
        EXPECT_FALSE(keys.getKeyboardState().isNoteOn(1, key)) << key;

    // More key events in one block than the display queue holds (on key 8, which acts on nothing
    // and so queues no notifications): the keyboard still shows the keys that are down in the end.
    std::vector<juce::MidiMessage> flood;
    for (int i = 0; i < 200; ++i)
    {
        flood.push_back(press(cueNote(8)).withTimeStamp(i));
        flood.push_back(release(cueNote(8)).withTimeStamp(i));
    }
    flood.push_back(press(soloNote(2)).withTimeStamp(250));
    block(flood);
    // The display catches up on the message thread; on a loaded machine that can take a while.
    for (int i = 0; i < 400 && !keys.getKeyboardState().isNoteOn(1, 14); ++i)
        deliver();
    EXPECT_TRUE(keys.getKeyboardState().isNoteOn(1, 14));
    EXPECT_FALSE(keys.getKeyboardState().isNoteOn(1, 8));
    EXPECT_TRUE(processor.getSoloState(2));
    block({release(soloNote(2))});
    for (int i = 0; i < 400 && keys.getKeyboardState().isNoteOn(1, 14); ++i)
        deliver();
    EXPECT_FALSE(keys.getKeyboardState().isNoteOn(1, 14));
}

TEST_F(PerformanceKeys, LearnedControlsActOrArePostedWithoutAllocating)
{
    auto& learn = model.getMidiLearnManager();
    auto mapController = [&learn](const juce::String& name, int number)
    {
        for (int t = 0; t < kx::NumMidiLearnTargets; ++t)
            if (kx::MidiLearnTargets[(size_t)t].name == name)
            {
                KXMidiLearnManager::MidiMapping m;
                m.ccNumber = (uint16_t)number;
                learn.setMapping(t, m);
                return;
            }
        ADD_FAILURE() << name;
    };
    // Values on the audio thread, and commands that read files, make undo steps or drive the
    // editor, which go to the message thread.
    const char* names[] = {"Temporarily Random",
                           "Volume Track 1",
                           "Track Solo 2",
                           "Filter Frequency",
                           "Cue Hold",
                           "Infinity Step",
                           "Global Dice",
                           "Random Sample",
                           "Next Preset",
                           "Snapshot Generate",
                           "Steps Dice",
                           "Erase Track 3",
                           "Reset All",
                           "Mixer",
                           "Shift Left",
                           "Reset Mixer",
                           "Transpose Pitch Up"};
    for (int i = 0; i < (int)std::size(names); ++i)
        mapController(names[i], 20 + i);

    const auto generations = model.getControlsManager().getGenerationCount();
    for (int i = 0; i < (int)std::size(names); ++i)
    {
        SCOPED_TRACE(names[i]);
        block({juce::MidiMessage::controllerEvent(1, 20 + i, 127)});
    }

    EXPECT_FLOAT_EQ(model.getTrack(0)->getVolume(), 0.9f)
        << "reset by the posted mixer reset after the value";
    EXPECT_TRUE(model.getTrack(1)->isSolo());
    EXPECT_TRUE(keys.isHoldCue());
    EXPECT_EQ(model.getTrack(4)->getInfinityTimes(), 32);
    EXPECT_GT(model.getControlsManager().getGenerationCount(), generations) << "the global dice ran";
    EXPECT_TRUE(model.getTrack(6)->isTemporarilyRandom());
    EXPECT_TRUE(actions.getSnapshot(0).initialized);
    EXPECT_EQ(model.currentEditorPanel.load(), KXEditorPanel::VolumeMixer);
}
