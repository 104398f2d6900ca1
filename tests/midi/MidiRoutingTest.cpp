// MIDI outputs through a fake device, the device poll, note names and damaged state fields.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "midi/FakeMidiDevices.h"
#include "midi/KXMidiManager.h"
#include "state/KXProcessor.h"
#include "support/documents/Documents.h"

namespace
{
using testing_support::device;
using testing_support::FakeMidiDevices;

// Counts the two notifications separately, so a test can tell which of the lists was reported as
// changed.
struct DeviceRecorder : KXMidiManager::Listener
{
    void midiInputsChanged() override { ++inputs; }
    void midiOutputsChanged() override { ++outputs; }
    int inputs = 0, outputs = 0;
};

// JUCE's AudioProcessor constructor takes its wrapper type from this static setting. It is put
// back afterwards, or processors created later on this thread would also count as VST3.
std::unique_ptr<KXProcessor> makePlugin()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<KXProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace

TEST(MidiOutputs, TrackMidiReachesItsDeviceWithChannelBytesAndSampleOffset)
{
    auto processor = makePlugin();
    auto& model = processor->getManager();
    auto& midiManager = model.getMidiManager();
    // The manager owns the fake devices, while the test keeps this shared state to change the
    // lists and read the log.
    auto state = std::make_shared<FakeMidiDevices::State>();
    state->outputs = {device("Out A"), device("Out B")};
    midiManager.setDevices(std::make_unique<FakeMidiDevices>(state));

    constexpr int block = 512;
    processor->prepareToPlay(48000.0, block);
    // With every step active the track plays notes throughout, which gives the loop below
    // something to compare.
    for (uint8_t s = 0; s < NumSteps; ++s)
        model.getTrack(2)->setStepActive(s, true);
    // The track index counts from 0 but the device choice from 1, with 0 meaning no device: choice
    // 2 is "Out B".
    midiManager.setMidiOutputDevice(2, 2);
    midiManager.setMidiOutputChannel(2, 5);
    // Sends the same track to the host's buffer too, which is what makes the comparison with the
    // device possible.
    midiManager.setPluginMidiOutputTrack(2);
    EXPECT_EQ(midiManager.trackOutputs[2].deviceName, "Out B");
    processor->getTransport().setSyncToHost(false, false);
    processor->getTransport().setPlaying(true, false, true);

    juce::AudioBuffer<float> audio(processor->getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    int notes = 0;
    // 300 blocks of 512 samples are 153600 samples, or 3.2 seconds at 48 kHz.
    for (int b = 0; b < 300; ++b)
    {
        // processBlock() uses this buffer for input and output, so events of the previous block
        // must not be left in it.
        midi.clear();
        // Read before the block is processed, as a lower bound for the start time handed to the
        // device.
        const double before = juce::Time::getMillisecondCounterHiRes();
        processor->processBlock(audio, midi);
        // The host's buffer holds the same events as the device: compare them one by one.
        std::vector<std::pair<int, std::vector<uint8_t>>> host;
        for (const auto meta : midi)
            host.push_back({meta.samplePosition, std::vector<uint8_t>(meta.data, meta.data + meta.numBytes)});
        const auto sent = state->log->take();
        // Stops the test on a difference, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(sent.size(), host.size()) << "block " << b;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ(sent[i].position, host[i].first);
            EXPECT_EQ(sent[i].bytes, host[i].second);
            EXPECT_EQ(sent[i].sampleRate, 48000.0);
            EXPECT_GE(sent[i].startMillis, before);
            // The upper four bits of a status byte give the message type and the lower four the
            // channel counted from 0, so a note-on for channel 5 is 0x90 + 4 = 0x94.
            if ((sent[i].bytes[0] & 0xF0) == 0x90)
            {
                EXPECT_EQ(sent[i].bytes[0], 0x94) << "channel 5";
                ++notes;
            }
        }
    }
    // Blocks without events compare as equal, so without this a silent track would pass the test.
    EXPECT_GT(notes, 10);
}

TEST(MidiOutputs, ChangingTheDeviceEndsTheSoundingNoteThenClosesIt)
{
    KXProcessor processor;
    auto& model = processor.getManager();
    auto& midiManager = model.getMidiManager();
    auto state = std::make_shared<FakeMidiDevices::State>();
    state->outputs = {device("Out A"), device("broken")};
    midiManager.setDevices(std::make_unique<FakeMidiDevices>(state));

    midiManager.setMidiOutputDevice(1, 1);
    ASSERT_TRUE(midiManager.hasOutput(1));
    auto& track = *model.getTrack(1);
    // Marks a note as sounding by hand instead of playing one, so the exact note-off is known in
    // advance.
    track.midiNoteActive = true;
    track.lastMidiNoteOn = juce::MidiMessage::noteOn(4, 64, (uint8_t)100);
    midiManager.setMidiOutputDevice(1, 0);

    const auto sent = state->log->take();
    ASSERT_EQ(sent.size(), 1u);
    // The note-off is built from the remembered note-on: channel 4 gives 0x80 + 3 = 0x83, with the
    // same key 64 and velocity 0.
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0x83, 64, 0}));
    EXPECT_EQ(state->log->closed, (std::vector<juce::String>{"Out A"}));
    EXPECT_FALSE(midiManager.hasOutput(1));
    EXPECT_FALSE(track.midiNoteActive);

    // A device that does not open, or one beyond the list, leaves the track without output.
    for (uint8_t choice : {(uint8_t)2, (uint8_t)9})
    {
        // Opens a working device first, so an output left over from it would show up after the
        // failed choice.
        midiManager.setMidiOutputDevice(1, 1);
        midiManager.setMidiOutputDevice(1, choice);
        EXPECT_FALSE(midiManager.hasOutput(1)) << (int)choice;
        EXPECT_TRUE(midiManager.trackOutputs[1].deviceName.isEmpty());
    }
}

