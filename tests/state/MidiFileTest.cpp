// The loop as a standard MIDI file and back: the bytes the exporter writes, and the import of drum
// hits, including files built to break it.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "state/KXMidiFileImport.h"
#include "state/KXMidiFileWriter.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies the block into a vector, so that whole files can be compared with EXPECT_EQ, which prints
// both byte lists when they differ. A block of no bytes gives an empty vector.
Bytes bytesOf(const juce::MemoryBlock& block)
{
    const auto* d = static_cast<const uint8_t*>(block.getData());
    return Bytes(d, d + block.getSize());
}

Bytes bytesOf(const juce::File& file)
{
    // The result of the read is not looked at: a file that cannot be read leaves the block empty,
    // and the comparison in the calling test then fails on the empty byte list.
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return bytesOf(block);
}

// A file of a header and raw chunks, for hand-made (and damaged) files.
Bytes smf(int format, int tracks, int division, const std::vector<Bytes>& trackBodies, int claimedExtra = 0)
{
    // The 14-byte header: the chunk name, the length 6 in four bytes, then format, track count and
    // division as 16-bit numbers, high byte first. The track count comes from the caller and not
    // from the bodies, so a file can claim 3 tracks and hold 1.
    Bytes out{'M',
              'T',
              'h',
              'd',
              0,
              0,
              0,
              6,
              0,
              (uint8_t)format,
              (uint8_t)(tracks >> 8),
              (uint8_t)tracks,
              (uint8_t)(division >> 8),
              (uint8_t)division};
    for (const auto& body : trackBodies)
    {
        // Added as unsigned 32-bit numbers, so a negative extra wraps. A body of 12 bytes with an
        // extra of -13 claims 0xffffffff bytes, one short of 4 GiB, while an extra of 0 states the
        // true length.
        const auto length = (uint32_t)body.size() + (uint32_t)claimedExtra;
        for (uint8_t c : {'M', 'T', 'r', 'k'})
            out.push_back(c);
        // High byte first, as the format wants it: the shifts are 24, 16, 8 and 0, and the cast
        // keeps the lowest 8 bits of each.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((uint8_t)(length >> shift));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Takes the message by value and hands back the stamped copy, so a message can be built and timed
// within one addEvent call. The tick may be a fraction; the writer rounds it.
juce::MidiMessage at(juce::MidiMessage m, double tick)
{
    m.setTimeStamp(tick);
    return m;
}

// Drives a real manager without audio: a test sets up tracks, exports or imports through the
// manager and reads back bytes or steps. Imports start from files that write() puts into the
// temporary folder, with markEveryTrack() before them and patterns() or popupCount() to show what
// they changed.
class MidiFiles : public ::testing::Test
{
protected:
    MidiFiles()
    {
        // The step lengths are derived from rate and tempo, so both are set before the update. The
        // manager exists already at this point, since members are built before the constructor's
        // body runs.
        transport.sampleRate = 48000.0;
        transport.tempo = 120.0;
        transport.updateStepLengths();
    }

    // Lets the message loop run for 30 ms, so that work posted to the message thread is done
    // before a test looks at its result.
    static void deliverQueued() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    // The whole pattern state of every track, to tell whether anything changed.
    std::vector<KXTrackBase::Steps> patterns()
    {
        // The vector holds copies, so a snapshot taken before an import stays as it was and can be
        // compared with one taken afterwards.
        std::vector<KXTrackBase::Steps> all;
        for (int t = 0; t < NumTracks; ++t)
            all.push_back(manager.getTrack(t)->getSteps());
        return all;
    }

    size_t popupCount()
    {
        // Popups may still be on their way through the message queue; counting before it has run
        // could miss them.
        deliverQueued();
        return manager.getPopupController().getPendingPopups().size();
    }

    juce::File write(const juce::String& name, const Bytes& bytes)
    {
        // A later call with the same name replaces the file, which lets the table of damaged files
        // use one name for every case.
        const auto file = temp.file(name);
        file.replaceWithData(bytes.data(), bytes.size());
        if (bytes.empty())
            file.create(); // the framework deletes a file replaced with nothing
        return file;
    }

    // Every track empty but for a marker step, so that an import shows where it wrote.
    void markEveryTrack()
    {
        for (int t = 0; t < NumTracks; ++t)
        {
            // The reset has to come first, as it clears the pattern the marker is set in. Step 31
            // is the last step, which the short sequences of these tests do not reach.
            manager.getTrack(t)->reset();
            manager.getTrack(t)->setStepActive(31, true);
        }
    }

    // The order of these members matters: the manager is given the transport, so the transport is
    // built before it and destroyed after it. The folder goes last, when the manager no longer
    // exists.
    sample_test::TempFolder temp;
    KXPlayhead transport;
    KXManager manager{transport};
};
} // namespace

TEST_F(MidiFiles, TempoEventBytes)
{
    struct Case
    {
        double bpm;
        Bytes bytes;
    };
    // After ff 51 03 come the microseconds of a quarter note in 24 bits, 60,000,000 / bpm. 120 bpm
    // gives 500,000 = 07a120 and 60 bpm gives 1,000,000 = 0f4240. 90 bpm does not divide evenly:
    // 666,666.67 becomes 666,667 = 0a2c2b, so the value is rounded and not cut off.
    for (const auto& c :
         {Case{120.0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}}, Case{90.0, {0xff, 0x51, 0x03, 0x0a, 0x2c, 0x2b}},
          Case{60.0, {0xff, 0x51, 0x03, 0x0f, 0x42, 0x40}}})
    {
        const auto m = KXMidiFileWriter::tempoEvent(c.bpm);
        EXPECT_EQ(Bytes(m.getRawData(), m.getRawData() + m.getRawDataSize()), c.bytes) << c.bpm;
    }
}

