// The processor's buses, cue and solo states, and the parts of the audio block that do not depend
// on what the tracks play: MIDI in and out, the host's note-offs and the sixteenth-note hook.
#include <gtest/gtest.h>

#include "midi/KXMidiManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXProcessor.h"

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using Set = juce::AudioChannelSet;

// Layout with the main output at index 0 and track t at index t, hence the loop up to and
// including NumTracks. Input buses stay empty, matching a processor that reports none.
Layout allStereo()
{
    Layout layout;
    for (int b = 0; b <= NumTracks; ++b)
        layout.outputBuses.add(Set::stereo());
    return layout;
}

// Writes both callbacks into one list, so a test can check the order of cue and solo changes
// against each other as well as their number. setTrackCue(3, true) is expected to leave "cue 3 1".
struct CueSoloRecorder : KXProcessorListener
{
    void cueChanged(uint8_t t, bool on) override
    {
        calls.push_back("cue " + std::to_string(t) + " " + std::to_string(on));
    }
    void soloChanged(uint8_t i, bool on) override
    {
        calls.push_back("solo " + std::to_string(i) + " " + std::to_string(on));
    }
    std::vector<std::string> calls;
};

// A processor created as the VST3 wrapper creates it.
std::unique_ptr<KXProcessor> makePluginProcessor()
{
    // The wrapper type is static state that the processor's constructor picks up, so it has to be
    // set before construction. Resetting it afterwards keeps processors built later from being
    // taken for plug-ins.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<KXProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Flattens a buffer into (sample position, raw bytes) pairs that compare with ==. The bytes are
// copied because the iterator's metadata only points into the buffer, which the tests clear and
// process again.
std::vector<std::pair<int, std::vector<uint8_t>>> eventsOf(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> events;
    for (const auto meta : midi)
        events.push_back({meta.samplePosition, std::vector<uint8_t>(meta.data, meta.data + meta.numBytes)});
    return events;
}
} // namespace

// Each case changes a single bus of an otherwise stereo layout. The main bus must stay enabled,
// while a track bus may be disabled; 5.1 is refused on both.
TEST(ProcessorLayout, TakesMonoOrStereoBusesAndDisabledTrackBuses)
{
    struct Case
    {
        const char* name;
        int bus;
        Set set;
        bool supported;
    };
    const Case cases[] = {
        {"all stereo", 0, Set::stereo(), true},          {"mono main", 0, Set::mono(), true},
        {"main disabled", 0, Set::disabled(), false},    {"5.1 main", 0, Set::create5point1(), false},
        {"Track 3 disabled", 3, Set::disabled(), true},  {"Track 5 mono", 5, Set::mono(), true},
        {"5.1 Track 2", 2, Set::create5point1(), false},
    };
    KXProcessor processor;
    for (const auto& c : cases)
    {
        // A fresh layout per case, so that one case's change doesn't carry over into the next.
        auto layout = allStereo();
        layout.outputBuses.getReference(c.bus) = c.set;
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.supported) << c.name;
    }
}

TEST(ProcessorIdentity, AnswersTheHostsQuestions)
{
    KXProcessor processor;
    EXPECT_EQ(processor.getName(), "Brevonix 4");
    EXPECT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 9);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(false, 8)->getName(), "Track 8");
    EXPECT_FALSE(processor.hostReceivesTrackMidi()) << "not created by a plug-in wrapper";
    EXPECT_TRUE(makePluginProcessor()->hostReceivesTrackMidi());
    EXPECT_EQ(processor.performanceManager, &processor.getManager().getPerformanceManager());
}

