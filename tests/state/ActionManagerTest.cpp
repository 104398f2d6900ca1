// Undo history: the worked ring example, the 40/39 limits, nesting, undo and redo of every command
// kind back to the exact instrument, snapshot recall as its own step, edits from other threads, and
// a seeded random walk that keeps every invariant.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>

#include "engine/track/KXPlayhead.h"
#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "support/documents/Documents.h"
#include "testing/VariedPattern.h"

namespace
{
using namespace vek::literals;

// Everything an undo record restores, as bytes: each track's object (pattern, settings, sound,
// generator) and the master volume. Snapshots are left out: undo never touches them.
juce::MemoryBlock instrumentBytes(KXManager& model)
{
    // Two blocks compare equal when the two instruments were saved to the same bytes, so the tests
    // can check a whole restore with one comparison instead of field by field.
    juce::MemoryBlock block;
    const bool ok =
        vek::writeDocument(block,
                           [&](vek::Writer& w)
                           {
                               // The key carries the track's position, so two tracks that trade
                               // places give different bytes even though the same contents are
                               // still present.
                               for (int t = 0; t < NumTracks; ++t)
                               {
                                   auto track = w.object(vek::indexedKey("track", (unsigned)t));
                                   model.getTrack(t)->saveState(track);
                               }
                               // The master volume belongs to the model and not to a track, so it
                               // has to be written beside the track objects.
                               w.writeFloatProperty("masterVolume"_key, model.masterVolume.load());
                           });
    EXPECT_TRUE(ok);
    return block;
}

// Gives each test a fresh model with an empty history. Gestures go through edit(), which brackets
// a change in startAction and endAction; setters called outside it change the instrument without
// leaving an undo record.
class ActionManagerTest : public ::testing::Test
{
protected:
    // The settings object is shared by the whole process, so the flag is cleared before and after
    // each test. Otherwise a test that turns autosave on would change how snapshots behave in the
    // next one.
    void SetUp() override { KXAppSettings::instance().autosaveRemix = false; }
    void TearDown() override { KXAppSettings::instance().autosaveRemix = false; }

    // One user gesture.
    void edit(const std::function<void()>& change)
    {
        actions.startAction();
        change();
        actions.endAction();
    }

    void setVolumeStep(float v)
    {
        // One bracketed volume change on track 0, the smallest step whose effect can be read back
        // as a single number.
        edit([&] { model.getTrack(0)->setVolume(v, true, false); });
    }
    float volume() const { return model.getTrack(0)->getVolume(); }

    // A state far from the defaults on every track.
    void varyInstrument()
    {
        // The values depend on the track index, so restoring a track from its neighbour's data
        // would show. Track 0 gets volume 0.1, pan -20, range 0 to 20 and tune -4; track 1 gets
        // 0.2, -15, 1 to 21 and -3.
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& track = *model.getTrack(t);
            testing_support::setVariedSteps(track, t);
            track.setVolume(0.1f * (float)(t + 1), true, false);
            track.setPan((int8_t)(t * 5 - 20), true, false);
            track.setRange({(uint8_t)t, (uint8_t)(20 + t)}, true);
            track.setShuffle(5.0 * t);
            track.setDelay(3.0 * t);
            track.setTune(t - 4);
            track.setFilterFrequency(500.0f + 100.0f * (float)t, true, false);
        }
        model.getTrack(6)->setMute(true, true, false, false);
        model.getTrack(1)->getDice().setLockPan(true);
        model.setMasterVolume(0.5f, false);
    }

    // The order of these members matters: the model is built on the playhead, and the two
    // references below point into the model. Members are destroyed in reverse, so the playhead
    // outlives the model that uses it.
    KXPlayhead playhead;
    KXManager model{playhead};
    KXActionManager& actions = model.getActionManager();
    KXControlsManager& controls = model.getControlsManager();
};
} // namespace

