#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The one object a host or the standalone shell creates and drives: declares the buses,
// runs the audio block and hands out the state chunk.
class KXProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numTracks = 8;

    KXProcessor();
    ~KXProcessor() override;

    static BusesProperties makeBusesProperties();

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
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout&) const override;

private:
    juce::AudioBuffer<float> trackScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXProcessor)
};