// Setting a state to the value it already has stays silent: the second cue 3 call adds no entry.
// Solo keys run from 0 to 8, one more than there are tracks, and key 9 is ignored without a
// callback.
TEST(ProcessorCueSolo, NotifiesChangesOnly)
{
    KXProcessor processor;
    CueSoloRecorder recorder;
    processor.addListener(&recorder);
    processor.setTrackCue(3, true);
    processor.setTrackCue(3, true);
    processor.setTrackSolo(0, true);
    processor.setTrackSolo(8, true);
    processor.setTrackSolo(9, true); // no such key
    processor.setTrackCue(3, false);
    // The recorder is declared after the processor and so destroyed before it; removing it here
    // leaves no dangling listener.
    processor.removeListener(&recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"cue 3 1", "solo 0 1", "solo 8 1", "cue 3 0"}));
    EXPECT_TRUE(processor.getSoloState(8));
    EXPECT_FALSE(processor.getCueState(3));
}

// processBlock filters the caller's buffer in place, so the same MidiBuffer is both the input and
// the result that gets checked.
TEST(ProcessorMidi, DropsSystemExclusiveAndKeepsEverythingElseInPlace)
{
    KXProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> audio(processor.getTotalNumOutputChannels(), 512);
    const uint8_t sysex[] = {0xF0, 0x7E, 0x01, 0xF7};
    juce::MidiBuffer midi;
    midi.addEvent(sysex, (int)sizeof(sysex), 5);
    midi.addEvent(juce::MidiMessage::noteOn(1, 100, (uint8_t)90), 17);
    // Note 37: octave 3, the first performance row, pitch class 1: cue key 1.
    midi.addEvent(juce::MidiMessage::noteOn(2, 37, (uint8_t)127), 20);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), 30);

    processor.processBlock(audio, midi);

    const auto events = eventsOf(midi);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (std::pair<int, std::vector<uint8_t>>{17, {0x90, 100, 90}}));
    // The key press drives the cue and still stays in the buffer; only its position is compared
    // here.
    EXPECT_EQ(events[1].first, 20);
    EXPECT_EQ(events[2], (std::pair<int, std::vector<uint8_t>>{30, {0xB0, 7, 64}}));
    auto& keys = processor.getManager().getPerformanceManager().getKeyboardState();
    // The message came in as note 37 on channel 2, but the keyboard state holds it as key 1 on
    // channel 1.
    EXPECT_TRUE(keys.isNoteOn(1, 1));
    EXPECT_TRUE(processor.getCueState(1));
}

