#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "state/KXProcessorListener.h"
#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"

class KXMidiManager;
class KXPerformanceManager;

// The one object a host or the standalone shell creates and drives: declares the buses, runs the
// audio block, hands out the state chunk and creates the editor. It owns the transport and the
// instrument model, and holds the cue and solo states of the performance keys.
class KXProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numTracks = NumTracks;
    static constexpr int numSoloKeys = NumTracks + 1;

    KXProcessor();
    ~KXProcessor() override;

    static BusesProperties makeBusesProperties();
    // True for the wrappers of a plug-in host (VST, VST3, AU, AUv3, AAX).
    static bool isPluginWrapper(WrapperType type);

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock&) override;
    // A damaged or newer state never reaches the host as an error: the running instrument stays
    // as it was and a popup tells the user.
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout&) const override;

    // Whether the tracks' MIDI also goes to the host and the plug-in MIDI output settings apply:
    // true in every plug-in, false in the standalone application.
    bool hostReceivesTrackMidi() const { return receivesTrackMidi; }

    KXPlayhead& getTransport() { return transport; }
    KXManager& getManager() { return model; }

    // Cue states of tracks 0..7 and solo keys 0 (all tracks) and 1..8; written only here.
    void setTrackCue(uint8_t track, bool on);
    void setTrackSolo(uint8_t index, bool on);
    bool getCueState(int track) const;
    bool getSoloState(int index) const;

    void addListener(KXProcessorListener* l) { listeners.add(l); }
    void removeListener(KXProcessorListener* l) { listeners.remove(l); }

    float getOutputPeakLeft() const { return outputPeakLeft.load(); }
    float getOutputPeakRight() const { return outputPeakRight.load(); }

    // Stored by the instrument model once it has built its performance manager.
    KXPerformanceManager* performanceManager = nullptr;

private:
    struct BusChannels
    {
        int first = 0;
        int count = 0;
    };

    void renderTrack(int t, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int startOffset,
                     bool anySolo, bool soloKeyHeld, const std::array<BusChannels, numTracks + 1>& buses);

    const bool receivesTrackMidi;
    KXPlayhead transport;
    KXManager model;
    KXMidiManager* midiManager;
    juce::AudioBuffer<float> trackScratch;
    juce::MidiBuffer incomingMidi;
    // Where the host's own MIDI buffer is kept once it has been swapped in: handed back, the next
    // block would have to grow it to our size. The storages sized for us are told by address.
    juce::MidiBuffer parkedMidi;
    std::array<const uint8_t*, 2> sizedMidiStorage{};
    std::array<juce::MidiBuffer, numTracks> trackMidi;
    std::array<std::atomic<bool>, numTracks> cueStates{};
    std::array<std::atomic<bool>, numSoloKeys> soloStates{};
    vek::RecursiveMutex performanceMutex;
    vek::ListenerList<KXProcessorListener> listeners;
    std::atomic<float> outputPeakLeft{0.0f};
    std::atomic<float> outputPeakRight{0.0f};
    float lastMasterGain = 1.0f;
    // Bytes of MIDI events the buffers keep room for, so the audio block does not allocate.
    int midiCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXProcessor)
};
