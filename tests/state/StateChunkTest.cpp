// The plug-in state chunk: a restored instrument saves the very bytes it was given; newer, damaged,
// truncated and mutated chunks change nothing and reach the user as a popup, never the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <thread>

#include "engine/track/KXTrackStateRecord.h"
#include "library/KXLibraryLocations.h"
#include "midi/KXMidiManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXProcessor.h"
#include "support/ApplicationDataFolder.h"
#include "support/documents/Documents.h"
#include "testing/TempFolder.h"
#include "testing/VariedPattern.h"

namespace
{
using namespace vek::literals;

// Takes state chunks out of one plug-in instance, restores them into another and compares the
// bytes that one saves with the bytes it was given. One fixture edits a source far from its
// defaults, over a preset library of its own, and keeps its chunk; another builds chunks by hand.
// Refusals are counted as popups waiting in the restored instance. Instances are built as VST3
// plug-ins: the wrapper type is set for the next construction and must be set back, or processors
// made later on this thread would take it too.
std::unique_ptr<KXProcessor> makePluginProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<KXProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

juce::MemoryBlock chunkOf(KXProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(KXProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), (int)block.getSize());
}

// Counts without removing anything, so the number grows over a test: two refused restores give 2.
int popupsOf(KXProcessor& processor, KXPopupType type)
{
    int n = 0;
    for (const auto& popup : processor.getManager().getPopupController().getPendingPopups())
        n += popup->type == type ? 1 : 0;
    return n;
}

// Offset of the payload of a one-byte property, found by its key, type and size in the bytes.
size_t smallPropertyPayload(const juce::MemoryBlock& block, uint32_t key)
{
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    // The bound keeps the result inside the block: with exactly eight bytes left, the payload at i
    // + 7 is the last of them.
    for (size_t i = 0; i + 8 <= block.getSize(); ++i)
    {
        uint32_t id;
        // Copied because the key can start at any byte, where reading it through a uint32_t
        // pointer might be misaligned. The comparison uses the byte order of the machine.
        std::memcpy(&id, bytes + i, 4);
        if (id == key && bytes[i + 4] == 16 && bytes[i + 5] == 1)
            return i + 7;
    }
    // Zero can stand for not found, because the earliest possible match gives 7.
    return 0;
}

// Puts a processor into a state far from the defaults, touching every section of the chunk.
void editEverything(KXProcessor& processor)
{
    auto& model = processor.getManager();
    // Most values follow the track number, so a restore that swapped two tracks would change the
    // bytes. Pan, for example, runs from -20 on track 0 to 15 on track 7, and the range end from
    // 20 to 27.
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *model.getTrack(t);
        testing_support::setVariedSteps(track, t);
        track.setVolume(0.1f * (float)(t + 1), true, false);
        track.setPan((int8_t)(t * 5 - 20), true, false);
        // The remainder keeps the cast inside the enum even if there are fewer note lengths than
        // tracks.
        track.setQuantization((KXNoteLength)(t % NumNoteLengths), true, false);
        track.setDelay(10.0 * t);
        track.setShuffle(5.0 * t);
        track.setTune(t - 4);
        track.setFilterFrequency(500.0f + 100.0f * (float)t, true, false);
        track.setFilterActive(t % 2 == 0, true, false);
        track.setInfinity(t == 3, true);
        track.setInfinityTimes((uint8_t)(t + 2), true);
        track.setRangeEnd((uint8_t)(20 + t), true);
        track.getDice().setPitchScaleId((uint16_t)(t + 3));
        track.getDice().setLockPitch(t == 1);
    }
    model.getTrack(2)->setMute(true, true, false, false);
    model.getTrack(5)->setSolo(true, true, false, false);

    model.setSelectedTrack(3);
    model.setSequencerMode(KXSequencerMode::Pitch);
    model.setGlobalComplexityPercentage(70, true, false);
    model.setMasterVolume(0.55f, false);
    model.editorWidth = 900;
    model.editorHeight = 640;
    // Genres selected, but the A.I. switch off again: a restore must keep both as they are.
    model.getPresetManager().toggleGenreRandomTag(10, true);
    // Selected as 10 and then 3, while the restore test expects the list as 3, 10.
    model.getPresetManager().toggleGenreRandomTag(3, true);
    model.setAiActive(false);
    model.setDiceMode(KXDiceMode::Smart);
    model.setGenerationSelection(KXGenerationSelection::Sounds);
    // Names the preset that TestLibrary writes as "My Groove", here with a leading U.
    model.getPresetManager().restoreLoadedPreset("UMy Groove");

    auto& transport = processor.getTransport();
    // A chunk holds no tempo while the transport follows the host, so sync has to be off for 133.5
    // to be stored.
    transport.setSyncToHost(false, true);
    transport.setTempo(133.5, true);

    auto& performance = model.getPerformanceManager();
    performance.setHoldCue(true);
    performance.setQuantMode(true);
    performance.setSnapshotAction(KXSnapshotAction::Lock);

    auto& midi = model.getMidiManager();
    midi.setMidiCCChannel(5);
    midi.setMidiImportNotes(2, 40);
    midi.setPerformanceChannel(1, 3);
    midi.setPerformanceOctave(3, 7);
    midi.setMidiOutputChannel(4, 12);
    midi.setPluginMidiOutputTrack(3);

    processor.setTrackCue(2, true);
    processor.setTrackSolo(4, true);
    // Saved after the cue on track 2 and the solo on track 4, because the tests look for both
    // flags in the record of slot 5.
    model.getActionManager().saveSnapshot(5);
    // A slot that is locked but holds nothing, to show that the lock is stored apart from the
    // contents.
    model.getActionManager().getSnapshot(7).lock = true;
}

