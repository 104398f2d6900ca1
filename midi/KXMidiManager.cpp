#include "midi/KXMidiManager.h"

#include <mutex>
#include <utility>

#include "midi/KXPerformanceManager.h"
#include "state/KXManager.h"
#include "support/documents/Documents.h"

namespace
{
using namespace vek::literals;
using vek::SerializationV2Detail::ElementType;
using vek::SerializationV2Detail::ValueKind;

constexpr uint32_t inputChannelKey = "input-channel"_key;
constexpr uint32_t outputTrackKey = "output-track"_key;
constexpr uint32_t performanceOctavesKey = "performanceOctaves"_key;
constexpr uint32_t outputConnectionsKey = "outputConnections"_key;
constexpr uint32_t midiImportNotesKey = "midiImportNotes"_key;

static_assert(inputChannelKey == 0xA7456C25u && outputTrackKey == 0x2AF7578Au &&
                  performanceOctavesKey == 0xEF52C88Au && outputConnectionsKey == 0x38C1AF05u &&
                  midiImportNotesKey == 0x27D614F6u,
              "stored keys");

constexpr std::array<uint8_t, 4> defaultOctaves{3, 4, 5, 6};
constexpr uint8_t firstImportNote = 24;
constexpr uint8_t maxOctave = 127 / 12;

bool isSequence(const vek::Reader& reader, uint32_t key)
{
    const auto e = reader.findElement(key);
    return e && e->is(ElementType::sequence);
}
} // namespace

KXMidiManager::KXMidiManager(KXManager& m) : manager(m)
{
    for (int i = 0; i < NumTracks; ++i)
    {
        // Track i starts on channel i + 1.
        trackOutputs[(size_t)i].channel.store((uint8_t)(i + 1));
        midiImportNotes[(size_t)i].store((uint8_t)(firstImportNote + i));
    }
    for (size_t r = 0; r < (size_t)numPerformanceRows; ++r)
    {
        performanceChannels[r].store(0);
        performanceOctaves[r].store(defaultOctaves[r]);
    }
}

const juce::Array<juce::MidiDeviceInfo>& KXMidiManager::getInputDevices()
{
    if (!std::exchange(inputsListed, true))
        inputDevices = juce::MidiInput::getAvailableDevices();
    return inputDevices;
}

const juce::Array<juce::MidiDeviceInfo>& KXMidiManager::getOutputDevices()
{
    if (!std::exchange(outputsListed, true))
        outputDevices = juce::MidiOutput::getAvailableDevices();
    return outputDevices;
}

KXMidiManager::~KXMidiManager()
{
    cancelPendingUpdate();
    // Each output stops its background thread (at most 5000 ms) as it goes.
    for (auto& out : trackOutputs)
        out.output.reset();
}

bool KXMidiManager::hostReceivesTrackMidi() const
{
    return manager.hostReceivesTrackMidi();
}

uint8_t KXMidiManager::getTrackChannel(int track) const
{
    if (track < 0 || track >= NumTracks)
        return 1;
    return trackOutputs[(size_t)track].channel.load(std::memory_order_relaxed);
}

void KXMidiManager::setSampleRate(double rate)
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    sampleRate = rate;
}

double KXMidiManager::getSampleRate() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    return sampleRate;
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void KXMidiManager::processMidiBuffer(const juce::MidiBuffer& buffer)
{
    for (const auto meta : buffer)
        handleMessage(meta.getMessage());
}

void KXMidiManager::handleMessage(const juce::MidiMessage& message)
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);

    if (message.isNoteOnOrOff())
    {
        const int note = message.getNoteNumber();
        const int octave = note / 12;
        for (int row = 0; row < numPerformanceRows; ++row)
        {
            if (performanceOctaves[(size_t)row].load() != octave)
                continue;
            // Only the first row of that octave counts; rows 0 and 1 hold the nine cue or solo keys.
            const int channel = performanceChannels[(size_t)row].load();
            if ((channel == 0 || channel == message.getChannel()) && (row >= 2 || note % 12 <= 8))
            {
                auto& keys = manager.getPerformanceManager().getKeyboardState();
                const int key = note % 12 + 12 * row;
                if (message.isNoteOn())
                    keys.noteOn(1, key, message.getFloatVelocity());
                else
                    keys.noteOff(1, key, 0.0f);
                return;
            }
            break;
        }
    }

    const int ccChannel = midiCCChannel.load();
    if (ccChannel != 0 && message.getChannel() != ccChannel)
        return;
    // Notes and controllers are for MIDI learn, which is not part of the instrument yet; pitch
    // bend, aftertouch, program change and system messages are dropped.
}