TEST_F(ActionManagerTest, WorkedExampleStepByStep)
{
    // S0 = 0.9 running; three edits make S1, S2, S3.
    setVolumeStep(0.1f);
    setVolumeStep(0.2f);
    setVolumeStep(0.3f);
    // Each finished edit stores the state from before it and moves the head on by one. Slots 0, 1
    // and 2 now hold 0.9, 0.1 and 0.2, while 0.3 exists only in the running instrument.
    EXPECT_EQ(actions.getHead(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(actions.getHistoryRecord(i).initialized);
    // The record made by the third edit holds the value from before that edit, 0.2, not the 0.3 it
    // set.
    EXPECT_FLOAT_EQ(actions.getHistoryRecord(2).tracks[0].volume, 0.2f);

    actions.undo(); // captures S3 into slot 3, restores S2
    EXPECT_EQ(actions.getUndoDepth(), 1);
    EXPECT_FLOAT_EQ(actions.getHistoryRecord(3).tracks[0].volume, 0.3f);
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    actions.undo();
    EXPECT_EQ(actions.getUndoDepth(), 2);
    EXPECT_FLOAT_EQ(volume(), 0.1f);
    // Redo takes the running state one record forward, from slot 1 (0.1) to slot 2 (0.2). The head
    // stays at 3; only the undo depth changes while stepping back and forth.
    actions.redo();
    EXPECT_EQ(actions.getUndoDepth(), 1);
    EXPECT_FLOAT_EQ(volume(), 0.2f);

    actions.startAction(); // drops slot 3, head back to 2, captures S2 there
    EXPECT_EQ(actions.getHead(), 2);
    EXPECT_EQ(actions.getUndoDepth(), 0);
    EXPECT_FALSE(actions.getHistoryRecord(3).initialized);
    model.getTrack(0)->setVolume(0.7f, true, false);
    actions.endAction();
    EXPECT_EQ(actions.getHead(), 3);

    // The new edit dropped the redo state 0.3, so this call must leave 0.7 alone. The undo after
    // it returns to 0.2, the state from which the new edit branched off.
    actions.redo(); // nothing left to redo
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    actions.undo();
    EXPECT_FLOAT_EQ(volume(), 0.2f);
}

TEST_F(ActionManagerTest, FortyRecordsThirtyNineUndos)
{
    // values[k] is the volume after edit k, and values[0] is the default volume before the first
    // edit.
    std::vector<float> values{0.9f};
    for (int k = 1; k <= 41; ++k)
    {
        values.push_back(0.01f * (float)k);
        setVolumeStep(values.back());
    }
    // 41 edits in a ring of 40 slots leave the head at 41 mod 40 = 1, so the oldest records have
    // been overwritten.
    EXPECT_EQ(actions.getHead(), 1);

    // Undo k must land on values[41 - k]: the first gives values[40], the last gives values[2].
    // The running state needs a slot of its own when undoing starts, which leaves 39 of the 40 for
    // older states.
    for (int k = 1; k <= 39; ++k)
    {
        actions.undo();
        ASSERT_FLOAT_EQ(volume(), values[(size_t)(41 - k)]) << "undo " << k;
    }
    EXPECT_FLOAT_EQ(volume(), values[2]) << "the oldest state still held";
    EXPECT_FALSE(actions.canUndo());
    // An undo past the limit must change neither the instrument nor the depth. If it went on
    // around the ring, it would reach the slot holding the newest state.
    actions.undo();
    EXPECT_FLOAT_EQ(volume(), values[2]);
    EXPECT_EQ(actions.getUndoDepth(), 39);

    // 39 redos undo the walk back in full, from values[2] to values[41], which shows that the
    // newest state was captured by the first undo.
    for (int k = 0; k < 39; ++k)
        actions.redo();
    EXPECT_FLOAT_EQ(volume(), values[41]);
    EXPECT_FALSE(actions.canRedo());
}

TEST_F(ActionManagerTest, NestedBracketsAreOneStepAndSpareEndsDoNothing)
{
    // The outer start captures 0.9; the inner pair neither captures 0.1 nor moves the head. The
    // third endAction has no open bracket to close and must not move the head either, so it ends
    // at 1.
    actions.startAction();
    model.getTrack(0)->setVolume(0.1f, true, false);
    actions.startAction();
    model.getTrack(0)->setVolume(0.2f, true, false);
    actions.endAction();
    actions.endAction();
    actions.endAction();
    EXPECT_EQ(actions.getHead(), 1);
    actions.undo();
    EXPECT_FLOAT_EQ(volume(), 0.9f);
    EXPECT_FALSE(actions.canUndo());
}

TEST_F(ActionManagerTest, UndoAndRedoOfEveryCommandRestoreTheExactInstrument)
{
    // This setup gives the commands below something to change: an active linear group on tracks 2
    // and 5 for the Smart generation, and a stored snapshot that differs from the running state by
    // the volume of track 3.
    varyInstrument();
    model.getTrack(2)->setLinearGroupActive(true);
    model.getTrack(5)->setLinearGroupActive(true);
    actions.saveSnapshot(4);
    model.getTrack(3)->setVolume(0.05f, true, false);

    // Wraps commands that open no undo step themselves. The function is captured by value because
    // the returned lambda runs later, when the argument is gone. Commands listed without the
    // wrapper bring their own step, and wrapping is not needed for them.
    const auto bracketed = [this](std::function<void()> f) { return [this, f] { edit(f); }; };
    struct Command
    {
        const char* name;
        std::function<void()> run;
        // When false, the run doesn't require different bytes before and after, but the single
        // undo step and the exact undo and redo are still checked.
        bool changes = true;
    };
    // The commands run in this order on the same model, and each round ends with a redo, so a
    // command starts from the result of the one before it.
    const std::vector<Command> commands{
        {"randomizeLane steps", [&] { controls.randomizeLane(KXSequencerMode::Steps, true); }},
        {"randomizeLane density", [&] { controls.randomizeLane(KXSequencerMode::Density, true); }},
        {"randomizeLane pitch", [&] { controls.randomizeLane(KXSequencerMode::Pitch, true); }},
        {"randomizeLane volume", [&] { controls.randomizeLane(KXSequencerMode::Volume, true); }},
        {"eraseTrack", [&] { controls.eraseTrack(2); }},
        {"resetSequencerLane", [&] { controls.resetSequencerLane(); }},
        {"randomize Smart resets the linear group",
         [&] { controls.randomize(0, false, true, KXDiceMode::Smart, KXGenerationSelection::All); }},
        {"randomize Remix", [&] { controls.randomize(0, false, true, KXDiceMode::Remix); }, false},
        {"swapTracks", bracketed([&] { model.swapTracks(0, 3); })},
        {"resetMixer", bracketed([&] { controls.resetMixer(); })},
        {"shiftForward", bracketed([&] { controls.shiftForward(); })},
        {"transposePattern", bracketed([&] { controls.transposePattern(true); })},
        {"copyColumns", bracketed([&] { controls.copyColumns(0, 5); })},
        {"setRangeStart", bracketed([&] { controls.setRangeStart(9); })},
        {"setRangeEnd", bracketed([&] { controls.setRangeEnd(12); })},
        {"loadSnapshot", [&] { actions.loadSnapshot(4); }},
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE(command.name);
        const auto before = instrumentBytes(model);
        const auto head = actions.getHead();
        command.run();
        const auto after = instrumentBytes(model);
        // The head is a ring index, hence the modulo: a step taken at slot 39 would bring it to 0.
        EXPECT_EQ(actions.getHead(), (head + 1) % KXActionManager::historySize) << "one undo step";
        if (command.changes)
            EXPECT_NE(before, after);

        // The undo must give the bytes from before the command and the redo those from after it,
        // so a field missing from the record shows up here as a difference.
        actions.undo();
        EXPECT_EQ(instrumentBytes(model), before);
        actions.redo();
        EXPECT_EQ(instrumentBytes(model), after);
    }
}

TEST_F(ActionManagerTest, RandomGenerationWithoutSourcePatternsMakesNoStep)
{
    // No preset has been saved in this test, so a Random generation finds no pattern to draw from.
    // It must then leave no empty undo step behind as well as no change.
    const auto before = instrumentBytes(model);
    controls.randomize(0, false, true, KXDiceMode::Random, KXGenerationSelection::All);
    EXPECT_EQ(actions.getHead(), 0);
    EXPECT_EQ(instrumentBytes(model), before);
}

TEST_F(ActionManagerTest, OneTrackGenerationResetsOnlyLinearGroupTracksInScope)
{
    varyInstrument();
    // Tracks 0, 2 and 5 are in the linear group, but the generation below addresses just one of
    // them.
    for (int t : {0, 2, 5})
        model.getTrack(t)->setLinearGroupActive(true);
    // Plain auto makes these copies, so they keep the old steps while the track itself changes.
    const auto steps0 = model.getTrack(0)->getSteps();
    const auto steps5 = model.getTrack(5)->getSteps();

    // The first argument counts tracks from 1, with 0 meaning all of them, so 3 addresses the
    // track at index 2. That one falls back to the default steps; the other two group members stay
    // as they were.
    controls.randomize(3, false, true, KXDiceMode::Smart, KXGenerationSelection::Pattern);
    EXPECT_EQ(model.getTrack(0)->getSteps(), steps0);
    EXPECT_EQ(model.getTrack(5)->getSteps(), steps5);
    EXPECT_EQ(model.getTrack(2)->getSteps(), KXTrackBase::defaultSteps());

    // A generation over all tracks with track 4 selected resets nothing.
    model.setSelectedTrack(4);
    // Track 2 still has the default steps from the reset above. Switching step 1 on makes it
    // differ, so a second reset would bring back steps2 and fail the last check.
    const auto steps2 = model.getTrack(2)->getSteps();
    model.getTrack(2)->setStepActive(1, true);
    controls.randomize(0, false, true, KXDiceMode::Smart, KXGenerationSelection::Pattern);
    EXPECT_NE(model.getTrack(2)->getSteps(), steps2);
}

TEST_F(ActionManagerTest, UndoRightAfterASnapshotRecallGoesBackToTheStateBeforeTheRecall)
{
    setVolumeStep(0.2f);
    actions.saveSnapshot(0);
    setVolumeStep(0.4f);
    setVolumeStep(0.6f); // running before the recall
    // The recall is an undo step of its own: it records the running 0.6 before it puts 0.2 in
    // place. Without that record the first undo would skip 0.6 and go straight to 0.4.
    actions.loadSnapshot(0);
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    EXPECT_EQ(actions.getCurrentSnapshot(), 0);
    EXPECT_FALSE(actions.edited);

    actions.undo();
    EXPECT_FLOAT_EQ(volume(), 0.6f) << "the state running at the recall";
    actions.undo();
    EXPECT_FLOAT_EQ(volume(), 0.4f);
    // The two redos go from 0.4 over 0.6 to 0.2, so the recalled state is itself held in the
    // history.
    actions.redo();
    actions.redo();
    EXPECT_FLOAT_EQ(volume(), 0.2f);
}

TEST_F(ActionManagerTest, EditsLeaveOrUpdateTheCurrentSnapshot)
{
    // Counts the history notifications, to show that one gesture gives one of them.
    struct Recorder : KXActionManager::Listener
    {
        void historyChanged() override { ++history; }
        int history = 0;
    } recorder;
    actions.addListener(&recorder);

    actions.saveSnapshot(2);
    // Saving the snapshot may have notified as well, so counting starts after it.
    recorder.history = 0;
    setVolumeStep(0.3f);
    // With autosave off, an edit detaches the running state from the snapshot. The stored volume
    // stays at the 0.9 it had when saved.
    EXPECT_EQ(actions.getCurrentSnapshot(), KXActionManager::noSnapshot);
    EXPECT_EQ(recorder.history, 1);
    EXPECT_FLOAT_EQ(actions.snapshotRecord(2)->tracks[0].volume, 0.9f);

    KXAppSettings::instance().autosaveRemix = true;
    actions.loadSnapshot(2);
    // The flag is cleared by hand so that finding it set afterwards proves the write at the end of
    // the edit set it.
    actions.getSnapshot(2).user = false;
    setVolumeStep(0.5f);
    EXPECT_EQ(actions.getCurrentSnapshot(), 2);
    EXPECT_FLOAT_EQ(actions.snapshotRecord(2)->tracks[0].volume, 0.5f) << "written back at endAction";
    EXPECT_TRUE(actions.getSnapshot(2).user);
    // The recorder is a local and goes away before the model does, so it must be taken off the
    // list first.
    actions.removeListener(&recorder);
}

TEST_F(ActionManagerTest, SnapshotRestoreLeavesTheSoundAndUndoRestoresIt)
{
    auto& track = *model.getTrack(1);
    actions.saveSnapshot(0);
    // One step changes the sound (tune and filter) and the pattern (step 3) together, so the
    // recall below can be seen to treat them differently.
    edit(
        [&]
        {
            track.setTune(5);
            track.setFilterFrequency(900.0f, true, false);
            track.setFilterActive(true, true, false);
            track.setStepActive(3, true);
        });
    // The recall takes step 3 back to inactive but leaves tune 5 and the filter as they are.
    actions.loadSnapshot(0);
    EXPECT_EQ(track.getTune(), 5);
    EXPECT_FLOAT_EQ(track.getFilterFrequency(), 900.0f);
    EXPECT_TRUE(track.isFilterActive());
    EXPECT_FALSE(track.getStep(3).active);
    // The first undo reverses the recall, the second the edit. The undo record does hold the
    // sound, so tune goes back to 0 and the filter off.
    actions.undo();
    actions.undo();
    EXPECT_EQ(track.getTune(), 0);
    EXPECT_FALSE(track.isFilterActive());
}

TEST_F(ActionManagerTest, LockedTrackDecidesQuantizationShuffleAndDelayOnUndo)
{
    auto& track = *model.getTrack(0);
    // The record made here is from before the lock, so it holds an unlocked track.
    edit([&] { track.setLockTrack(true); });
    // Locked now: an undo to the unlocked record leaves quantization and shuffle but sets delay.
    track.lockTrack = false;
    // These values are set outside a bracket and exist in no record. What is left of them after
    // the undo shows which fields it skipped: the 1/8 quantization and shuffle 20 stay, delay 40
    // becomes 0.
    track.setQuantization(NoteLength1_8, true, false);
    track.setShuffle(20.0);
    track.setDelay(40.0);
    track.lockTrack = true;
    actions.undo();
    EXPECT_FALSE(track.isLockTrack());
    EXPECT_EQ(track.getQuantization(), NoteLength1_8);
    EXPECT_DOUBLE_EQ(track.getShuffle(), 20.0);
    EXPECT_EQ(track.getDelay(), 0);
}

TEST_F(ActionManagerTest, UndoStepsFromOtherThreadsArePostedToTheMessageThread)
{
    varyInstrument();
    const auto before = instrumentBytes(model);
    // The thread calls both the bare brackets and two commands. The brackets are dropped, while
    // the commands are queued as whole steps, since a capture and its change must run together.
    std::thread other(
        [this]
        {
            actions.startAction(); // ignored: undo steps belong to the message thread
            actions.endAction();
            controls.randomizeLane(KXSequencerMode::Steps, true);
            controls.eraseTrack(4);
        });
    // Joining first means the model isn't read while the other thread may still be calling into
    // it, and that both commands are queued before the loop below runs.
    other.join();
    EXPECT_EQ(actions.getHead(), 0);
    EXPECT_EQ(instrumentBytes(model), before) << "nothing ran on the other thread";

    // Running the message loop carries out the two queued commands. Each makes one step, so the
    // head reaches 2 and two undos lead back to the start.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(actions.getHead(), 2);
    for (const auto& s : model.getTrack(4)->getSteps())
        EXPECT_FALSE(s.active);
    actions.undo();
    actions.undo();
    EXPECT_EQ(instrumentBytes(model), before);
}

// The plug-in state chunk of the model.
juce::MemoryBlock stateChunk(KXManager& model)
{
    // Unlike instrumentBytes, this goes through the model's own saveState, so it covers what a
    // saved session would hold.
    juce::MemoryBlock block;
    EXPECT_TRUE(vek::writeDocument(block, [&](vek::Writer& w) { model.saveState(w, false); }));
    return block;
}

TEST_F(ActionManagerTest, SeededRandomWalkKeepsTheInstrumentConsistent)
{
    // The fixed seed gives the same sequence of operations on each run, so the operation number in
    // a failure message can be found again.
    juce::Random random(20261216);

    // A small preset library for the generations to draw from: four busy patterns in two genres,
    // removed again so that later models of this process start without it.
    struct Library
    {
        // Cleanup sits in a destructor because a failing ASSERT returns from the test at once, and
        // the preset files would otherwise stay behind.
        ~Library()
        {
            for (int k = 0; k < 4; ++k)
                presets.getPresetFile("UWalk " + juce::String(k)).deleteFile();
        }
        KXPresetManager& presets;
    } library{model.getPresetManager()};
    for (int k = 0; k < 4; ++k)
    {
        // The seeds overlap on purpose of variety: track 3 of preset 0 and track 0 of preset 1
        // both use 3. The edits are unbracketed, so filling the library adds no undo step.
        for (int t = 0; t < NumTracks; ++t)
            testing_support::setVariedSteps(*model.getTrack(t), t + 3 * k);
        ASSERT_TRUE(model.getPresetManager().savePreset("UWalk " + juce::String(k),
                                                        {(uint8_t)(3 + k % 2), 0, 0}, true));
    }
    ASSERT_FALSE(model.getPresetManager().isIndexEmpty());
    // Presets 1 and 2 come from different genres (4 and 3), so each genre has one preset marked
    // smart.
    model.getPresetManager().setSmart("UWalk 1", true);
    model.getPresetManager().setSmart("UWalk 2", true);

    // past ends with the state the next undo must restore, future with the one the next redo must
    // restore, and current is what the instrument should be now.
    std::vector<juce::MemoryBlock> past, future; // the undo model: states before each open step
    auto current = instrumentBytes(model);
    // Colour and icon belong to the track's position, so they are noted once and must still match
    // after swaps, undos and generations.
    std::array<uint8_t, NumTracks> colours{};
    std::array<juce::String, NumTracks> icons;
    for (int t = 0; t < NumTracks; ++t)
    {
        colours[(size_t)t] = model.getTrack(t)->getColourIndex();
        icons[(size_t)t] = model.getTrack(t)->getIconName();
    }

    // Books one finished step: the old current becomes the newest undo state, the oldest is
    // dropped beyond 39, and the redo states are gone. The new current is read from the model, so
    // a wrong edit isn't caught here; a wrong undo or redo is.
    const auto stepDone = [&]
    {
        past.push_back(current);
        if (past.size() > (size_t)KXActionManager::maxUndoDepth)
            past.erase(past.begin());
        future.clear();
        current = instrumentBytes(model);
    };

    for (int i = 0; i < 2500; ++i)
    {
        auto& track = *model.getTrack(random.nextInt(NumTracks));
        const auto step = (uint8_t)random.nextInt(NumSteps);
        const int kind = random.nextInt(17);
        switch (kind)
        {
        case 14:
        case 15:
        {
            // A generation of one track or all, in any mode; Random draws from the library.
            const auto head = actions.getHead();
            const auto mode = (KXDiceMode)random.nextInt(3);
            const auto selection =
                mode == KXDiceMode::Remix ? KXGenerationSelection::Pattern : (KXGenerationSelection)random.nextInt(3);
            // The head alone isn't enough: with head 3 and depth 1, a step first moves the head
            // back to 2 and then on to 3, so just the depth has changed, from 1 to 0.
            const auto depth = actions.getUndoDepth();
            controls.randomize((uint8_t)random.nextInt(NumTracks + 1), false, true, mode, selection);
            // A step moves the head, or drops the redo states and lands where the head was.
            if (actions.getHead() != head || actions.getUndoDepth() != depth)
                stepDone();
            break;
        }
        case 16:
        {
            // The state chunk reads back to the same bytes. Loading it starts a new history.
            const auto saved = stateChunk(model);
            model.loadState(saved.getData(), saved.getSize(), false, LoadingMode::Everything);
            ASSERT_EQ(stateChunk(model), saved) << "operation " << i;
            past.clear();
            future.clear();
            current = instrumentBytes(model);
            break;
        }
        case 0:
        case 1:
            edit([&] { track.setStepActive(step, !track.getStep(step).active); });
            stepDone();
            break;
        case 2:
            // The new pitch can equal the old one. A closed bracket still counts as a step then,
            // so stepDone runs without a comparison.
            edit([&] { track.setStepPitch(step, (uint8_t)random.nextInt(128)); });
            stepDone();
            break;
        case 3:
            controls.randomizeLane((KXSequencerMode)random.nextInt(5), true);
            stepDone();
            break;
        case 4:
        {
            const auto a = (uint8_t)random.nextInt(NumTracks);
            const auto b = (uint8_t)random.nextInt(NumTracks);
            if (a != b)
            {
                edit([&] { model.swapTracks(a, b); });
                stepDone();
            }
            break;
        }
        case 5:
            // Saving a snapshot changes neither list, so the checks after the switch require that
            // it adds no step and keeps the redo states.
            actions.saveSnapshot((uint8_t)random.nextInt(KXActionManager::numSnapshots));
            break;
        case 6:
        {
            const auto slot = (uint8_t)random.nextInt(KXActionManager::numSnapshots);
            // Empty slots are passed over, since stepDone may be called only when a recall really
            // took place.
            if (actions.getSnapshot(slot).initialized)
            {
                actions.loadSnapshot(slot);
                stepDone();
            }
            break;
        }
        case 7:
            // Like saving, the snapshot operations in this and the next two cases must leave the
            // instrument and the redo states untouched, whichever slots they hit.
            actions.moveSnapshot((uint8_t)random.nextInt(24), (uint8_t)random.nextInt(24));
            break;
        case 8:
            actions.resetSnapshot((uint8_t)random.nextInt(24));
            break;
        case 9:
            actions.generateSnapshot((uint8_t)random.nextInt(24));
            break;
        case 10:
        case 11:
            // Undo is called even with an empty history. The lists then stay as they are, and the
            // checks below demand that the model does nothing too.
            actions.undo();
            if (!past.empty() && (int)future.size() < KXActionManager::maxUndoDepth)
            {
                future.push_back(current);
                current = past.back();
                past.pop_back();
            }
            break;
        case 12:
            actions.redo();
            if (!future.empty())
            {
                // No trimming is needed: undo and redo just move states between the lists, and
                // stepDone leaves at most 39 in past with future empty, so together they can't
                // exceed 39.
                past.push_back(current);
                current = future.back();
                future.pop_back();
            }
            break;
        // Kind 13 has no case of its own and ends up here together with its volume change between
        // 0 and 0.99.
        default:
            edit([&] { track.setVolume((float)random.nextInt(100) / 100.0f, true, false); });
            stepDone();
            break;
        }

        // ASSERT stops the walk at the first difference, because later operations would only
        // repeat the same error with misleading numbers.
        ASSERT_EQ(instrumentBytes(model), current) << "operation " << i << " kind " << kind;
        ASSERT_LT(actions.getHead(), KXActionManager::historySize);
        ASSERT_EQ(actions.getUndoDepth(), (int)future.size());
        ASSERT_FALSE(actions.isActionOpen());
        for (int t = 0; t < NumTracks; ++t)
        {
            // Swaps and restores move contents between tracks. The index held by the track, its
            // sample and its dice must keep naming the position, or later calls would reach the
            // wrong track.
            auto& each = *model.getTrack(t);
            ASSERT_EQ(each.getIndex(), t);
            ASSERT_EQ(each.getSample().getTrackIndex(), t);
            ASSERT_EQ(each.getDice().getTrackIndex(), t);
            ASSERT_EQ(each.getColourIndex(), colours[(size_t)t]);
            ASSERT_EQ(each.getIconName(), icons[(size_t)t]);
            // Sanitizing a stored pattern must change nothing, so no operation has left step
            // values outside what the track accepts.
            ASSERT_EQ(KXTrack::sanitizedPattern(each.getSteps()), each.getSteps());
        }
    }
}

TEST(ActionManagerWithAudio, EditsUndoAndSwapsWhileTheAudioBlockRuns)
{
    KXAppSettings::instance().autosaveRemix = false;
    // The processor takes its wrapper type from this setting while it is constructed. It is put
    // back right after, so that processors built later in this process don't inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    KXProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.prepareToPlay(44100.0, 128);
    auto& model = processor.getManager();
    auto& actions = model.getActionManager();
    // No host supplies a position here, so the transport runs on its own; otherwise the blocks
    // would not play while the edits go on.
    model.getTransport().setSyncToHost(false, false);
    model.getTransport().setPlaying(true, false, true);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 128);
            juce::MidiBuffer midi;
            while (!stop)
            {
                // The lock is held for one block at a time, as a plug-in wrapper does, and let go
                // between blocks so that an edit waiting for it can get in.
                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
                // The same buffer goes into the next block, where leftover output events would be
                // taken as input.
                midi.clear();
            }
        });

    juce::Random random(7);
    for (int i = 0; i < 400; ++i)
    {
        auto& track = *model.getTrack(random.nextInt(NumTracks));
        switch (random.nextInt(6))
        {
        case 0:
            actions.startAction();
            track.setStepActive((uint8_t)random.nextInt(NumSteps), true);
            actions.endAction();
            break;
        case 1:
            model.getControlsManager().randomizeLane((KXSequencerMode)random.nextInt(5), true);
            break;
        case 2:
        {
            const auto a = (uint8_t)random.nextInt(NumTracks);
            // The offset from a runs from 1 to NumTracks - 1, so after the wrap b is a valid track
            // and differs from a.
            const auto b = (uint8_t)((a + 1 + random.nextInt(NumTracks - 1)) % NumTracks);
            actions.startAction();
            model.swapTracks(a, b);
            actions.endAction();
            break;
        }
        case 3:
            actions.undo();
            break;
        case 4:
            actions.redo();
            break;
        default:
            // Saving first makes sure the slot is filled, so the recall restores a full pattern
            // while the audio thread is reading.
            actions.saveSnapshot(0);
            actions.loadSnapshot(0);
            break;
        }
    }
    // The flag must be set before the join, or the audio loop would not end. After the join this
    // thread alone uses the model, and the checks need no lock.
    stop = true;
    audio.join();
    // Delivers messages the edits may have posted while the processor still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(model.getTrack(t)->getIndex(), t);
    EXPECT_FALSE(actions.isActionOpen());
}