// A preset library of its own, holding the preset the tests name and presets of the genres they
// select: the library selects only genres it holds and makes current only presets it can read.
struct TestLibrary
{
    // The members are built before this body runs, so both folder overrides are already in force
    // when the presets are written.
    TestLibrary()
    {
        writePreset("My Groove", {0, 0, 0});
        // Genres 3 and 10 are the ones editEverything selects; 20 is for the test that gives the
        // target a different selection first.
        for (uint8_t genre : {3, 10, 20})
            writePreset("Genre " + juce::String(genre), {genre, 0, 0});
    }
    ~TestLibrary() { home.deleteRecursively(); }

    void writePreset(const juce::String& name, const std::array<uint8_t, 3>& genres)
    {
        // Has to lie under the folder that the appData override names, or the presets would end up
        // outside the library under test.
        const auto file = home.getChildFile("AppData/Presets/User").getChildFile(name + ".kxp");
        file.getParentDirectory().createDirectory();
        vek::writeDocumentFile(file,
                               [&](vek::Writer& w)
                               {
                                   w.writeBytes3Property("genreTags"_key, genres);
                                   w.writeByteProperty("complexity"_key, 1);
                                   for (unsigned t = 0; t < NumTracks; ++t)
                                   {
                                       auto track = w.object(vek::indexedKey("track", t));
                                       // The tests use the name and the genres of a preset, so the
                                       // tracks just take their defaults.
                                       KXTrackStateRecord::defaultsFor((uint8_t)t).write(track);
                                   }
                               });
    }

    // The two overrides take their paths from this folder, so it must be declared before them.
    juce::File home = testing_support::makeUniqueTempFolder("StateChunk");
    vek::ScopedApplicationDataFolderOverride appData{home.getChildFile("AppData")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride library{home.getChildFile("Music")};
};

class StateChunk : public ::testing::Test
{
protected:
    StateChunk()
    {
        // Only the source is edited. The target stays as it was constructed, so a value that shows
        // up there has come from a chunk.
        editEverything(*source);
        chunk = chunkOf(*source);
    }

    TestLibrary library; // first: the processors are built on it
    std::unique_ptr<KXProcessor> source = makePluginProcessor();
    std::unique_ptr<KXProcessor> target = makePluginProcessor();
    juce::MemoryBlock chunk;
};
} // namespace

