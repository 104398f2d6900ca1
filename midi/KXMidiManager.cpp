/*
 * Routes MIDI between the host, the output devices and the rest of the program. An incoming
 * message goes through handleMessage, which gives a note to the performance keys if a row claims
 * it and otherwise offers notes and controllers to MIDI learn; outgoing messages leave through one
 * optional device per track. Channels, octaves and device pointers are atomics shared by the audio
 * thread and the setters, and a sounding track is silenced before its device or channel changes. A
 * replaced device is first swapped out of its atomic pointer and destroyed after the count kept by
 * AudioUse has dropped to zero. Restoring runs in order: readState parses without touching the
 * manager, applyState stores the values, and handleAsyncUpdate opens the named devices later.
 */
#include "midi/KXMidiManager.h"

#include <mutex>
#include <thread>
#include <utility>

#include "midi/KXMidiLearnManager.h"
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

// States are looked up by these numbers, so a changed key spelling or hash would make existing
// states unreadable; the build stops instead.
static_assert(inputChannelKey == 0xA7456C25u && outputTrackKey == 0x2AF7578Au &&
                  performanceOctavesKey == 0xEF52C88Au && outputConnectionsKey == 0x38C1AF05u &&
                  midiImportNotesKey == 0x27D614F6u,
              "stored keys");

// Octaves here are note / 12, so row 0 starts on notes 36..47 and row 3 on 72..83.
constexpr std::array<uint8_t, 4> defaultOctaves{3, 4, 5, 6};
constexpr uint8_t firstImportNote = 24;
// 127 / 12 is 10, the octave that holds the last notes, 120..127.
constexpr uint8_t maxOctave = 127 / 12;

// Tells a missing or differently typed element from a sequence, so that readState can stop early
// and leave the settings concerned alone.
bool isSequence(const vek::Reader& reader, uint32_t key)
{
    const auto e = reader.findElement(key);
    return e && e->is(ElementType::sequence);
}

// The comparison depends on order: the same devices in another order count as a change, which
// matters because setMidiOutputDevice picks a device by its position in the list.
bool sameDevices(const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.getReference(i).name != b.getReference(i).name ||
            a.getReference(i).identifier != b.getReference(i).identifier)
            return false;
    return true;
}
} // namespace