TEST(MidiOutputs, DevicePollTakesNewListsAndKeepsTheLastWhenAllAreGone)
{
    KXProcessor processor;
    auto& midiManager = processor.getManager().getMidiManager();
    auto state = std::make_shared<FakeMidiDevices::State>();
    state->inputs = {device("In 1")};
    state->outputs = {device("Out 1")};
    midiManager.setDevices(std::make_unique<FakeMidiDevices>(state));
    DeviceRecorder recorder;
    midiManager.addListener(&recorder);

    // The lists were already taken when the devices were set, so this poll finds no difference and
    // notifies nobody.
    midiManager.pollDevices();
    EXPECT_EQ(recorder.inputs + recorder.outputs, 0) << "nothing changed";

    state->inputs.add(device("In 2"));
    midiManager.pollDevices();
    EXPECT_EQ(recorder.inputs, 1);
    EXPECT_EQ(midiManager.getInputDevices().size(), 2);

    // One poll with both cases: the inputs vanish while the outputs are replaced. Each list is
    // judged on its own, so the old inputs stay and the new outputs are taken.
    state->inputs.clear();
    state->outputs = {device("Out 2")};
    midiManager.pollDevices();
    EXPECT_EQ(recorder.inputs, 1) << "an empty list is not taken";
    EXPECT_EQ(midiManager.getInputDevices().size(), 2);
    EXPECT_EQ(recorder.outputs, 1);
    EXPECT_EQ(midiManager.getOutputDevices()[0].name, "Out 2");
    midiManager.removeListener(&recorder);
}

TEST(MidiNoteNames, SharpsFlatsAndNumbersAreNotesAndAnythingElseIsRefused)
{
    // The second argument of the call sets the octave in which C is 60, here 3. B-1 is four
    // octaves below at 12, plus 11, so 23. A name without octave is taken in octave 1: "C" gives
    // 36. Refusal is -1, the same value the text "-1" gives.
    const std::pair<const char*, int> cases[] = {
        {"60", 60},  {"-1", -1},  {"C", 36},    {"C3", 60},    {"d#3", 63}, {"Db3", 61},
        {"eb3", 63}, {"B-1", 23}, {"Bb2", 58},  {" F#4 ", 78}, {"G#0", 32}, {"Ab0", 32},
        {"H3", -1},  {"X", -1},   {"C##3", -1}, {"", -1},
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ(KXMidiManager::noteNameToNumber(text, 3), note) << text;
}

TEST(MidiState, ImportNotesOfTheWrongLengthLoadTheDefaults)
{
    using namespace vek::literals;
    KXProcessor processor;
    auto& midiManager = processor.getManager().getMidiManager();
    // An empty, a short and an overlong block.
    for (size_t length : {(size_t)0, (size_t)5, (size_t)9})
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(vek::writeDocument(
            bytes,
            [length](vek::Writer& w)
            {
                w.writeSequence<juce::String, uint8_t>(
                    "outputConnections"_key, 1,
                    [](size_t) { return std::make_tuple(juce::String(), (uint8_t)3); });
                w.writeSequence<uint8_t, uint8_t>("performanceOctaves"_key, 1,
                                                  [](size_t)
                                                  { return std::make_tuple((uint8_t)0, (uint8_t)4); });
                // The values start at 50, well away from the defaults from 24 on, so even a partly
                // accepted block would be noticed.
                const uint8_t notes[9] = {50, 51, 52, 53, 54, 55, 56, 57, 58};
                w.writeBytesProperty("midiImportNotes"_key, notes, length);
            }));
        // The stream reads straight from bytes without copying, so bytes has to outlive the
        // reader.
        juce::MemoryInputStream in(bytes, false);
        const vek::Reader reader(in);
        const auto stored = midiManager.readState(reader);
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_EQ(stored.importNotes[(size_t)t], 24 + t) << length;
        // The octave stored beside the bad notes is still read: one property of the wrong length
        // does not discard the others.
        EXPECT_EQ(stored.rowOctaves[0], 4);
    }
}