TEST_F(StateChunk, RestoredInstrumentSavesTheSameBytes)
{
    restore(*target, chunk);
    EXPECT_EQ(popupsOf(*target, KXPopupType::presetLoadError), 0);
    // Equal bytes alone would not reveal a setting that is neither saved nor loaded, so the checks
    // that follow compare the target with the values editEverything set.
    EXPECT_EQ(chunkOf(*target), chunk);

    auto& model = target->getManager();
    EXPECT_EQ(model.selectedTrack.load(), 3);
    EXPECT_EQ(model.sequencerMode.load(), KXSequencerMode::Pitch);
    EXPECT_EQ(model.diceMode.load(), KXDiceMode::Smart);
    EXPECT_EQ(model.generationSelection.load(), KXGenerationSelection::Sounds);
    EXPECT_FALSE(model.aiActive.load());
    EXPECT_EQ(model.getPresetManager().getSelectedGenreRandomTags(), (std::vector<uint8_t>{3, 10}));
    EXPECT_EQ(model.getPresetManager().getCurrentPreset(), "UMy Groove");
    EXPECT_EQ(model.globalComplexityPercentage.load(), 70);
    EXPECT_FLOAT_EQ(model.masterVolume.load(), 0.55f);
    EXPECT_EQ(model.editorWidth.load(), 900);
    EXPECT_FALSE(target->getTransport().syncToHost);
    EXPECT_DOUBLE_EQ(target->getTransport().tempo, 133.5);
    EXPECT_TRUE(model.getPerformanceManager().isHoldCue());
    EXPECT_EQ(model.getPerformanceManager().getSnapshotAction(), KXSnapshotAction::Lock);
    EXPECT_EQ(model.getMidiManager().midiCCChannel.load(), 5);
    EXPECT_EQ(model.getMidiManager().pluginMidiOutputTrack.load(), 3);
    EXPECT_EQ(model.getMidiManager().getTrackChannel(4), 12);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(model.getTrack(t)->getSteps(), source->getManager().getTrack(t)->getSteps()) << t;
    EXPECT_TRUE(model.getTrack(2)->isMute());

    EXPECT_TRUE(model.getActionManager().getSnapshot(5).initialized);
    EXPECT_TRUE(model.getActionManager().getSnapshot(5).user);
    const auto snapshot = model.getActionManager().snapshotRecord(5);
    EXPECT_EQ(snapshot->cueFlags[2], 1);
    EXPECT_EQ(snapshot->soloFlags[4], 1);
    EXPECT_EQ(snapshot->tracks[1].steps, source->getManager().getTrack(1)->getSteps());
    EXPECT_TRUE(model.getActionManager().getSnapshot(7).lock);
    EXPECT_FALSE(model.getActionManager().getSnapshot(7).initialized);
}

TEST_F(StateChunk, RestoringOverAnotherStateGivesTheSameBytes)
{
    // The target first runs a different state, with genres of its own selected.
    target->getManager().getPresetManager().toggleGenreRandomTag(20, true);
    // Slot 2 is empty in the chunk and genre 20 is not among its genres 3 and 10, so a restore
    // that merged instead of replacing would leave one of them behind.
    target->getManager().getActionManager().saveSnapshot(2);
    restore(*target, chunk);
    EXPECT_EQ(chunkOf(*target), chunk);
}

TEST_F(StateChunk, LockedMidiNotesRestoreAsStoredIntoAnInstanceThatHasThemLocked)
{
    // Locked after the pattern was made: the stored pitches are not the fixed pitch.
    auto& model = source->getManager();
    model.setLockMidiOutputNotes(true);
    for (int t = 0; t < NumTracks; ++t)
        model.getTrack(t)->getDice().setFixedValueStepper(KXSequencerMode::Pitch, 40 + t, false, false, true);
    const auto locked = chunkOf(*source);

    // Into the same instance, and into one that locks other notes.
    target->getManager().setLockMidiOutputNotes(true);
    // The target locks track 0 to 90 where the chunk has 40. Had the restore applied either fixed
    // pitch to the steps, the saved bytes would differ from the stored ones.
    target->getManager().getTrack(0)->getDice().setFixedValueStepper(KXSequencerMode::Pitch, 90, false, false,
                                                                     true);
    // The source comes first and takes its own chunk back, so it can still serve as the reference
    // for the target's steps.
    for (auto* instance : {source.get(), target.get()})
    {
        restore(*instance, locked);
        EXPECT_EQ(chunkOf(*instance), locked);
        EXPECT_TRUE(instance->getManager().lockMidiOutputNotes.load());
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_EQ(instance->getManager().getTrack(t)->getSteps(), model.getTrack(t)->getSteps()) << t;
    }
}

