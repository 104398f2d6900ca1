#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/KXTypes.h"
#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"

class KXManager;

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// The instrument's MIDI switchboard: routes incoming MIDI to the performance keyboard, keeps one
// MIDI output device and channel per track, queues note-offs for the host's MIDI output and keeps
// the plug-in's choice of which track's MIDI reaches the host.
class KXMidiManager : private juce::AsyncUpdater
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
        std::unique_ptr<juce::MidiOutput> output;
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

    explicit KXMidiManager(KXManager& manager);
    ~KXMidiManager() override;

    // Audio thread: routes every event of the block (system-exclusive messages already removed).
    void processMidiBuffer(const juce::MidiBuffer& buffer);
    void handleMessage(const juce::MidiMessage& message);
    // Audio thread: sends a track's events to its output device, timed by their positions.
    void sendToOutput(uint8_t track, const juce::MidiBuffer& buffer);
    // Audio thread: all-notes-off to every open track output; clears the request.
    void allNotesOff();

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
    // and, without MIDI hardware, noisy).
    const juce::Array<juce::MidiDeviceInfo>& getInputDevices();
    const juce::Array<juce::MidiDeviceInfo>& getOutputDevices();

private:
    void handleAsyncUpdate() override;
    // Ends the note a track is sounding: its device, the host (in a plug-in) and the track's flag.
    void silenceTrack(uint8_t track);
    void queueHostNoteOff(const juce::MidiMessage& noteOn);
    bool hostReceivesTrackMidi() const;

    KXManager& manager;
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;
    bool inputsListed = false;
    bool outputsListed = false;
    double sampleRate = 44100.0;
    // Status, note and velocity of the waiting note-off in the low bytes, bit 24 set when one waits.
    std::atomic<uint32_t> hostNoteOff{0};
    vek::ListenerList<Listener> listeners;
    mutable vek::RecursiveMutex mutex;

    JUCE_DECLARE_NON_COPYABLE(KXMidiManager)
};