TEST(MidiOutputs, ALoadedStateOpensItsDevicesOnTheMessageThreadAfterwards)
{
    KXProcessor processor;
    auto& midiManager = processor.getManager().getMidiManager();
    auto state = std::make_shared<FakeMidiDevices::State>();
    state->outputs = {device("Out A"), device("Out B")};
    midiManager.setDevices(std::make_unique<FakeMidiDevices>(state));

    KXMidiManager::StoredSettings stored;
    stored.hasOutputs = true;
    stored.numOutputs = 3;
    // One name that exists, one empty and one that is not in the device list.
    stored.outputNames = {"Out B", "", "gone"};
    stored.outputChannels = {7, 2, 3};
    {
        // Loading runs under the callback lock: no device may be opened while it is held.
        const juce::ScopedLock lock(processor.getCallbackLock());
        midiManager.applyState(stored);
        EXPECT_FALSE(midiManager.hasOutput(0));
        // The channel applies at once; only opening the device is put off.
        EXPECT_EQ(midiManager.getTrackChannel(0), 7);
    }
    // The lock is released by now. Running the message loop lets the postponed opening take place.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(midiManager.hasOutput(0));
    EXPECT_EQ(midiManager.trackOutputs[0].deviceName, "Out B");
    EXPECT_FALSE(midiManager.hasOutput(1));
    EXPECT_FALSE(midiManager.hasOutput(2)) << "a device that is gone is skipped";
}

// Where the system's lists cannot be read (no MIDI sequencer opens) every listing only prints an error
// into the host's log: the poll does not ask until they can be read, and then takes them at once.
TEST(MidiOutputs, DevicePollAsksForNoListThatCannotBeRead)
{
    KXProcessor processor;
    auto& midiManager = processor.getManager().getMidiManager();
    auto state = std::make_shared<FakeMidiDevices::State>();
    state->inputs = {device("In 1")};
    state->outputs = {device("Out 1")};
    // Set before the devices are handed over, so that even the first look at them must not ask for
    // a listing.
    state->readable = false;
    midiManager.setDevices(std::make_unique<FakeMidiDevices>(state));
    DeviceRecorder recorder;
    midiManager.addListener(&recorder);

    for (int poll = 0; poll < 30; ++poll)
        midiManager.pollDevices();
    EXPECT_TRUE(midiManager.getInputDevices().isEmpty());
    EXPECT_TRUE(midiManager.getOutputDevices().isEmpty());
    EXPECT_EQ(state->listings, 0) << "a listing that can only fail was asked for";

    state->readable = true;
    // A single poll is enough to take both lists once they are readable.
    midiManager.pollDevices();
    EXPECT_EQ(recorder.inputs, 1);
    EXPECT_EQ(recorder.outputs, 1);
    EXPECT_EQ(midiManager.getOutputDevices()[0].name, "Out 1");
    midiManager.removeListener(&recorder);
}

// The same with this machine's own devices: polling writes nothing to standard error, whether or not
// a MIDI sequencer can be opened here.
TEST(MidiOutputs, PollingTheSystemsDevicesPrintsNothing)
{
    // No fake is set here, so the polls go to the system's real devices.
    KXProcessor processor;
    auto& midiManager = processor.getManager().getMidiManager();
    const auto capture = juce::File::createTempFile("stderr");
    // Writes out anything still buffered, so that earlier text does not end up in the capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error. Redirecting the descriptor itself
    // also catches what libraries in this process print.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(capture.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    for (int poll = 0; poll < 3; ++poll)
        midiManager.pollDevices();
    midiManager.getInputDevices();
    midiManager.getOutputDevices();
    // Flushed before standard error is restored, so buffered text from the polls still reaches the
    // capture file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    const auto printed = capture.loadFileAsString();
    capture.deleteFile();
    // Looks only for text naming ALSA, the Linux sound library; other output during the polls does
    // not fail the test.
    EXPECT_FALSE(printed.contains("ALSA")) << printed;
}