TEST_F(StateChunk, StatesLoadedOnAnotherThreadWhileTheMessageLoopRunsAreSafe)
{
    // As a host restores state from a thread of its own while the message thread delivers what
    // the loads queued: no object made for a load may leave a delivery behind.
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            // Even rounds restore the stored chunk and odd ones a chunk saved on this thread, so
            // saving runs here too. Round 149 is the last and is odd, so the final comparison also
            // needs the source to save the same bytes as at the start.
            for (int i = 0; i < 150; ++i)
                restore(*target, i % 2 == 0 ? chunk : chunkOf(*source));
            done = true;
        });
    // Joining straight away would leave the message loop standing, and the loads would never meet
    // a delivery.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    host.join();

    // Loads may leave jobs in the pool after the host thread has ended. The wait is bounded at 500
    // turns of 5 ms, about 2.5 seconds, so a stuck job cannot hang the test.
    const auto idle = [&] { return target->getManager().getPool().getNumJobs() == 0; };
    for (int i = 0; i < 500 && !idle(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    // One more stretch of dispatching, for messages that the last jobs posted as they finished.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(chunkOf(*target), chunk);
}

TEST_F(StateChunk, NewerVersionsAreRefusedAndChangeNothing)
{
    const auto before = chunkOf(*target);
    const auto versionAt = smallPropertyPayload(chunk, "stateVersion"_key);
    ASSERT_NE(versionAt, 0u);
    // Fixes the starting point: the program writes version 2, so 3 is the nearest newer one and
    // 255 the highest a byte can hold.
    ASSERT_EQ(static_cast<const uint8_t*>(chunk.getData())[versionAt], 2);

    for (uint8_t version : {3, 255})
    {
        auto newer = chunk;
        static_cast<uint8_t*>(newer.getData())[versionAt] = version;
        restore(*target, newer);
        EXPECT_EQ(chunkOf(*target), before) << (int)version;
    }
    EXPECT_EQ(popupsOf(*target, KXPopupType::newerVersionState), 2);
    EXPECT_EQ(juce::String(KXPopupController::catalogue(KXPopupType::newerVersionState).leadingText),
              "Preset or plugin state was saved with the newer version of Brevonix 4");

    auto older = chunk;
    // The same single byte is changed as above and this chunk loads, so the two refusals came from
    // the version number and not from the bytes having been altered.
    static_cast<uint8_t*>(older.getData())[versionAt] = 1;
    restore(*target, older);
    EXPECT_EQ(chunkOf(*target), chunk) << "an older version loads";
}

TEST_F(StateChunk, EveryTruncationKeepsTheRunningState)
{
    const auto before = chunkOf(*target);
    // The buffer stays whole and only the length passed on shrinks, so each proper prefix is
    // tried, from one byte up to all but the last.
    for (size_t length = 1; length < chunk.getSize(); ++length)
        target->setStateInformation(chunk.getData(), (int)length);
    EXPECT_EQ(chunkOf(*target), before);
    // Lengths 1 to size - 1 are each refused with one popup; a chunk of 100 bytes would give 99.
    EXPECT_EQ(popupsOf(*target, KXPopupType::presetLoadError), (int)chunk.getSize() - 1);
}

TEST_F(StateChunk, MutatedChunksNeverHalfApply)
{
    // Bytes changed at random: a chunk that is refused leaves the state as it was, one that is taken
    // leaves a state that saves and restores to itself.
    juce::Random random(20260101);
    auto& model = target->getManager();
    // A separate instance, so that saving and restoring an accepted state is tried on one that did
    // not take the mutated chunk itself.
    auto checker = makePluginProcessor();
    int refused = 0;
    for (int round = 0; round < 300; ++round)
    {
        auto mutated = chunk;
        auto* bytes = static_cast<uint8_t*>(mutated.getData());
        // One to four writes. They may hit the same byte or repeat the value already there, so a
        // round can end up with an unchanged chunk, which then counts as accepted.
        const int changes = 1 + random.nextInt(4);
        for (int c = 0; c < changes; ++c)
            bytes[random.nextInt((int)mutated.getSize())] = (uint8_t)random.nextInt(256);

        // Taken anew in each round, because an accepted chunk changes the target for the rounds
        // after it.
        const auto before = chunkOf(*target);
        const auto popupsBefore = model.getPopupController().getPendingPopups().size();
        restore(*target, mutated);
        const auto after = chunkOf(*target);
        // A new popup is the only sign of a refusal that the test can see, since restoring returns
        // nothing.
        if (model.getPopupController().getPendingPopups().size() != popupsBefore)
        {
            ++refused;
            EXPECT_EQ(after, before) << "round " << round;
        }
        else
        {
            // The result is not compared with the mutated bytes, because loading may have limited
            // or replaced a value. What the target saves afterwards has to be stable.
            restore(*checker, after);
            EXPECT_EQ(chunkOf(*checker), after) << "round " << round;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    // The two bounds together make sure that both branches above ran at least once.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 300);
}

TEST(StateChunkContent, FollowingTheHostStoresNoTempoAndPresetsHoldNoChunkEntries)
{
    auto processor = makePluginProcessor();
    auto& model = processor->getManager();
    const auto chunk = chunkOf(*processor);
    juce::MemoryInputStream in(chunk, false);
    const vek::Reader root(in);
    EXPECT_TRUE(root.readBoolProperty("isSync"_key, false));
    // Asks whether the entry exists at all; reading it with a fallback value would hide that it is
    // missing.
    EXPECT_FALSE(root.findElement("tempo"_key).has_value());
    EXPECT_TRUE(root.findObject("midi"_key).has_value());
    EXPECT_EQ(root.readStringProperty("plugin"_key, {}), "Brevonix 4");
    EXPECT_EQ(root.readIntProperty("pluginVersion"_key, 0), 262153);

    juce::MemoryBlock preset;
    // The true asks for a preset instead of a plug-in chunk, and loadState takes the same flag in
    // the next test.
    ASSERT_TRUE(vek::writeDocument(preset, [&model](vek::Writer& w) { model.saveState(w, true); }));
    juce::MemoryInputStream presetIn(preset, false);
    const vek::Reader presetRoot(presetIn);
    for (auto key : {"isSync"_key, "selected-track"_key, "editor-width"_key, "midi"_key, "dice-mode"_key,
                     "selectedGenreRandomTags"_key, "lockMidiOutNotes"_key})
        EXPECT_FALSE(presetRoot.findElement(key).has_value());
    for (auto key : {"track-7"_key, "performance"_key, "performance-mode"_key, "snapshots"_key,
                     "master-Volume"_key, "global-complexity-percentage"_key, "stateVersion"_key})
        EXPECT_TRUE(presetRoot.findElement(key).has_value());
}

TEST(StateChunkContent, PresetLoadsKeepTheChunkEntriesAndModesKeepWhatTheyDoNotCover)
{
    auto source = makePluginProcessor();
    editEverything(*source);
    juce::MemoryBlock preset;
    ASSERT_TRUE(vek::writeDocument(preset, [&](vek::Writer& w) { source->getManager().saveState(w, true); }));

    auto target = makePluginProcessor();
    auto& model = target->getManager();
    model.setSelectedTrack(6);
    model.setMasterVolume(0.2f, false);
    // Filled only in the target, while the preset brings slot 5, so the two slots show whether a
    // load kept or replaced the snapshots.
    model.getActionManager().saveSnapshot(1);

    // Only the steps come in with this mode: the master volume stays at 0.2, although the preset
    // holds 0.55, and slot 1 stays filled.
    model.loadState(preset.getData(), preset.getSize(), true, LoadingMode::PatternOnly);
    EXPECT_EQ(model.getTrack(3)->getSteps(), source->getManager().getTrack(3)->getSteps());
    EXPECT_FLOAT_EQ(model.masterVolume.load(), 0.2f);
    EXPECT_TRUE(model.getActionManager().getSnapshot(1).initialized);

    model.loadState(preset.getData(), preset.getSize(), true, LoadingMode::Everything);
    EXPECT_EQ(model.selectedTrack.load(), 6) << "a preset carries no selected track";
    EXPECT_FLOAT_EQ(model.masterVolume.load(), 0.55f);
    EXPECT_FALSE(model.getActionManager().getSnapshot(1).initialized);
    EXPECT_TRUE(model.getActionManager().getSnapshot(5).initialized);
}

// Documents written by hand, to hold what this program never writes.
class HandWrittenChunk : public ::testing::Test
{
protected:
    // A chunk of the donor's tracks and MIDI section with the given extra root entries.
    juce::MemoryBlock document(const std::function<void(vek::Writer&)>& extra, bool withTrack5 = true)
    {
        juce::MemoryBlock block;
        vek::writeDocument(block,
                           [&](vek::Writer& w)
                           {
                               for (int n = 0; n < NumTracks; ++n)
                               {
                                   // Skipping track 5 leaves a well-formed document that is
                                   // incomplete.
                                   if (n == 5 && !withTrack5)
                                       continue;
                                   auto track = w.object(vek::indexedKey("track", (unsigned)n));
                                   // Saved by a real track, so these parts are valid and a test's
                                   // result depends on the entries it adds itself.
                                   donor->getManager().getTrack(n)->saveState(track);
                               }
                               {
                                   // The inner block closes the section before further root
                                   // entries are written.
                                   auto midi = w.object("midi"_key);
                                   donor->getManager().getMidiManager().saveState(midi);
                               }
                               // A sequence of no elements: the chunk selects no genre, and the
                               // callback supplies the element type.
                               w.writeSequence<uint8_t>("selectedGenreRandomTags"_key, 0,
                                                        [](size_t) { return std::make_tuple(uint8_t{0}); });
                               extra(w);
                               w.writeByteProperty("stateVersion"_key, 2);
                           });
        return block;
    }

    std::unique_ptr<KXProcessor> donor = makePluginProcessor();
    std::unique_ptr<KXProcessor> target = makePluginProcessor();
};

TEST_F(HandWrittenChunk, OutOfRangeValuesTakeTheirDefaultsOrLimits)
{
    const auto block = document(
        [](vek::Writer& w)
        {
            w.writeByteProperty("selected-track"_key, 20);
            w.writeEnumProperty("sequencer-mode"_key, uint8_t{9});
            w.writeEnumProperty("dice-mode"_key, uint8_t{7});
            w.writeEnumProperty("generation-selection"_key, uint8_t{200});
            // Complexity is limited and not reset, so 250 becomes 100. Other entries fall back to
            // defaults: a tempo of -5 gives 120 and an editor width of -1 gives 1024.
            w.writeByteProperty("global-complexity-percentage"_key, 250);
            // NaN compares false with any bound, so a plain range comparison may let it through;
            // the default of 0.9 is expected instead.
            w.writeFloatProperty("master-Volume"_key, std::nanf(""));
            w.writeBoolProperty("isSync"_key, false);
            w.writeDoubleProperty("tempo"_key, -5.0);
            w.writeIntProperty("editor-width"_key, -1);
        });
    auto& model = target->getManager();
    // Set to 4 so that the 0 expected after the restore cannot be a value left from before.
    model.setSelectedTrack(4);
    restore(*target, block);
    EXPECT_EQ(popupsOf(*target, KXPopupType::presetLoadError), 0);
    EXPECT_EQ(model.selectedTrack.load(), 0);
    EXPECT_EQ(model.sequencerMode.load(), KXSequencerMode::Steps);
    EXPECT_EQ(model.diceMode.load(), KXDiceMode::Random);
    EXPECT_EQ(model.generationSelection.load(), KXGenerationSelection::All);
    EXPECT_EQ(model.globalComplexityPercentage.load(), 100);
    EXPECT_FLOAT_EQ(model.masterVolume.load(), 0.9f);
    EXPECT_FALSE(target->getTransport().syncToHost);
    EXPECT_DOUBLE_EQ(target->getTransport().tempo, 120.0);
    EXPECT_EQ(model.editorWidth.load(), 1024);
    EXPECT_TRUE(target->getTransport().manualTrigger) << "no \"performance-mode\" switches it on";
    for (int slot = 0; slot < KXActionManager::numSnapshots; ++slot)
        EXPECT_FALSE(model.getActionManager().getSnapshot(slot).initialized) << "no snapshot section";
}

TEST_F(HandWrittenChunk, AiActiveWithRemixEndsInRemix)
{
    const auto block = document(
        [](vek::Writer& w)
        {
            // Each entry is acceptable by itself, but the two cannot hold together: the dice mode
            // is kept and the A.I. switch gives way.
            w.writeBoolProperty("ai-active"_key, true);
            w.writeEnumProperty("dice-mode"_key, KXDiceMode::Remix);
            w.writeEnumProperty("generation-selection"_key, KXGenerationSelection::Pattern);
        });
    restore(*target, block);
    EXPECT_EQ(target->getManager().diceMode.load(), KXDiceMode::Remix);
    EXPECT_FALSE(target->getManager().aiActive.load());
}

TEST_F(HandWrittenChunk, MissingTrackChangesNothing)
{
    // Makes the target differ from the donor's tracks. Tracks 0 to 4 come before the missing one
    // in the document, so a load that applied them as it read would lose this step.
    target->getManager().getTrack(0)->setStepActive(9, true);
    const auto before = chunkOf(*target);
    restore(*target, document([](vek::Writer&) {}, false));
    EXPECT_EQ(chunkOf(*target), before);
    EXPECT_EQ(popupsOf(*target, KXPopupType::presetLoadError), 1);
}

TEST_F(HandWrittenChunk, SnapshotFlagsOfTheWrongLengthReadAsOff)
{
    const auto steps = KXTrackBase::defaultSteps();
    auto writeSlot = [&](vek::Writer& slots, int n, size_t soloLength, size_t cueLength, bool withTrack5)
    {
        auto slot = slots.object(vek::indexedKey("S", (unsigned)n));
        slot.writeBoolProperty("user"_key, true);
        slot.writeBoolProperty("lock"_key, true);
        slot.writeBoolProperty("initialized"_key, true);
        // Nine ones, enough for the longer of the two lists; the length passed along decides how
        // many of them are written.
        const std::array<uint8_t, 9> ones{1, 1, 1, 1, 1, 1, 1, 1, 1};
        slot.writeBytesProperty("soloFlags"_key, ones.data(), soloLength);
        slot.writeBytesProperty("cueFlags"_key, ones.data(), cueLength);
        for (int t = 0; t < NumTracks; ++t)
        {
            if (t == 5 && !withTrack5)
                continue;
            auto track = slot.object(vek::indexedKey("track", (unsigned)t));
            track.writeByteProperty("range-start"_key, 40); // beyond the pattern
            auto pattern = track.object("pattern"_key);
            writePattern(pattern, steps, "steps"_key);
        }
    };
    const auto block = document(
        [&](vek::Writer& w)
        {
            auto slots = w.object("snapshots"_key);
            // Solo flags need nine bytes and cue flags eight. Slot 0 has only the solo length
            // wrong and slot 1 only the cue length, which shows that each list is judged by itself
            // and that neither makes the slot empty.
            writeSlot(slots, 0, 3, 8, true);
            writeSlot(slots, 1, 9, 2, true);
            // Both lengths are right here, so the missing track alone makes this slot read as
            // empty.
            writeSlot(slots, 2, 9, 8, false);
            for (int n = 3; n < KXActionManager::numSnapshots; ++n)
            {
                auto slot = slots.object(vek::indexedKey("S", (unsigned)n));
                slot.writeBoolProperty("initialized"_key, false);
            }
        });
    restore(*target, block);
    auto& actions = target->getManager().getActionManager();
    ASSERT_TRUE(actions.getSnapshot(0).initialized);
    // Kept in a variable because first refers into the record it holds.
    const auto held = actions.snapshotRecord(0);
    const auto& first = *held;
    EXPECT_EQ(first.soloFlags, (std::array<uint8_t, 9>{}));
    EXPECT_EQ(first.cueFlags, (std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_LE(first.tracks[0].range.start, first.tracks[0].range.end)
        << "a start beyond the pattern is limited";
    EXPECT_LE(first.tracks[0].range.end, 31);
    ASSERT_TRUE(actions.getSnapshot(1).initialized);
    EXPECT_EQ(actions.snapshotRecord(1)->soloFlags[8], 1);
    EXPECT_EQ(actions.snapshotRecord(1)->cueFlags, (std::array<uint8_t, 8>{}));
    EXPECT_FALSE(actions.getSnapshot(2).initialized) << "a slot without \"track-5\" reads as empty";
    // The slot was written as locked, but its lock goes with the rest of it, unlike that of a slot
    // stored as empty and locked.
    EXPECT_FALSE(actions.getSnapshot(2).lock);
    EXPECT_EQ(actions.getCurrentSnapshot(), KXActionManager::noSnapshot);
}
