// The standalone holder's own settings file: what it keeps between runs, and how it survives a
// damaged, truncated or newer "state.kxb".

#include <gtest/gtest.h>

#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "state/KXStandaloneHolder.h"
#include "support/documents/Documents.h"
#include "testing/TempFolder.h"

namespace
{
using namespace vek::literals;

// Runs a standalone holder on a state file in a temporary folder and looks at what a later holder
// finds there. A holder reads the file while it is being built and writes it in saveState, so the
// tests of what lasts between runs keep the first holder in a block of its own, then build another
// on the same path. The last test puts four unreadable files through that cycle. Settings are
// compared through the manager, files byte by byte.
struct StandaloneStateTest : ::testing::Test
{
    juce::File folder = testing_support::makeUniqueTempFolder("standalone-state");
    // Derived from folder, so it has to be declared after it.
    juce::File stateFile = folder.getChildFile("state.kxb");

    ~StandaloneStateTest() override { folder.deleteRecursively(); }

    juce::MemoryBlock fileBytes() const
    {
        // The block stays empty when the file cannot be loaded, so a missing file and an empty one
        // give the same result.
        juce::MemoryBlock bytes;
        stateFile.loadFileAsData(bytes);
        return bytes;
    }
};

// The value and its switch are set apart from each other: track 2 gets 42 and is active, track 1
// gets 41 and is not, so a test can tell whether both come back.
void lockPitches(KXManager& model)
{
    model.setLockMidiOutputNotes(true);
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& dice = model.getTrack(t)->getDice();
        dice.setFixedValueActive(KXSequencerMode::Pitch, t % 2 == 0, false, false, false);
        dice.setFixedValueStepper(KXSequencerMode::Pitch, 40 + t, true, false, true);
    }
}
} // namespace

TEST_F(StandaloneStateTest, DeviceAndMidiSettingsComeBackButThePatternDoesNot)
{
    {
        KXStandaloneHolder holder(stateFile);
        EXPECT_TRUE(holder.getProcessor().wrapperType == juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_FALSE(holder.getProcessor().hostReceivesTrackMidi());
        lockPitches(holder.getManager());
        holder.getManager().getTrack(3)->setStepActive(5, true);
        holder.getManager().getTrack(3)->setStepPitch(5, 99);
        holder.getManager().getMidiManager().setMidiCCChannel(7);
        holder.getManager().getMidiManager().setPerformanceOctave(1, 3);
        holder.saveState();
    }
    // Without a file the second holder would simply start with defaults, so the test stops here
    // instead of failing on each setting.
    ASSERT_TRUE(stateFile.existsAsFile());

    KXStandaloneHolder again(stateFile);
    auto& model = again.getManager();
    EXPECT_TRUE(model.lockMidiOutputNotes.load());
    for (int t = 0; t < NumTracks; ++t)
    {
        const auto& dice = model.getTrack(t)->getDice();
        EXPECT_EQ(dice.isFixedValueActive(KXSequencerMode::Pitch), t % 2 == 0) << "track " << t;
        EXPECT_EQ(dice.getFixedValue(KXSequencerMode::Pitch), 40 + t) << "track " << t;
    }
    EXPECT_EQ(model.getMidiManager().midiCCChannel.load(), 7);
    EXPECT_EQ(model.getMidiManager().performanceOctaves[1].load(), 3);
    EXPECT_FALSE(again.stateFileWasUnreadable());

    // Every run starts with a freshly generated instrument: the edited step is not kept.
    EXPECT_NE(model.getTrack(3)->getStep(5).pitch, 99);
}

TEST_F(StandaloneStateTest, TheFixedPitchListIsReadOnlyWhileNotesAreLocked)
{
    {
        KXStandaloneHolder holder(stateFile);
        lockPitches(holder.getManager());
        holder.getManager().setLockMidiOutputNotes(false);
        holder.saveState();
    }
    KXStandaloneHolder again(stateFile);
    EXPECT_FALSE(again.getManager().lockMidiOutputNotes.load());
    // lockPitches gave track 2 the value 40 + 2 = 42, which must not come back once the lock is
    // off.
    EXPECT_NE(again.getManager().getTrack(2)->getDice().getFixedValue(KXSequencerMode::Pitch), 42);
}

TEST_F(StandaloneStateTest, TheWrittenDocumentReadsBackThroughTheHolder)
{
    KXStandaloneHolder holder(stateFile);
    lockPitches(holder.getManager());
    // The document is built in memory and goes straight back into the same holder, without passing
    // through the state file.
    const auto document = holder.createStateDocument();
    ASSERT_GT(document.getSize(), 0u);

    juce::MemoryInputStream in(document, false);
    EXPECT_TRUE(holder.applyStateDocument(in));
}

// Damaged, truncated and newer files: the program starts with defaults, and the file is left as it
// was until a setting changes; then it is kept aside and a readable one takes its place.
TEST_F(StandaloneStateTest, AnUnreadableFileNeverStopsTheStartAndIsKeptAside)
{
    juce::MemoryBlock valid;
    {
        KXStandaloneHolder holder(stateFile);
        lockPitches(holder.getManager());
        valid = holder.createStateDocument();
    }
    ASSERT_GT(valid.getSize(), 16u);

    auto newer = valid;
    {
        // A newer program's file: the same document with version 2 (rebuilt so its checksums hold).
        KXStandaloneHolder holder(stateFile);
        // The false starts the block over instead of appending to it, so newer ends up with just
        // the two entries written here. The block gets its final size when the stream is destroyed
        // at the end of this scope.
        juce::MemoryOutputStream out(newer, false);
        vek::Writer writer(out);
        writer.writeByteProperty("standaloneFileVersion"_key, 2);
        // Set to true so that a holder which read any of this file would show the lock, which the
        // cases below expect to be off.
        writer.writeBoolProperty("lockMidiOutNotes"_key, true);
        ASSERT_TRUE(writer.finish());
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    juce::MemoryBlock garbage;
    // 21 is the length of the text without its terminating zero.
    garbage.append("not a document at all", 21);
    const std::vector<Case> cases{
        {"truncated", juce::MemoryBlock(valid.getData(), valid.getSize() / 2)},
        {"garbage", garbage},
        {"empty", juce::MemoryBlock()},
        {"newer version", newer},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes the copy kept by the previous case, so the one compared below can only come from
        // this case.
        stateFile.getSiblingFile("state.kxb.unreadable").deleteFile();
        stateFile.deleteFile();
        ASSERT_TRUE(stateFile.create().wasOk());
        // replaceWithData deletes the file when it is given no bytes, so the empty case keeps the
        // file just created.
        ASSERT_TRUE(c.bytes.isEmpty() || stateFile.replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        {
            KXStandaloneHolder holder(stateFile);
            EXPECT_TRUE(holder.stateFileWasUnreadable());
            EXPECT_FALSE(holder.getManager().lockMidiOutputNotes.load());
            holder.saveState();
        }
        EXPECT_EQ(fileBytes(), c.bytes) << "an unchanged setup leaves the file alone";

        {
            KXStandaloneHolder holder(stateFile);
            holder.getManager().getMidiManager().setMidiCCChannel(5);
            holder.saveState();
        }
        juce::MemoryBlock kept;
        stateFile.getSiblingFile("state.kxb.unreadable").loadFileAsData(kept);
        EXPECT_EQ(kept, c.bytes);

        KXStandaloneHolder again(stateFile);
        EXPECT_FALSE(again.stateFileWasUnreadable());
        EXPECT_EQ(again.getManager().getMidiManager().midiCCChannel.load(), 5);
    }
}
