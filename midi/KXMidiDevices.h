#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// One opened MIDI output device of a track.
class KXMidiOutput
{
public:
    virtual ~KXMidiOutput() = default;

    // Audio thread: each event of the block leaves at startMillis + its sample position / sampleRate.
    // Never blocks, allocates or touches the device itself.
    virtual void sendBlockOfMessages(const juce::MidiBuffer& events, double startMillis,
                                     double sampleRate) = 0;
    // Message thread: sent at once.
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

// The system's MIDI devices as the MIDI manager sees them; tests put their own in its place.
class KXMidiDevices
{
public:
    virtual ~KXMidiDevices() = default;

    // False while the system's device lists cannot be read (no MIDI sequencer that opens): asking
    // then lists nothing and only prints an error into the host's log. Quiet and cheap to ask.
    virtual bool canListDevices() { return true; }
    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;
    // Opens an output, or nullptr when it does not open. Called off the audio thread.
    virtual std::unique_ptr<KXMidiOutput> openOutput(const juce::MidiDeviceInfo& device) = 0;

    // The framework's devices.
    static std::unique_ptr<KXMidiDevices> createSystemDevices();
};