void KXMidiManager::sendToOutput(uint8_t track, const juce::MidiBuffer& buffer)
{
    if (track >= NumTracks)
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    if (auto& out = trackOutputs[track].output)
        out->sendBlockOfMessages(buffer, juce::Time::getMillisecondCounterHiRes(), sampleRate);
}

void KXMidiManager::allNotesOff()
{
    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        for (int t = 0; t < NumTracks; ++t)
            if (auto& out = trackOutputs[(size_t)t].output)
                out->sendMessageNow(
                    juce::MidiMessage::allNotesOff(juce::jlimit(1, 16, (int)getTrackChannel(t))));
    }
    allNotesOffRequest = false;
}

bool KXMidiManager::takeHostNoteOff(juce::MidiMessage& noteOff)
{
    const auto packed = hostNoteOff.exchange(0);
    if ((packed & 0x1000000u) == 0)
        return false;
    noteOff =
        juce::MidiMessage((int)(packed & 0xFF), (int)((packed >> 8) & 0xFF), (int)((packed >> 16) & 0xFF));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Setters

void KXMidiManager::queueHostNoteOff(const juce::MidiMessage& noteOn)
{
    if (!hostReceivesTrackMidi())
        return;
    const int channel = noteOn.getChannel();
    const uint32_t status = 0x80u + (uint32_t)(channel > 0 ? channel - 1 : 0);
    // A second silencing before the next block replaces the first.
    hostNoteOff = 0x1000000u | status | ((uint32_t)noteOn.getNoteNumber() & 0x7Fu) << 8;
}

void KXMidiManager::silenceTrack(uint8_t track)
{
    auto* t = manager.getTrack(track);
    if (t == nullptr || !t->midiNoteActive)
        return;
    const auto& noteOn = t->lastMidiNoteOn;
    if (auto& out = trackOutputs[track].output)
    {
        const int channel = noteOn.getChannel();
        out->sendMessageNow(
            juce::MidiMessage(0x80 + (channel > 0 ? channel - 1 : 0), noteOn.getNoteNumber(), 0));
    }
    queueHostNoteOff(noteOn);
    t->midiNoteActive = false;
}

void KXMidiManager::setMidiCCChannel(uint8_t channel)
{
    if (channel == midiCCChannel.load())
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    midiCCChannel = channel;
    if (onMidiCCChannelChanged)
        onMidiCCChannelChanged();
}

void KXMidiManager::setMidiImportNotes(uint8_t track, uint8_t note)
{
    if (track >= NumTracks || midiImportNotes[track].load() == note)
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    midiImportNotes[track] = note;
    listeners.call([track, note](Listener& l) { l.midiImportNotesChanged(track, note); });
}

void KXMidiManager::setMidiOutputDevice(uint8_t track, uint8_t device)
{
    if (track >= NumTracks)
        return;

    std::unique_ptr<juce::MidiOutput> previous;
    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        silenceTrack(track);
        auto& out = trackOutputs[track];
        previous = std::move(out.output);

        const auto& devices = getOutputDevices();
        if (device >= 1 && device <= devices.size())
        {
            const auto& info = devices.getReference(device - 1);
            if (auto opened = juce::MidiOutput::openDevice(info.identifier))
            {
                opened->startBackgroundThread();
                out.output = std::move(opened);
                out.deviceName = info.name;
                out.deviceIdentifier = info.identifier;
            }
        }
        if (out.output == nullptr)
        {
            out.deviceName.clear();
            out.deviceIdentifier.clear();
        }
    }
    // Stopping the old output's thread may take a while: the audio block must not wait for it.
    previous.reset();
}

void KXMidiManager::setMidiOutputChannel(uint8_t track, uint8_t channel)
{
    if (track >= NumTracks)
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    silenceTrack(track);
    trackOutputs[track].channel = channel;
}

void KXMidiManager::setPluginMidiOutputTrack(uint8_t track)
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    pluginMidiOutputTrack = track;
    if (track == allTracks)
    {
        allNotesOffRequest = true;
        return;
    }
    if (auto* t = manager.getTrack(track); t != nullptr && t->midiNoteActive)
        queueHostNoteOff(t->lastMidiNoteOn);
}

void KXMidiManager::setPerformanceOctave(uint8_t row, uint8_t octave)
{
    if (row >= numPerformanceRows)
        return;
    performanceOctaves[row] = octave;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    if (onPerformanceOctaveChanged)
        onPerformanceOctaveChanged();
}

void KXMidiManager::setPerformanceChannel(uint8_t row, uint8_t channel)
{
    if (row >= numPerformanceRows || performanceChannels[row].load() == channel)
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    performanceChannels[row] = channel;
}

// ---------------------------------------------------------------------------------------------
// State section

