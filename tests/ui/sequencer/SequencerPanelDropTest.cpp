// Drops on the sequencer panel: which files count as audio or MIDI, where audio files land (wrapping
// past the last row), a drop outside the lanes, MIDI imports small and large as one undo step each,
// and row handles dropped onto other rows.
#include <gtest/gtest.h>

#include "testing/MessageLoop.h"
#include "testing/TempFolder.h"
#include "testing/VariedPattern.h"
#include "ui/sequencer/KXFileDrop.h"
#include "ui/sequencer/KXSequencerPanel.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::stepsSince;

namespace
{
// Takes the model in as a base class, so it is constructed before the panel member that refers to
// it and destroyed after it.
struct DropTest : ::testing::Test, sequencer_test::Model
{
    // The lanes get their places from this layout; without a size, centreOfLane would have no
    // useful point to drop on.
    DropTest() { panel.setBounds(0, 0, 1600, 700); }
    ~DropTest() override { folder.deleteRecursively(); }

    // Writes a 10 ms mono tone (441 samples at 44100 Hz, 16 bit) at half of full level. It is
    // short so that loading is quick, and the file name matters more than the sound: a test
    // recognises the loaded sample by it.
    juce::File writeWav(const juce::String& name)
    {
        const auto file = folder.getChildFile(name);
        juce::AudioBuffer<float> audio(1, 441);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(0, i, 0.5f * std::sin((float)i * 0.1f));
        juce::WavAudioFormat wav;
        // The writer takes over the stream and completes the WAV header when it is destroyed at
        // the end of this function, so the caller gets a finished file.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        return file;
    }

    // A standard MIDI file at 480 ticks per quarter: note 24 (track 1) on steps 0 and 8, and
    // `padding` more released notes of a key no track imports, after the first two bars.
    juce::File writeMidi(const juce::String& name, int padding = 0)
    {
        juce::MidiMessageSequence seq;
        // At 480 ticks per quarter a sixteenth step is 120 ticks, so tick 960 is step 8. The
        // note-off 60 ticks later ends the note within its own step.
        for (const int tick : {0, 960})
        {
            seq.addEvent(juce::MidiMessage::noteOn(1, 24, (juce::uint8)100), tick);
            seq.addEvent(juce::MidiMessage::noteOff(1, 24), tick + 60);
        }
        // The padding exists to make the file large. Two bars end at tick 3840, so notes from
        // 20000 on lie far behind the imported steps, and their key adds a second reason for them
        // to leave the pattern alone.
        for (int i = 0; i < padding; ++i)
        {
            seq.addEvent(juce::MidiMessage::noteOn(1, 90, (juce::uint8)100), 20000 + i);
            seq.addEvent(juce::MidiMessage::noteOff(1, 90), 20000 + i);
        }
        // Joins each note-on to its note-off, which JUCE does not do by itself while events are
        // being added.
        seq.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(480);
        midi.addTrack(seq);
        const auto file = folder.getChildFile(name);
        // JUCE opens an existing file at its end, so a name may be written once per test. The
        // stream is flushed when it goes out of scope on return.
        juce::FileOutputStream out(file);
        midi.writeTo(out);
        return file;
    }

    // Writes the text as it stands, without a byte order mark, as often as asked. An empty text
    // still leaves a file of no bytes, which is a different case from a missing file.
    juce::File writeBytes(const juce::String& name, const juce::String& text, int repeat = 1)
    {
        const auto file = folder.getChildFile(name);
        juce::FileOutputStream out(file);
        for (int i = 0; i < repeat; ++i)
            out.writeText(text, false, false, nullptr);
        return file;
    }

    // In the panel's own coordinates, as the drop callbacks expect, because the lanes are laid out
    // directly in the panel.
    juce::Point<int> centreOfLane(int k) const { return panel.trackViews[(size_t)k]->getBounds().getCentre(); }

    // Rows come out in ascending order, so a drop that wraps from 7 to 0 reads 0, 6, 7 and not in
    // the order of the files.
    std::vector<int> litRows() const
    {
        std::vector<int> rows;
        for (int k = 0; k < NumTracks; ++k)
            if (panel.trackViews[(size_t)k]->dropHighlight)
                rows.push_back(k);
        return rows;
    }

