#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "midi/KXMidiDevices.h"
#include "support/KXTypes.h"
#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"

class KXManager;

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// The instrument's MIDI switchboard: routes incoming MIDI to the performance keyboard and to MIDI
// learn, keeps one MIDI output device and channel per track, queues note-offs for the host's MIDI
// output, keeps the plug-in's choice of which track's MIDI reaches the host and follows the
// system's MIDI devices.
//
// Devices are opened and closed on the message thread, never under a lock the audio thread takes:
// the audio thread reaches a track's device through an atomic pointer, and a replaced device is
// deleted only once the audio thread is known to be out of it.
class KXMidiManager : private juce::AsyncUpdater, private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiInputsChanged() {}
        virtual void midiOutputsChanged() {}
        virtual void midiStateLoaded() {}
        virtual void midiImportNotesChanged(uint8_t /*track*/, uint8_t /*note*/) {}
    };

    struct TrackOutput
    {
        juce::String deviceName;
        juce::String deviceIdentifier;
        // 1..16; 0 is sent as channel 1, values above 16 as channel 16.
        std::atomic<uint8_t> channel{1};
        // Owned; swapped by the message thread, read by the audio thread.
        std::atomic<KXMidiOutput*> output{nullptr};
    };

    // The "midi" section of the instrument-state document, read but not yet applied. Reading stops
    // at the first missing or mistyped sequence; the stages reached say what is applied.
    struct StoredSettings
    {
        bool hasOutputs = false;
        int numOutputs = 0;
        std::array<juce::String, NumTracks> outputNames;
        std::array<uint8_t, NumTracks> outputChannels{};
        uint8_t midiCCChannel = 0;
        bool hasRows = false;
        int numRows = 0;
        std::array<uint8_t, 4> rowChannels{};
        std::array<uint8_t, 4> rowOctaves{};
        std::array<uint8_t, NumTracks> importNotes{};
        uint8_t pluginOutputTrack = 0;
    };

    static constexpr uint8_t allTracks = 8;
    static constexpr int numPerformanceRows = 4;
    static constexpr int devicePollMillis = 2000;

    explicit KXMidiManager(KXManager& manager);
    ~KXMidiManager() override;

    // Audio thread: routes every event of the block (system-exclusive messages already removed).
    void processMidiBuffer(const juce::MidiBuffer& buffer);
    void handleMessage(const juce::MidiMessage& message);
    // Audio thread: sends a track's events to its output device, timed by their positions.
    void sendToOutput(uint8_t track, const juce::MidiBuffer& buffer);
    // Audio thread: all-notes-off to every open track output; clears the request.
    void allNotesOff();

    // A note name with an octave ("C3", "d#3", "Eb-1") or a plain number to a note number, with
    // middleCOctave naming the octave of note 60. Sharps and flats are both accepted; a name that
    // is not a note gives -1.
    static int noteNameToNumber(const juce::String& text, int middleCOctave);

    // A note-off waiting for the host's MIDI output; the audio block takes it at its next start.
    bool takeHostNoteOff(juce::MidiMessage& noteOff);

    // The rate at which block positions become time for the output devices.
    void setSampleRate(double rate);
    double getSampleRate() const;

    // The channel byte playback sends a track's notes on.
    uint8_t getTrackChannel(int track) const;

    void setMidiCCChannel(uint8_t channel);
    void setMidiImportNotes(uint8_t track, uint8_t note);
    // device is 1-based in the list of output devices; 0 closes the track's output.
    void setMidiOutputDevice(uint8_t track, uint8_t device);
    void setMidiOutputChannel(uint8_t track, uint8_t channel);
    bool hasOutput(int track) const;
    void setPluginMidiOutputTrack(uint8_t track);
    void setPerformanceOctave(uint8_t row, uint8_t octave);
    void setPerformanceChannel(uint8_t row, uint8_t channel);

    void saveState(vek::Writer& writer) const;
    // Reads the section without applying it; damage inside a sequence raises its document error.
    StoredSettings readState(const vek::Reader& reader) const;
    void applyState(const StoredSettings& settings);
    void loadState(const vek::Reader& reader) { applyState(readState(reader)); }

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

    std::function<void()> onPerformanceOctaveChanged;
    std::function<void()> onMidiCCChannelChanged;

    // Set by the panic button and the plug-in output track; the next audio block sends
    // all-notes-off.
    std::atomic<bool> allNotesOffRequest{false};
    std::atomic<uint8_t> pluginMidiOutputTrack{allTracks};
    std::atomic<uint8_t> midiCCChannel{0};
    std::array<std::atomic<uint8_t>, numPerformanceRows> performanceChannels{};
    std::array<std::atomic<uint8_t>, numPerformanceRows> performanceOctaves{};
    std::array<std::atomic<uint8_t>, NumTracks> midiImportNotes{};
    std::array<TrackOutput, NumTracks> trackOutputs;

    // The system's MIDI devices as last listed; listed on first use (asking the system is slow
    // and, without MIDI hardware, noisy) and then every two seconds.
    const juce::Array<juce::MidiDeviceInfo>& getInputDevices();
    const juce::Array<juce::MidiDeviceInfo>& getOutputDevices();
    // Message thread: another source of devices (tests); closes every track output first.
    void setDevices(std::unique_ptr<KXMidiDevices> devices);
    // Message thread: the device poll, also run by the timer.
    void pollDevices();

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    // Message thread: puts output in the track's place and deletes the one it replaces once the
    // audio thread no longer uses it.
    void replaceOutput(uint8_t track, std::unique_ptr<KXMidiOutput> output);
    // Marks the audio thread inside a track output for as long as it lives.
    class AudioUse;
    // Ends the note a track is sounding: its device, the host (in a plug-in) and the track's flag.
    void silenceTrack(uint8_t track);
    void queueHostNoteOff(const juce::MidiMessage& noteOn);
    bool hostReceivesTrackMidi() const;

    KXManager& manager;
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;
    bool inputsListed = false;
    bool outputsListed = false;
    std::atomic<double> sampleRate{44100.0};
    // Status, note and velocity of the waiting note-off in the low bytes, bit 24 set when one waits.
    std::atomic<uint32_t> hostNoteOff{0};
    std::unique_ptr<KXMidiDevices> devices;
    // Uses of a track output by the audio thread in progress.
    std::atomic<int> audioUses{0};
    // All-notes-off for the devices, sized once.
    juce::MidiBuffer allNotesOffEvent;
    // Devices chosen by a loaded state, opened on the message thread; a name per track, empty for
    // none waiting.
    std::array<juce::String, NumTracks> outputsToOpen;
    juce::CriticalSection outputsToOpenLock;
    vek::ListenerList<Listener> listeners;
    mutable vek::RecursiveMutex mutex;

    JUCE_DECLARE_NON_COPYABLE(KXMidiManager)
};