void KXMidiManager::saveState(vek::Writer& writer) const
{
    writer.writeByteProperty(inputChannelKey, midiCCChannel.load());
    if (hostReceivesTrackMidi())
        writer.writeByteProperty(outputTrackKey, pluginMidiOutputTrack.load());
    writer.writeSequence<uint8_t, uint8_t>(
        performanceOctavesKey, (size_t)numPerformanceRows,
        [this](size_t r)
        { return std::make_tuple(performanceChannels[r].load(), performanceOctaves[r].load()); });
    writer.writeSequence<juce::String, uint8_t>(
        outputConnectionsKey, (size_t)NumTracks,
        [this](size_t t)
        { return std::make_tuple(trackOutputs[t].deviceName, trackOutputs[t].channel.load()); });
    std::array<uint8_t, NumTracks> notes{};
    for (size_t t = 0; t < notes.size(); ++t)
        notes[t] = midiImportNotes[t].load();
    writer.writeBytesProperty(midiImportNotesKey, notes.data(), notes.size());
}

KXMidiManager::StoredSettings KXMidiManager::readState(const vek::Reader& reader) const
{
    StoredSettings s;
    for (size_t t = 0; t < s.importNotes.size(); ++t)
        s.importNotes[t] = (uint8_t)(firstImportNote + t);

    if (!isSequence(reader, outputConnectionsKey))
        return s;
    s.hasOutputs = true;
    reader.readSequence<juce::String, uint8_t>(outputConnectionsKey,
                                               [&s](size_t index, std::tuple<juce::String, uint8_t> item)
                                               {
                                                   if (index >= (size_t)NumTracks)
                                                       return;
                                                   s.outputNames[index] = std::get<0>(item);
                                                   s.outputChannels[index] =
                                                       std::min<uint8_t>(std::get<1>(item), 16);
                                                   s.numOutputs = (int)index + 1;
                                               });

    const auto cc = reader.readByteProperty(inputChannelKey, 0);
    s.midiCCChannel = cc <= 16 ? cc : 0;

    if (!isSequence(reader, performanceOctavesKey))
        return s;
    s.hasRows = true;
    reader.readSequence<uint8_t, uint8_t>(performanceOctavesKey,
                                          [&s](size_t row, std::tuple<uint8_t, uint8_t> item)
                                          {
                                              if (row >= (size_t)numPerformanceRows)
                                                  return;
                                              const auto channel = std::get<0>(item);
                                              s.rowChannels[row] = channel <= 16 ? channel : 0;
                                              s.rowOctaves[row] = std::min(std::get<1>(item), maxOctave);
                                              s.numRows = (int)row + 1;
                                          });

    // Exactly eight notes, or the defaults.
    const auto notes = reader.findElement(midiImportNotesKey);
    std::array<uint8_t, NumTracks> stored{};
    if (notes && notes->is(ElementType::property, ValueKind::rawBytes) && notes->size == stored.size() &&
        reader.readBytesProperty(midiImportNotesKey, stored.data(), stored.size()))
        for (size_t t = 0; t < stored.size(); ++t)
            s.importNotes[t] = std::min<uint8_t>(stored[t], 127);

    if (hostReceivesTrackMidi())
        s.pluginOutputTrack = std::min(reader.readByteProperty(outputTrackKey, 0), allTracks);
    return s;
}

void KXMidiManager::applyState(const StoredSettings& s)
{
    if (s.hasOutputs)
    {
        for (int t = 0; t < s.numOutputs; ++t)
        {
            const auto& name = s.outputNames[(size_t)t];
            if (name.isNotEmpty())
                for (int d = 0; d < getOutputDevices().size(); ++d)
                    if (getOutputDevices().getReference(d).name == name)
                    {
                        setMidiOutputDevice((uint8_t)t, (uint8_t)(d + 1));
                        break;
                    }
            trackOutputs[(size_t)t].channel = s.outputChannels[(size_t)t];
        }
        midiCCChannel = s.midiCCChannel;

        if (s.hasRows)
        {
            for (int r = 0; r < s.numRows; ++r)
            {
                performanceChannels[(size_t)r] = s.rowChannels[(size_t)r];
                performanceOctaves[(size_t)r] = s.rowOctaves[(size_t)r];
            }
            for (size_t t = 0; t < midiImportNotes.size(); ++t)
                midiImportNotes[t] = s.importNotes[t];
            if (hostReceivesTrackMidi())
                pluginMidiOutputTrack = s.pluginOutputTrack;
        }
    }
    triggerAsyncUpdate();
}

void KXMidiManager::handleAsyncUpdate()
{
    listeners.call([](Listener& l) { l.midiStateLoaded(); });
}