    juce::File folder = testing_support::makeUniqueTempFolder("SequencerDrops");
    // Declared after the folder, so it is constructed second and destroyed first; the folder's
    // content is removed earlier still, in the destructor's body.
    KXSequencerPanel panel{model};
};

TEST_F(DropTest, AudioExtensionsAreComparedWholeIgnoringCase)
{
    const auto& wildcard = model.getSampleManager().audioWildcard;
    // The table below means nothing if WAV is not among the accepted types, so the test stops here
    // in that case.
    ASSERT_TRUE(wildcard.containsIgnoreCase("*.wav"));
    // The endings "w", "av" and "wa" are all parts of "wav", so a plain search in the wildcard
    // text would accept them. The other traps are an empty ending, a dot in the folder's name
    // instead of the file's, and one known ending hidden before another.
    const std::vector<std::pair<const char*, bool>> cases{
        {"/a/kick.wav", true},  {"/a/KICK.WAV", true},     {"/a/snare.Aiff", true},    {"/a/x.w", false},
        {"/a/x.av", false},     {"/a/x.wa", false},        {"/a/noextension", false},  {"/a/x.", false},
        {"/a/x.mid", false},    {"/a/x.wav.txt", false},   {"/a.wav/noextension", false}, {"", false},
        {"/a/x.wavx", false},   {"/a/.wav", true},
    };
    for (const auto& [path, audio] : cases)
        EXPECT_EQ(kxdrop::hasAudioExtension(path, wildcard), audio) << path;
    // The panel asks the same of the first dragged file.
    EXPECT_TRUE(panel.isInterestedInFileDrag({"/nowhere/hat.WAV", "/nowhere/notes.txt"}));
    // "w" again, this time through the panel, so a whole-word comparison that existed just in the
    // helper would not be enough.
    EXPECT_FALSE(panel.isInterestedInFileDrag({"/nowhere/x.w"}));
    EXPECT_FALSE(panel.isInterestedInFileDrag({}));
}

TEST_F(DropTest, OnlyOneReadableMidiFileIsAccepted)
{
    const auto valid = writeMidi("beat.mid");
    const auto large = writeMidi("large.mid", 40000);
    // Makes sure that the padded file is really above the limit; at or below it, the large case
    // would test the same reading path as the small one.
    ASSERT_GT(large.getSize(), KXSequencerPanel::midiReadInPlaceLimit);
    // The files that must be refused all end in .mid, so the ending alone cannot decide: the
    // content has to be looked at. The long junk file is 16 characters written 20000 times, 320000
    // bytes. Two good files are refused as well, because one drop imports one MIDI file.
    const std::vector<std::pair<juce::StringArray, bool>> cases{
        {{valid.getFullPathName()}, true},
        {{large.getFullPathName()}, true},
        {{writeBytes("junk.mid", "not a midi file").getFullPathName()}, false},
        {{writeBytes("empty.mid", "").getFullPathName()}, false},
        {{writeBytes("bigjunk.mid", "0123456789abcdef", 20000).getFullPathName()}, false},
        {{folder.getChildFile("missing.mid").getFullPathName()}, false},
        {{valid.getFullPathName(), valid.getFullPathName()}, false},
    };
    for (const auto& [files, accepted] : cases)
        EXPECT_EQ(panel.isInterestedInFileDrag(files), accepted) << files.joinIntoString(", ");
}

TEST_F(DropTest, AudioFilesWrapPastTheLastRow)
{
    const juce::StringArray files{writeWav("one.wav").getFullPathName(), writeWav("two.wav").getFullPathName(),
                                  writeWav("three.wav").getFullPathName()};
    ASSERT_TRUE(panel.isInterestedInFileDrag(files));
    // Three files from row 6 take rows 6 and 7 and then go on at row 0, since there are eight
    // rows.
    const auto at = centreOfLane(6);
    // The calls follow the order of a real drag: the question of interest first, then enter, move
    // and drop.
    panel.fileDragEnter(files, at.x, at.y);
    panel.fileDragMove(files, at.x, at.y);
    EXPECT_EQ(litRows(), (std::vector<int>{0, 6, 7}));

    const auto head = model.getActionManager().getHead();
    panel.filesDropped(files, at.x, at.y);
    // Three tracks change, yet one undo must take back the whole drop.
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 1);
    EXPECT_TRUE(litRows().empty());
    const std::vector<std::pair<int, const char*>> landed{{6, "one"}, {7, "two"}, {0, "three"}};
    for (const auto& [track, name] : landed)
    {
        auto& sample = model.getTrack(track)->getSample();
        // A sample is loaded outside the drop call, so the message loop has to run until it
        // reports itself loaded.
        EXPECT_TRUE(testing_support::runMessagesUntil([&] { return sample.isLoaded(); })) << track;
        EXPECT_TRUE(sample.getName().containsIgnoreCase(name)) << track << " " << sample.getName();
    }
    // Row 1 would be next after the wrap; it stays empty because there is no fourth file.
    EXPECT_FALSE(model.getTrack(1)->getSample().isLoaded());
}