// Marks a stretch of code that uses an output pointer. It must be constructed before the pointer
// is loaded and live until the last call through it, because replaceOutput swaps the pointer first
// and then waits for the count to reach zero.
class KXMidiManager::AudioUse
{
public:
    explicit AudioUse(std::atomic<int>& u) : uses(u) { uses.fetch_add(1, std::memory_order_acq_rel); }
    ~AudioUse() { uses.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int>& uses;
};

KXMidiManager::KXMidiManager(KXManager& m) : manager(m), devices(KXMidiDevices::createSystemDevices())
{
    for (int i = 0; i < NumTracks; ++i)
    {
        // Track i starts on channel i + 1.
        trackOutputs[(size_t)i].channel.store((uint8_t)(i + 1));
        midiImportNotes[(size_t)i].store((uint8_t)(firstImportNote + i));
    }
    for (size_t r = 0; r < (size_t)numPerformanceRows; ++r)
    {
        // Channel 0 lets the row answer on every channel.
        performanceChannels[r].store(0);
        performanceOctaves[r].store(defaultOctaves[r]);
    }
    // Reserves the storage once, so that allNotesOff can refill the buffer on the audio thread
    // without allocating.
    allNotesOffEvent.ensureSize(64);
    startTimer(devicePollMillis);
}

KXMidiManager::~KXMidiManager()
{
    // The timer and the pending update go first, so that neither can list or open devices while
    // the outputs are being closed.
    stopTimer();
    cancelPendingUpdate();
    // Each output stops its sending thread (at most 5000 ms) as it goes.
    for (uint8_t t = 0; t < NumTracks; ++t)
        replaceOutput(t, nullptr);
}

const juce::Array<juce::MidiDeviceInfo>& KXMidiManager::getInputDevices()
{
    // The list is fetched on the first request that can be served and then kept, even if it is
    // empty; later changes come from pollDevices. While devices cannot be listed the flag stays
    // false, so the next call tries again.
    if (!inputsListed && devices->canListDevices())
    {
        inputsListed = true;
        inputDevices = devices->getInputs();
    }
    return inputDevices;
}

const juce::Array<juce::MidiDeviceInfo>& KXMidiManager::getOutputDevices()
{
    if (!outputsListed && devices->canListDevices())
    {
        outputsListed = true;
        outputDevices = devices->getOutputs();
    }
    return outputDevices;
}

void KXMidiManager::setDevices(std::unique_ptr<KXMidiDevices> newDevices)
{
    for (uint8_t t = 0; t < NumTracks; ++t)
    {
        {
            const std::lock_guard<vek::RecursiveMutex> lock(mutex);
            // The note off has to go out while the old device is still installed, hence before
            // replaceOutput.
            silenceTrack(t);
            trackOutputs[t].deviceName.clear();
            trackOutputs[t].deviceIdentifier.clear();
        }
        // Outside the lock: closing a device may take seconds, and handleMessage needs the mutex
        // for each incoming message.
        replaceOutput(t, nullptr);
    }
    // By now the outputs opened through the old object are gone, so it can be destroyed.
    devices = std::move(newDevices);
    inputDevices.clear();
    outputDevices.clear();
    inputsListed = outputsListed = false;
    // Filled at once, so that the next poll compares with the new object's devices and reports
    // real changes to the listeners.
    getInputDevices();
    getOutputDevices();
}

void KXMidiManager::timerCallback()
{
    pollDevices();
}

void KXMidiManager::pollDevices()
{
    // Where the lists cannot be read every attempt would only add an error line to the host's log:
    // the poll asks again once they can.
    if (!devices->canListDevices())
        return;
    // A list that became empty is not taken: the last devices seen stay.
    auto inputs = devices->getInputs();
    if (!inputs.isEmpty() && !sameDevices(inputs, inputDevices))
    {
        // Stored before the listeners are called, so that one asking getInputDevices gets the new
        // list.
        inputDevices = std::move(inputs);
        inputsListed = true;
        listeners.call([](Listener& l) { l.midiInputsChanged(); });
    }
    auto outputs = devices->getOutputs();
    if (!outputs.isEmpty() && !sameDevices(outputs, outputDevices))
    {
        // Outputs already open are not touched: a track keeps its device even if the name has left
        // the list.
        outputDevices = std::move(outputs);
        outputsListed = true;
        listeners.call([](Listener& l) { l.midiOutputsChanged(); });
    }
}

bool KXMidiManager::hostReceivesTrackMidi() const
{
    return manager.hostReceivesTrackMidi();
}

uint8_t KXMidiManager::getTrackChannel(int track) const
{
    // An invalid track gets channel 1. A valid one may return 0, since readState limits stored
    // channels at the top only; allNotesOff therefore clamps the result to 1..16.
    if (track < 0 || track >= NumTracks)
        return 1;
    return trackOutputs[(size_t)track].channel.load(std::memory_order_relaxed);
}

bool KXMidiManager::hasOutput(int track) const
{
    return track >= 0 && track < NumTracks && trackOutputs[(size_t)track].output.load() != nullptr;
}

void KXMidiManager::setSampleRate(double rate)
{
    sampleRate = rate;
}

double KXMidiManager::getSampleRate() const
{
    return sampleRate.load();
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void KXMidiManager::processMidiBuffer(const juce::MidiBuffer& buffer)
{
    // Messages are handled in buffer order and their sample positions are ignored.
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
        // Looks for the row whose octave the note is in. With the default octaves note 62 is in
        // octave 5, which is row 2, and becomes key 62 % 12 + 12 * 2 = 26.
        for (int row = 0; row < numPerformanceRows; ++row)
        {
            if (performanceOctaves[(size_t)row].load() != octave)
                continue;
            // Only the first row of that octave counts; rows 0 and 1 hold the nine cue or solo keys.
            const int channel = performanceChannels[(size_t)row].load();
            // In rows 0 and 1 the upper three notes of the octave are no performance keys: note 45
            // (octave 3, 45 % 12 = 9) in row 0 falls through to MIDI learn. So does a note on a
            // channel the row does not listen to.
            if ((channel == 0 || channel == message.getChannel()) && (row >= 2 || note % 12 <= 8))
            {
                auto& keys = manager.getPerformanceManager();
                const int key = note % 12 + 12 * row;
                // A note on with velocity 0 is a note off by MIDI convention; isNoteOn is false
                // for it, so it releases the key.
                if (message.isNoteOn())
                    keys.pressKey(key, message.getFloatVelocity());
                else
                    keys.releaseKey(key);
                // A performance key is used up here. It reaches neither the controller channel
                // filter nor MIDI learn, so a mapping to the same note does not react.
                return;
            }
            // Later rows set to the same octave are not tried, even if this row refused the note
            // because of its channel.
            break;
        }
    }

    // Channel 0 accepts messages from all channels.
    const int ccChannel = midiCCChannel.load();
    if (ccChannel != 0 && message.getChannel() != ccChannel)
        return;
    // Notes and controllers are for MIDI learn; pitch bend, aftertouch, program change and system
    // messages are dropped.
    if (message.isNoteOnOrOff() || message.isController())
        manager.getMidiLearnManager().handleIncomingMidi(message);
}

void KXMidiManager::sendToOutput(uint8_t track, const juce::MidiBuffer& buffer)
{
    if (track >= NumTracks)
        return;
    // Counted before the pointer is loaded; the other way round, replaceOutput could see a zero
    // count and delete the device between the load and the send.
    const AudioUse use(audioUses);
    // A track without a device drops the buffer. The time and sample rate let the device turn
    // sample positions into send times.
    if (auto* out = trackOutputs[track].output.load(std::memory_order_acquire))
        out->sendBlockOfMessages(buffer, juce::Time::getMillisecondCounterHiRes(), sampleRate.load());
}

void KXMidiManager::allNotesOff()
{
    {
        const AudioUse use(audioUses);
        const double now = juce::Time::getMillisecondCounterHiRes();
        // Each track with a device gets one message on its own channel. The tracks' midiNoteActive
        // flags are left as they are.
        for (int t = 0; t < NumTracks; ++t)
        {
            if (auto* out = trackOutputs[(size_t)t].output.load(std::memory_order_acquire))
            {
                // One buffer is reused for all tracks, so it has to be emptied before each
                // message.
                allNotesOffEvent.clear();
                allNotesOffEvent.addEvent(
                    juce::MidiMessage::allNotesOff(juce::jlimit(1, 16, (int)getTrackChannel(t))), 0);
                out->sendBlockOfMessages(allNotesOffEvent, now, sampleRate.load());
            }
        }
    }
    // Ends the request that setPluginMidiOutputTrack raises when all tracks are chosen.
    allNotesOffRequest = false;
}

bool KXMidiManager::takeHostNoteOff(juce::MidiMessage& noteOff)
{
    // Reading and clearing are one atomic step, so a queued note off is handed out once. Bit 24
    // marks the slot as filled; without it noteOff is left untouched. For example 0x1003C82
    // unpacks to status 0x82, note 0x3C (60) and velocity 0, a note off on channel 3.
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
    // The status byte counts channels from 0, so channel 3 gives 0x82. A message without a channel
    // reports 0 and is treated as channel 1.
    const uint32_t status = 0x80u + (uint32_t)(channel > 0 ? channel - 1 : 0);
    // A second silencing before the next block replaces the first.
    hostNoteOff = 0x1000000u | status | ((uint32_t)noteOn.getNoteNumber() & 0x7Fu) << 8;
}

void KXMidiManager::silenceTrack(uint8_t track)
{
    // Callers hold the mutex. A missing track or one with no sounding note needs nothing, so
    // repeated calls send a single note off.
    auto* t = manager.getTrack(track);
    if (t == nullptr || !t->midiNoteActive)
        return;
    const auto& noteOn = t->lastMidiNoteOn;
    if (auto* out = trackOutputs[track].output.load())
    {
        // The channel comes from the stored note on, not from the track's setting, so the note off
        // matches the note that is sounding even if the setting has changed since.
        const int channel = noteOn.getChannel();
        out->sendMessageNow(
            juce::MidiMessage(0x80 + (channel > 0 ? channel - 1 : 0), noteOn.getNoteNumber(), 0));
    }
    // The host may have received the same note, so it gets its note off as well, whether or not
    // the track has a device.
    queueHostNoteOff(noteOn);
    t->midiNoteActive = false;
}

void KXMidiManager::setMidiCCChannel(uint8_t channel)
{
    // An unchanged channel returns here without calling the callback.
    if (channel == midiCCChannel.load())
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    midiCCChannel = channel;
    // Called with the mutex held; as it is recursive, the callback may use other setters of this
    // class on the same thread.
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

void KXMidiManager::replaceOutput(uint8_t track, std::unique_ptr<KXMidiOutput> output)
{
    // Ownership of the new device passes to the atomic pointer and the old one comes back to be
    // deleted here. The swap comes before the wait, so uses that start during the wait find the
    // new device. The calling thread must not hold an AudioUse itself, or the wait would not end.
    std::unique_ptr<KXMidiOutput> previous(trackOutputs[track].output.exchange(output.release()));
    if (previous == nullptr)
        return;
    // The audio thread may still be sending through the old device: wait until it has left every
    // output once (a use lasts a fraction of a block), then the old one can go.
    while (audioUses.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    previous.reset();
}

void KXMidiManager::setMidiOutputDevice(uint8_t track, uint8_t device)
{
    if (track >= NumTracks)
        return;

    // Opening may take a while: it happens before any lock is taken, and the old device is closed
    // after they are released.
    juce::MidiDeviceInfo info;
    std::unique_ptr<KXMidiOutput> opened;
    const auto& list = getOutputDevices();
    // Device numbers start at 1. Number 0, or one past the end of the list, opens nothing and
    // leaves the track without an output.
    if (device >= 1 && device <= list.size())
    {
        info = list.getReference(device - 1);
        opened = devices->openOutput(info);
    }

    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        // Sent through the old device, which stays installed until replaceOutput below.
        silenceTrack(track);
        auto& out = trackOutputs[track];
        // The name is kept only for a device that really opened; after a failure it is empty, and
        // saveState then stores no device for the track.
        out.deviceName = opened != nullptr ? info.name : juce::String();
        out.deviceIdentifier = opened != nullptr ? info.identifier : juce::String();
    }
    replaceOutput(track, std::move(opened));
}

void KXMidiManager::setMidiOutputChannel(uint8_t track, uint8_t channel)
{
    if (track >= NumTracks)
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    // Ends the sounding note on the channel it was started on before later notes use the new one.
    silenceTrack(track);
    trackOutputs[track].channel = channel;
}

void KXMidiManager::setPluginMidiOutputTrack(uint8_t track)
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    pluginMidiOutputTrack = track;
    // The host slot holds one note, so choosing all tracks raises a flag for a general note off
    // instead of queueing single notes.
    if (track == allTracks)
    {
        allNotesOffRequest = true;
        return;
    }
    // getTrack may return null. The track's note stays marked as active, since its own device is
    // not silenced here.
    if (auto* t = manager.getTrack(track); t != nullptr && t->midiNoteActive)
        queueHostNoteOff(t->lastMidiNoteOn);
}

void KXMidiManager::setPerformanceOctave(uint8_t row, uint8_t octave)
{
    if (row >= numPerformanceRows)
        return;
    // Rows may share an octave; handleMessage then uses the lowest row. The callback runs even if
    // the octave is unchanged.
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
// Note names

int KXMidiManager::noteNameToNumber(const juce::String& text, int middleCOctave)
{
    static const juce::String numberCharacters("0123456789-");
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return -1;
    // Text that starts with a digit or a minus is taken as a plain number, so "60" gives 60.
    // Results are not limited to 0..127; -1 stands for text that is no note.
    if (numberCharacters.containsChar(trimmed[0]))
        return trimmed.getIntValue();

    // The first digit or minus splits the name from the octave. With middleCOctave 3, "C3" has the
    // octave term 3 - 3 + 5 = 5 and gives 60, and "C-1" has 1 and gives 12.
    const int p = trimmed.indexOfAnyOf(numberCharacters);
    const auto name = (p >= 0 ? trimmed.substring(0, p) : trimmed).trim().toUpperCase();
    const int octaveTerm = p >= 0 ? trimmed.substring(p).getIntValue() - middleCOctave + 5 : middleCOctave;

    // Letter, then at most one sharp or flat; anything else is not a note name.
    static constexpr int letterClasses[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.isEmpty() || name.length() > 2 || name[0] < 'A' || name[0] > 'G')
        return -1;
    int pitchClass = letterClasses[name[0] - 'A'];
    if (name.length() == 2)
    {
        // The name is in upper case by now, so a flat sign arrives as 'B': "Bb3" with
        // middleCOctave 3 is 11 - 1 + 60 = 70. A step out of the octave carries over, as in "B#3",
        // 11 + 1 + 60 = 72.
        if (name[1] == '#')
            ++pitchClass;
        else if (name[1] == 'B')
            --pitchClass;
        else
            return -1;
    }
    return pitchClass + 12 * octaveTerm;
}

// ---------------------------------------------------------------------------------------------
// State section

void KXMidiManager::saveState(vek::Writer& writer) const
{
    writer.writeByteProperty(inputChannelKey, midiCCChannel.load());
    // readState looks for this value under the same condition.
    if (hostReceivesTrackMidi())
        writer.writeByteProperty(outputTrackKey, pluginMidiOutputTrack.load());
    // Each item is the row's channel, then its octave; readState takes them apart in the same
    // order.
    writer.writeSequence<uint8_t, uint8_t>(
        performanceOctavesKey, (size_t)numPerformanceRows,
        [this](size_t r)
        { return std::make_tuple(performanceChannels[r].load(), performanceOctaves[r].load()); });
    // Devices are stored by name, without their identifier, and handleAsyncUpdate finds them again
    // by that name.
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
    // The defaults go in first, so every early return below leaves usable import notes.
    for (size_t t = 0; t < s.importNotes.size(); ++t)
        s.importNotes[t] = (uint8_t)(firstImportNote + t);

    // Without the outputs hasOutputs keeps its initial value, and applyState makes the rest of the
    // section depend on it.
    if (!isSequence(reader, outputConnectionsKey))
        return s;
    s.hasOutputs = true;
    reader.readSequence<juce::String, uint8_t>(outputConnectionsKey,
                                               [&s](size_t index, std::tuple<juce::String, uint8_t> item)
                                               {
                                                   // Items beyond the last track are ignored.
                                                   if (index >= (size_t)NumTracks)
                                                       return;
                                                   s.outputNames[index] = std::get<0>(item);
                                                   // Too high an output channel becomes 16, whereas the
                                                   // input and row channels below fall back to 0, any
                                                   // channel.
                                                   s.outputChannels[index] =
                                                       std::min<uint8_t>(std::get<1>(item), 16);
                                                   // A shorter sequence leaves the remaining tracks
                                                   // out, and applyState does not change them.
                                                   s.numOutputs = (int)index + 1;
                                               });

    const auto cc = reader.readByteProperty(inputChannelKey, 0);
    s.midiCCChannel = cc <= 16 ? cc : 0;

    // Stopping here also skips the import notes and the output track, which applyState takes over
    // only together with the rows.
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
    // Read into a separate array, so that a wrong size or a failed read leaves the defaults in
    // place. Values above 127 become 127.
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
            // The device opens on the message thread: loading runs under the callback lock, which
            // the audio thread needs, and opening a device may take seconds.
            {
                const juce::ScopedLock sl(outputsToOpenLock);
                // Only the name is left for handleAsyncUpdate; the lock keeps the string whole
                // while that method swaps the array on the message thread. The channel below takes
                // effect at once.
                outputsToOpen[(size_t)t] = s.outputNames[(size_t)t];
            }
            trackOutputs[(size_t)t].channel = s.outputChannels[(size_t)t];
        }
        // The values are stored directly, without the setters and their callbacks; midiStateLoaded
        // tells the listeners about all of them together.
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
    // Triggered even if nothing was restored, so midiStateLoaded still arrives. Several states
    // applied before the update runs lead to one call, with the latest names.
    triggerAsyncUpdate();
}

void KXMidiManager::handleAsyncUpdate()
{
    std::array<juce::String, NumTracks> names;
    {
        const juce::ScopedLock sl(outputsToOpenLock);
        // The swap takes the names and leaves empty ones behind, so a name is not opened twice and
        // the slow opening runs without this lock.
        std::swap(names, outputsToOpen);
    }
    // A name that is not among the devices leaves the track's output as it is.
    for (int t = 0; t < NumTracks; ++t)
    {
        const auto& name = names[(size_t)t];
        if (name.isEmpty())
            continue;
        const auto& list = getOutputDevices();
        for (int d = 0; d < list.size(); ++d)
            if (list.getReference(d).name == name)
            {
                // The list index becomes a device number counted from 1. If several devices share
                // the name, the first one is taken.
                setMidiOutputDevice((uint8_t)t, (uint8_t)(d + 1));
                break;
            }
    }

    // Comes after the opening, so that listeners find the outputs as they now are.
    listeners.call([](Listener& l) { l.midiStateLoaded(); });
}