TEST_F(MidiFiles, OneTrackExportsAsFormatZero)
{
    auto& track = *manager.getTrack(2);
    track.reset();
    // Only steps 0 to 3 are in the loop. Both active steps lie inside that range.
    track.setRange({0, 3}, true);
    track.setStepActive(0, true);
    track.setStepActive(2, true);
    track.setMute(true, true, false, false); // alone, a muted track still exports

    const auto file = temp.file("three.mid");
    // The export counts tracks from 1, so 3 means the track that getTrack(2) returns; 0 stands for
    // the whole loop.
    ASSERT_TRUE(manager.exportMidi(file, 3));
    // With 960 ticks to the quarter note a sixteenth is 240 ticks. Times are deltas in groups of 7
    // bits: 81 6f is 128 + 111 = 239, and 81 71 is 128 + 113 = 241, which brings step 2 to 239 +
    // 241 = 480. The track length 30 is 7 for the tempo, 4 + 5 + 5 + 5 for the notes and 4 for the
    // end, which follows the last note-off at once and does not wait for the end of the range.
    const Bytes expected{
        'M',  'T',  'h',  'd',  0,    0,    0,    6,
        0,    0,    0,    1,    0x03, 0xc0,           // format 0, one track, 960 ticks
        'M',  'T',  'r',  'k',  0,    0,    0,    30, //
        0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,     // tempo 120
        0x00, 0x92, 60,   100,                        // step 0, on the track's channel 3
        0x81, 0x6f, 0x82, 60,   0,                    // 239 ticks on: a tick before its end
        0x81, 0x71, 0x92, 60,   100,                  // step 2 at 480
        0x81, 0x6f, 0x82, 60,   0,                    //
        0x00, 0xff, 0x2f, 0x00,                       // end of track
    };
    EXPECT_EQ(bytesOf(file), expected);
}