TEST_F(DropTest, ADropOutsideTheLanesLoadsNothing)
{
    const juce::StringArray files{writeWav("kick.wav").getFullPathName()};
    ASSERT_TRUE(panel.isInterestedInFileDrag(files));
    const auto lane = centreOfLane(2);
    panel.fileDragEnter(files, lane.x, lane.y);
    // Lights the lane first, so that the move to the header has something to put out.
    panel.fileDragMove(files, lane.x, lane.y);
    EXPECT_EQ(litRows(), std::vector<int>{2});
    // At a height of 700 the header is about 77 pixels tall, so y = 3 is well inside it.
    panel.fileDragMove(files, lane.x, 3); // over the header
    EXPECT_TRUE(litRows().empty());
    const auto head = model.getActionManager().getHead();
    panel.filesDropped(files, lane.x, 3);
    // Gives a load that should not have been started the time to show itself; checking at once
    // could pass too early.
    testing_support::runMessagesFor(50);
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 0);
    for (int k = 0; k < NumTracks; ++k)
        EXPECT_FALSE(model.getTrack(k)->getSample().isLoaded()) << k;
}

TEST_F(DropTest, AMidiFileLightsEveryRowAndImportsAsOneStep)
{
    // Fills the tracks first, so that the import has old steps to clear and the locked track has
    // something to lose.
    for (int k = 0; k < NumTracks; ++k)
        testing_support::setVariedSteps(*model.getTrack(k), k);
    model.getTrack(3)->setLockTrack(true);
    const auto locked = model.getTrack(3)->getSteps();
    const juce::StringArray files{writeMidi("beat.mid").getFullPathName()};
    ASSERT_TRUE(panel.isInterestedInFileDrag(files));
    // The point (5, 5) is in the header's corner and over no lane, which shows that a MIDI drag
    // does not depend on the row under it.
    panel.fileDragEnter(files, 5, 5);
    EXPECT_EQ(litRows().size(), (size_t)NumTracks);
    panel.fileDragMove(files, 5, 5);
    EXPECT_EQ(litRows().size(), (size_t)NumTracks) << "a MIDI drag lights every row wherever it is";

    const auto head = model.getActionManager().getHead();
    panel.filesDropped(files, 5, 5);
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 1);
    EXPECT_TRUE(litRows().empty());
    auto& first = *model.getTrack(0);
    // Only the two notes of the file may remain, at ticks 0 and 960; the steps that were filled
    // before must be gone.
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(first.getStep(s).active, s == 0 || s == 8) << s;
    EXPECT_EQ(model.getTrack(3)->getSteps(), locked);
    model.getActionManager().undo();
    EXPECT_TRUE(model.getTrack(0)->getStep(2).active) << "the undo brings the old pattern back";
}