TEST(ProcessorMidi, PluginSendsQueuedNoteOffAndAllNotesOffToTheHost)
{
    auto processor = makePluginProcessor();
    processor->prepareToPlay(44100.0, 256);
    auto& manager = processor->getManager();
    auto& midiManager = manager.getMidiManager();
    juce::AudioBuffer<float> audio(processor->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;

    // Track index 2 goes with MIDI channel 3. Setting the two fields by hand stands in for a note
    // the track has started and not yet ended, so no playback is needed.
    auto* track = manager.getTrack(2);
    track->midiNoteActive = true;
    track->lastMidiNoteOn = juce::MidiMessage::noteOn(3, 64, (uint8_t)100);
    midiManager.setPluginMidiOutputTrack(2);
    processor->processBlock(audio, midi);
    // 0x82 is a note-off on channel 3, placed on the first sample of the block.
    EXPECT_EQ(eventsOf(midi), (std::vector<std::pair<int, std::vector<uint8_t>>>{{0, {0x82, 64, 0}}}));

    // Without this, the note-off from the last block would go back in as input and the buffer
    // would not come out empty.
    midi.clear();
    processor->processBlock(audio, midi);
    EXPECT_TRUE(midi.isEmpty()) << "a note-off is sent once";

    // Switching to all tracks raises the all-notes-off request. The next block answers with
    // controller 123 on each of the 16 channels at sample 255, the last of the block, and clears
    // the request.
    midiManager.setPluginMidiOutputTrack(KXMidiManager::allTracks);
    processor->processBlock(audio, midi);
    const auto events = eventsOf(midi);
    ASSERT_EQ(events.size(), 16u);
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(events[(size_t)ch],
                  (std::pair<int, std::vector<uint8_t>>{255, {(uint8_t)(0xB0 + ch), 123, 0}}));
    EXPECT_FALSE(midiManager.allNotesOffRequest.load());
}

// Without a plug-in wrapper the request is still consumed, so it doesn't linger, but nothing is
// written to the buffer.
TEST(ProcessorMidi, StandaloneKeepsTrackMidiFromTheHostBuffer)
{
    KXProcessor processor;
    processor.prepareToPlay(44100.0, 256);
    auto& midiManager = processor.getManager().getMidiManager();
    juce::AudioBuffer<float> audio(processor.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    midiManager.allNotesOffRequest = true;
    processor.processBlock(audio, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_FALSE(midiManager.allNotesOffRequest.load());
}

TEST(ProcessorTransport, SixteenthNoteHookRunsOncePerSixteenth)
{
    KXProcessor processor;
    auto& transport = processor.getTransport();
    auto& performance = processor.getManager().getPerformanceManager();
    auto& keys = performance.getKeyboardState();
    constexpr int blockSize = 512;
    constexpr int blocks = 2000;
    processor.prepareToPlay(48000.0, blockSize);
    transport.setSyncToHost(false, false);
    // Key events wait for a sixteenth only while the transport plays with quantization on, so both
    // are set before the first key.
    transport.setPlaying(true, false, false);
    performance.setQuantMode(true);

    // Each sixteenth applies the one waiting key event: the solo of track 1 toggles once per call.
    CueSoloRecorder recorder;
    processor.addListener(&recorder);
    juce::AudioBuffer<float> audio(processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        // Queues a new event only once the last was applied. Press and release alternate, so each
        // one changes the solo state and is reported; repeating the same state would not be. About
        // eleven blocks of 512 fit into a sixteenth, so an event is waiting at every boundary.
        if (!performance.hasPendingEvents())
        {
            if (performance.isKeyHeld(13))
                keys.noteOff(1, 13, 0.0f);
            else
                keys.noteOn(1, 13, 1.0f);
        }
        processor.processBlock(audio, midi);
    }
    processor.removeListener(&recorder);

    // The block ending at p looks at p + n: sixteenth boundaries (6000 samples at 120 bpm and
    // 48 kHz) are counted in (n, (blocks + 1) n].
    const int sixteenth = 6000;
    // 2001 * 512 = 1024512 samples hold 170 whole sixteenths, and 512 / 6000 is 0, so 170 calls
    // are expected.
    const int expected = (blocks + 1) * blockSize / sixteenth - blockSize / sixteenth;
    EXPECT_EQ((int)recorder.calls.size(), expected);
    EXPECT_EQ(transport.position, (int64_t)blocks * blockSize);
}

// Key 14 is the solo of track 2, as 13 is that of track 1. The solo is checked before any block
// runs, which shows that the key did not wait for one.
TEST(ProcessorTransport, StoppedOrNotStartedTransportDoesNotCallTheHook)
{
    KXProcessor processor;
    auto& performance = processor.getManager().getPerformanceManager();
    processor.prepareToPlay(48000.0, 512);
    processor.getTransport().setSyncToHost(false, false);
    performance.setQuantMode(true);
    // Stopped: a key acts at once instead of waiting.
    performance.getKeyboardState().noteOn(1, 14, 1.0f);
    EXPECT_TRUE(processor.getSoloState(2));
    EXPECT_FALSE(performance.hasPendingEvents());
    juce::AudioBuffer<float> audio(processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    // 50 * 512 = 25600 samples span more than four sixteenths of 6000, so a running beat would
    // have moved beatPhase.
    for (int block = 0; block < 50; ++block)
        processor.processBlock(audio, midi);
    EXPECT_EQ(processor.getTransport().beatPhase, 0.0);
    EXPECT_EQ(processor.getTransport().position, 50 * 512) << "the own transport runs while stopped";
}