TEST_F(MidiFiles, WholeLoopExportsAsFormatOneWithRunningStatus)
{
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *manager.getTrack(t);
        track.reset();
        track.setRange({0, 1}, true);
        if (t < 3)
            track.setStepActive(0, true);
    }
    // Different pitches tell the two notes apart, as they start and end on the same ticks and go
    // out on the same channel.
    manager.getTrack(1)->setStepPitch(0, 62);
    manager.getMidiManager().setMidiOutputChannel(1, 1);    // tracks 1 and 2 share channel 1
    manager.getTrack(2)->setMute(true, true, false, false); // left out of the loop

    const auto file = temp.file("loop.mid");
    ASSERT_TRUE(manager.exportMidi(file, 0));
    // The second note-on leaves out its status byte because the one before it was 90 too. The
    // first note-off needs 80 written, and the second shares it. That makes 7 + 4 + 3 + 5 + 3 + 4
    // = 26 bytes; writing every status would make 28.
    const Bytes expected{
        'M',  'T',  'h',  'd',  0,    0,    0,    6,
        0,    1,    0,    1,    0x03, 0xc0,           // format 1, still one track chunk
        'M',  'T',  'r',  'k',  0,    0,    0,    26, //
        0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,     //
        0x00, 0x90, 60,   100,                        //
        0x00, 62,   100,                              // running status
        0x81, 0x6f, 0x80, 60,   0,                    //
        0x00, 62,   0,                                //
        0x00, 0xff, 0x2f, 0x00,                       //
    };
    EXPECT_EQ(bytesOf(file), expected);

    // Every track muted: the tempo and the end of the track alone.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->setMute(true, true, false, false);
    // The export still succeeds with nothing to play, and it goes over the file written above, so
    // the comparison also shows that nothing of the longer file remains.
    ASSERT_TRUE(manager.exportMidi(file, 0));
    // The length 11 is the 7 bytes of the tempo event and the 4 of the end of the track.
    const Bytes empty{'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    1,    0,
                      1,    0x03, 0xc0, 'M',  'T',  'r',  'k',  0,    0,    0,    11,
                      0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x2f, 0x00};
    EXPECT_EQ(bytesOf(file), empty);
}

TEST_F(MidiFiles, OverlappingNotesOfTwoTracksArePairedAgain)
{
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->reset();
    auto& slow = *manager.getTrack(0);
    // Eighth-note steps last 480 ticks instead of 240, so the one step of this track is still
    // sounding when the other track starts.
    slow.setQuantization(NoteLength1_8, true, false);
    slow.setRange({0, 0}, true);
    slow.setStepActive(0, true); // 0 .. 479
    auto& fast = *manager.getTrack(1);
    fast.setRange({0, 1}, true);
    fast.setStepActive(1, true); // 240 .. 479
    // Puts the second track on the channel of the first. Only then do the two notes share channel
    // and key, so that a receiver could not tell whose note-off is whose.
    manager.getMidiManager().setMidiOutputChannel(1, 1);

    const auto file = temp.file("overlap.mid");
    ASSERT_TRUE(manager.exportMidi(file, 0));
    juce::MidiFile read;
    juce::FileInputStream in(file);
    // The false keeps the reader from matching note-offs itself. With true it would add missing
    // ones, and the test could not tell whether the exporter had written them.
    ASSERT_TRUE(read.readFrom(in, false));
    const auto& seq = *read.getTrack(0);
    std::vector<std::string> events;
    for (const auto* e : seq)
        if (e->message.isNoteOnOrOff())
            events.push_back((e->message.isNoteOn() ? "on " : "off ") +
                             std::to_string((int)e->message.getTimeStamp()));
    // The note at 0 is closed at 240, just before the same key is struck again. Both original
    // note-offs stay at 479, a tick before step 2, so three note-offs answer two note-ons.
    EXPECT_EQ(events, (std::vector<std::string>{"on 0", "off 240", "on 240", "off 479", "off 479"}));
}

TEST_F(MidiFiles, WriterKeepsSystemMessagesWholeAndClampsBackwardsTime)
{
    juce::MidiMessageSequence seq;
    // The fractions show that positions are rounded, not the distances between them: 10.4, 10.6
    // and 11.0 become 10, 11 and 11, so the deltas are 10, 1 and 0. Rounding the distance 0.2
    // between the first two would give 0 instead of 1.
    seq.addEvent(at(juce::MidiMessage::noteOn(2, 40, (juce::uint8)90), 10.4));
    const uint8_t sysex[] = {0xf0, 0x7e, 0x01, 0xf7};
    seq.addEvent(at(juce::MidiMessage(sysex, 4), 10.6));
    seq.addEvent(at(juce::MidiMessage::noteOn(2, 41, (juce::uint8)90), 11.0));
    seq.addEvent(at(juce::MidiMessage::endOfTrack(), 20.0));

    // The sysex length 3 counts the bytes after f0, with the closing f7 among them. The second
    // note-on is on the same channel as the first but must repeat 91, since a sysex ends running
    // status. The chunk holds 4 + 6 + 4 + 4 = 18 bytes, with one end of track and not two.
    const Bytes expected{'M',  'T',  'h',  'd',  0,    0,    0, 6, 0,  0,  0,    1,  0x00,
                         0x60, 'M',  'T',  'r',  'k',  0,    0, 0, 18, 10, 0x91, 40, 90, // rounded to tick 10
                         1,    0xf0, 3,    0x7e, 0x01, 0xf7, // sysex with its length
                         0,    0x91, 41,   90,               // status again after a system message
                         9,    0xff, 0x2f, 0x00};            // the sequence's own end of track
    EXPECT_EQ(bytesOf(KXMidiFileWriter::write(seq, 0, 96)), expected);
}