TEST_F(DropTest, ALargeMidiFileIsReadOffTheMessageThreadAndImportedAsOneStep)
{
    // Step 2 is active in this pattern and absent from the file, so it serves below as the sign
    // that the import has arrived. On an empty track that wait would end at once.
    testing_support::setVariedSteps(*model.getTrack(0), 0);
    const juce::StringArray files{writeMidi("large.mid", 40000).getFullPathName()};
    ASSERT_TRUE(panel.isInterestedInFileDrag(files));
    panel.fileDragEnter(files, 5, 5);
    const auto head = model.getActionManager().getHead();
    panel.filesDropped(files, 5, 5);
    auto& first = *model.getTrack(0);
    // The drop returns before the file has been read, so the result is waited for instead of being
    // checked straight away.
    EXPECT_TRUE(testing_support::runMessagesUntil([&] { return !first.getStep(2).active; }));
    EXPECT_TRUE(first.getStep(8).active);
    // Counted after the import has arrived; before that the count could not tell a missing step
    // from a late one.
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 1);
}

TEST_F(DropTest, RowHandlesSwapOrCopyTracks)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    for (int k = 0; k < NumTracks; ++k)
        testing_support::setVariedSteps(*model.getTrack(k), k);
    // The pointer tells the two gestures apart: a swap moves this very object to another row,
    // while a copy leaves it in place and gives its steps to the other track.
    auto* second = model.getTrack(2);
    const auto secondSteps = second->getSteps();
    struct Case
    {
        const char* description;
        int onto;
        int steps;
    };
    // The description is a prefix and a row counted from zero: "ts" for the swap handle and "td"
    // for the copy handle, so "ts2" is the handle of row 2.
    EXPECT_TRUE(panel.isInterestedInDragSource(Details("ts2", nullptr, {})));
    EXPECT_FALSE(panel.isInterestedInDragSource(Details("x2", nullptr, {})));

    // Onto itself and across the gap between rows: nothing.
    const auto row2 = centreOfLane(2);
    panel.itemDragEnter(Details("ts2", nullptr, row2));
    EXPECT_EQ(panel.getHoverRow(), 2);
    EXPECT_EQ(litRows(), std::vector<int>{2});
    // Rows of fractional height may touch after rounding; where a gap is left, it lights nothing.
    for (int k = 0; k + 1 < NumTracks; ++k)
    {
        // getBottom() is the first y below the lane, so it belongs to the gap if the next lane
        // begins further down and to that next lane if the two touch.
        const int gap = panel.trackViews[(size_t)k]->getBottom();
        if (panel.trackViews[(size_t)k + 1]->getY() <= gap)
            continue;
        panel.itemDragMove(Details("ts2", nullptr, {row2.x, gap}));
        EXPECT_TRUE(litRows().empty()) << "the gap below row " << k;
    }
    auto head = model.getActionManager().getHead();
    // Back to the source row after the visits to the gaps. A drop onto the own row must leave
    // neither an undo step nor a moved track.
    panel.itemDragMove(Details("ts2", nullptr, row2));
    panel.itemDropped(Details("ts2", nullptr, row2));
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 0);
    EXPECT_EQ(model.getTrack(2), second);
    // 255 is the value for no row; a drop has to reset it, or the highlight would outlast the
    // drag.
    EXPECT_EQ(panel.getHoverRow(), 255);

    // A copy leaves the source where it is.
    head = model.getActionManager().getHead();
    panel.itemDragEnter(Details("td2", nullptr, centreOfLane(5)));
    panel.itemDropped(Details("td2", nullptr, centreOfLane(5)));
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 1);
    EXPECT_EQ(model.getTrack(5)->getSteps(), secondSteps);
    EXPECT_EQ(model.getTrack(2), second);

    // A swap moves the track; the lanes follow.
    head = model.getActionManager().getHead();
    panel.itemDragEnter(Details("ts2", nullptr, centreOfLane(6)));
    panel.itemDropped(Details("ts2", nullptr, centreOfLane(6)));
    EXPECT_EQ(stepsSince(model.getActionManager(), head), 1);
    EXPECT_EQ(model.getTrack(6), second);
    // The lane in row 6 must now show the moved track, not the one that was there before.
    EXPECT_EQ(&panel.trackViews[6]->getTrack(), second);
    EXPECT_TRUE(litRows().empty());
}
} // namespace