TEST_F(MidiFiles, ExportThatCannotWriteFailsAndKeepsTheOldFile)
{
    // A path below a plain file can be created by no user, so the export fails whatever rights the
    // test runs with.
    const auto blocker = temp.file("plain.txt");
    blocker.replaceWithText("not a folder");
    EXPECT_FALSE(manager.exportMidi(blocker.getChildFile("seq.mid"), 0));
    EXPECT_EQ(popupCount(), 1u);
    EXPECT_EQ(manager.getPopupController().getNewestPopup()->type, KXPopupType::audioMidiExportError);

    // Over an existing file: replaced whole, never deleted first.
    const auto file = temp.file("old.mid");
    file.replaceWithText("old");
    ASSERT_TRUE(manager.exportMidi(file, 1));
    EXPECT_EQ(bytesOf(file)[0], 'M');
    // The two files are plain.txt and old.mid; a third would be something the export left behind.
    EXPECT_EQ(temp.dir.getNumberOfChildFiles(juce::File::findFiles), 2) << "no temporary file left";
}

TEST_F(MidiFiles, ExportNamesOfOneSecondGetACounter)
{
    // Months count from 0 here, so 11 is December and the names below read 2026-12.
    const juce::Time when(2026, 11, 17, 5, 40, 12);
    const auto first = KXManager::uniqueFile(temp.dir, when.formatted("loop_%Y-%m-%d_%H-%M-%S"), ".wav");
    EXPECT_EQ(first.getFileName(), "loop_2026-12-17_05-40-12.wav");
    // The name is taken only once a file of that name exists. Without this the next call would
    // have no reason to add a counter.
    first.create();
    const auto second = KXManager::uniqueFile(temp.dir, when.formatted("loop_%Y-%m-%d_%H-%M-%S"), ".wav");
    EXPECT_EQ(second.getFileName(), "loop_2026-12-17_05-40-12_2.wav");
    second.create();
    EXPECT_EQ(KXManager::uniqueFile(temp.dir, "loop_2026-12-17_05-40-12", ".wav").getFileName(),
              "loop_2026-12-17_05-40-12_3.wav");

    // The prefix stops at the minute, which leaves the seconds and a possible counter open, as
    // this name depends on what the real folder already holds.
    EXPECT_TRUE(KXManager::nextExportedSequenceFile(when).getFileName().startsWith("seq_2026-12-17_05-40"));
    EXPECT_EQ(KXManager::nextExportedLoopFile(when).getParentDirectory().getFileName(), "Exported Loops");
}

// ---------------------------------------------------------------------------------------------
// Import

TEST_F(MidiFiles, ImportPlacesHitsOfTheImportNotesOnSixteenths)
{
    markEveryTrack();
    juce::MidiMessageSequence seq;
    // At 480 ticks to the quarter note a sixteenth is 120 ticks. Tick 119 + 1920 = 2039 is one
    // short of step 17 and stays on step 16: positions are rounded down. Ticks 15360 and 122880
    // would be steps 128 and 1024, past the end, and are dropped. Wrapped round 32 steps, both
    // would land on step 0 and replace its volume 90.
    for (auto [note, tick, velocity] :
         {std::tuple{24, 0, 90}, std::tuple{24, 120, 80}, std::tuple{24, 960, 70}, std::tuple{26, 240, 60},
          std::tuple{24, 119 + 1920, 50}, std::tuple{24, 15360, 40}, std::tuple{24, 122880, 30}})
    {
        seq.addEvent(at(juce::MidiMessage::noteOn(10, note, (juce::uint8)velocity), tick));
        seq.addEvent(at(juce::MidiMessage::noteOff(10, note), tick + 60));
    }
    ASSERT_TRUE(manager.importMidiFile(write("drums.mid", bytesOf(KXMidiFileWriter::write(seq, 1, 480)))));

    // Collects only active steps. The comparison therefore also proves that the marker on step 31
    // is gone from every track, even from those the file has no hit for.
    std::map<int, std::map<int, int>> active; // track -> step -> volume
    for (int t = 0; t < NumTracks; ++t)
        for (int s = 0; s < NumSteps; ++s)
        {
            const auto& step = manager.getTrack(t)->getStep(s);
            if (step.active)
                active[t][s] = step.volume;
            if (step.active)
                EXPECT_TRUE(step.pitch == 60 && step.density == 0 && step.flam == 0 && step.pan == 0)
                    << t << " " << s;
        }
    EXPECT_EQ(active, (std::map<int, std::map<int, int>>{{0, {{0, 90}, {1, 80}, {8, 70}, {16, 50}}},
                                                         {2, {{2, 60}}}}));
    EXPECT_EQ(popupCount(), 0u);
}

TEST_F(MidiFiles, ImportPairsNotesAndLeavesLockedTracks)
{
    markEveryTrack();
    manager.getTrack(5)->setLockTrack(true);
    // Track 2 would otherwise have a note of its own: the notes run upwards from 24, so 26 is
    // track 3, 27 track 4 and 29 track 6.
    manager.getMidiManager().setMidiImportNotes(1, 24); // tracks 1 and 2 share note 24
    manager.setLockMidiOutputNotes(true);
    // Gives track 1 a fixed pitch of 47, which the import has to use while the output notes are
    // locked, in place of the 60 an import sets otherwise.
    manager.getTrack(0)->getDice().setFixedValueStepper(KXSequencerMode::Pitch, 47, false, false, true);

    juce::MidiMessageSequence seq;
    seq.addEvent(at(juce::MidiMessage::noteOn(1, 24, (juce::uint8)100), 0));   // released by the next
    seq.addEvent(at(juce::MidiMessage::noteOn(1, 24, (juce::uint8)101), 120)); // released by its note-off
    seq.addEvent(at(juce::MidiMessage::noteOff(1, 24), 200));
    // Tick 480 would be step 4. The note-off at 700 is for the same key but on channel 2, so it
    // releases only the hit at 600, step 5: notes are paired by channel and key together.
    seq.addEvent(at(juce::MidiMessage::noteOn(1, 27, (juce::uint8)99), 480)); // never released
    seq.addEvent(at(juce::MidiMessage::noteOn(2, 27, (juce::uint8)98), 600)); // other channel
    seq.addEvent(at(juce::MidiMessage::noteOff(2, 27), 700));
    seq.addEvent(at(juce::MidiMessage::noteOn(1, 29, (juce::uint8)97), 960)); // locked track 6
    seq.addEvent(at(juce::MidiMessage::noteOff(1, 29), 1000));
    ASSERT_TRUE(manager.importMidiFile(write("pairs.mid", bytesOf(KXMidiFileWriter::write(seq, 0, 480)))));

    auto activeSteps = [&](int t)
    {
        std::vector<int> steps;
        for (int s = 0; s < NumSteps; ++s)
            if (manager.getTrack(t)->getStep(s).active)
                steps.push_back(s);
        return steps;
    };
    EXPECT_EQ(activeSteps(0), (std::vector<int>{0, 1}));
    // The track is empty and not merely untouched: its marker was cleared like that of the other
    // unlocked tracks.
    EXPECT_EQ(activeSteps(1), std::vector<int>{}) << "the lower track takes a shared note";
    EXPECT_EQ(activeSteps(3), (std::vector<int>{5})) << "only the released hit";
    EXPECT_EQ(activeSteps(5), (std::vector<int>{31})) << "a locked track keeps its pattern";
    // Looks at all steps, inactive ones too, so a step switched on later plays the locked note as
    // well.
    for (int s = 0; s < NumSteps; ++s)
        EXPECT_EQ(manager.getTrack(0)->getStep(s).pitch, 47) << "pitches follow the locked output note";
}

TEST_F(MidiFiles, HostileFilesNeverCrashAndChangeNothingWhenRefused)
{
    // One hit on track 1: a note-on at tick 0, its note-off 16 ticks later and an end of track, 12
    // bytes in all.
    const Bytes note{0x00, 0x90, 24, 100, 0x10, 0x80, 24, 0, 0x00, 0xff, 0x2f, 0x00};
    // The body is 800,000 bytes long and has no end-of-track event, yet such a file is accepted.
    // Its hits are 2 ticks apart and run far past the last step.
    Bytes many; // 100,000 hits of note 24, each released
    for (int i = 0; i < 100000; ++i)
        for (uint8_t b : {0x01, 0x90, 24, 100, 0x01, 0x80, 24, 0})
            many.push_back(b);
    // All lie at tick 0, and the keys come round every 128 note-ons, so each key is struck again
    // some 780 times while still held.
    Bytes unreleased; // 100,000 note-ons of every key, none released
    for (int i = 0; i < 100000; ++i)
        for (int b : {0x00, 0x90, i % 128, 100})
            unreleased.push_back((uint8_t)b);

    struct Case
    {
        const char* name;
        Bytes file;
        bool accepted;
        const char* why = ""; // what the popup of a refused file says
    };
    const char* damaged = "The file is damaged or is not a standard MIDI file.";
    const char* coarse = "The file has fewer than 4 ticks per quarter note.";
    const auto good = smf(0, 1, 96, {note});
    // The accepted files must clear the tracks, even the one with no track chunk. A division below
    // 4 is refused since a sixteenth would be shorter than one tick. In e728 the top bit marks
    // SMPTE timing, so it is no count of ticks. The cut header ends after 10 of 14 bytes, and the
    // cut track claims 12 bytes but holds 9.
    const std::vector<Case> cases = {
        {"well formed", good, true},
        {"empty file", {}, false, damaged},
        {"header only, cut", Bytes(good.begin(), good.begin() + 10), false, damaged},
        {"track chunk cut", Bytes(good.begin(), good.end() - 3), false, damaged},
        {"0 ticks per quarter note", smf(0, 1, 0, {note}), false, coarse},
        {"1 tick per quarter note", smf(0, 1, 1, {note}), false, coarse},
        {"3 ticks per quarter note", smf(0, 1, 3, {note}), false, coarse},
        {"SMPTE timing", smf(0, 1, 0xe728, {note}), false, "Files timed in SMPTE frames are not supported."},
        {"more tracks claimed than held", smf(1, 3, 96, {note}), false, damaged},
        {"track length past the end", smf(0, 1, 96, {note}, 1000), false, damaged},
        {"track length of 4 GiB", smf(0, 1, 96, {note}, -(int)note.size() - 1), false, damaged},
        {"no track at all", smf(1, 0, 96, {}), true},
        {"100,000 notes", smf(0, 1, 96, {many}), true},
        {"100,000 unreleased notes", smf(0, 1, 96, {unreleased}), true},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 1, 2, 3}, false, damaged},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the same markers and without the error popup of the case before.
        // The popups are counted as a difference, so others still pending do not disturb the
        // result.
        markEveryTrack();
        manager.getPopupController().removePopupMessage(KXPopupType::emptyError, 0);
        deliverQueued();
        const auto before = patterns();
        const auto popupsBefore = popupCount();

        EXPECT_EQ(manager.importMidiFile(write("hostile.mid", c.file)), c.accepted);
        // Track 4 is looked at because the 100,000 hits of note 24 fill track 1 up to step 31,
        // where a set step would say nothing about the marker.
        if (c.accepted)
            EXPECT_FALSE(manager.getTrack(3)->getStep(31).active) << "the import cleared the tracks";
        else
        {
            // A refusal has to come before the first change to a track: a file that breaks off
            // halfway must not leave half an import.
            EXPECT_TRUE(patterns() == before);
            EXPECT_EQ(popupCount(), popupsBefore + 1);
            // The popup says which file and why.
            const auto* popup = manager.getPopupController().getNewestPopup();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->type, KXPopupType::emptyError);
            EXPECT_EQ(popup->message, juce::String("Failed to import MIDI file hostile.mid:\r\n") + c.why);
        }
    }
}

TEST_F(MidiFiles, ImportOfAMissingFileIsRefused)
{
    // The markers give the comparison something to lose; on empty tracks a wrongly cleared pattern
    // would go unseen.
    markEveryTrack();
    const auto before = patterns();
    EXPECT_FALSE(manager.importMidiFile(temp.file("missing.mid")));
    EXPECT_TRUE(patterns() == before);
    EXPECT_EQ(popupCount(), 1u);
}
