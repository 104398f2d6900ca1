#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

// Filter type of a track; the numbers are stored in documents.
enum KXFilterType : uint8_t
{
    FilterLowPass = 0,
    FilterBandPass = 1,
    FilterHighPass = 2
};

// The smoothed state-variable filter of a live track. The track's setters write the requested
// values under the track mutex; process runs on the audio thread once per block. Parameters are
// taken per sub-block of at most 16 samples, and switching on or off cross-fades dry and filtered
// sound over the ramp length, so automation never clicks.
class KXTrackFilter
{
public:
    static constexpr int subBlockSize = 16;
    static constexpr float minimumCutoff = 20.0f;

    KXTrackFilter();

    // Resets the filter state and snaps every ramp to its target.
    void prepare(double sampleRate, int maximumBlockSize);

    // Filters every channel of the buffer in place (audio thread; never allocates).
    void process(juce::AudioBuffer<float>& buffer);

    // Setters; each takes the filter's spin lock for its few stores.
    void setFrequency(float hertz);
    void setResonance(float resonance);
    void setType(KXFilterType type);
    void setActive(bool active);

    KXFilterType getType() const { return type; }
    float getFrequency() const { return frequency; }
    float getResonance() const { return resonance; }
    bool isActive() const { return active; }

    float getSampleRate() const { return sampleRate; }
    int getRampLength() const { return rampLength; }
    float getCutoffTarget() const { return cutoff.getTargetValue(); }
    float getCurrentCutoff() const { return cutoff.getCurrentValue(); }
    float getResonanceTarget() const { return resonanceRamp.getTargetValue(); }
    float getMixTarget() const { return mix.getTargetValue(); }
    float getCurrentMix() const { return mix.getCurrentValue(); }

    // The cutoff actually used for a requested frequency: 20 Hz up to just below Nyquist.
    static float clampCutoff(float hertz, float sampleRate);
    // Ramp length in samples for a sample rate: 5 ms, rounded down.
    static int rampLengthFor(double sampleRate);

private:
    template <typename Smoothed>
    static void retarget(Smoothed& value, float target);

    juce::SpinLock lock;
    float sampleRate = 44100.0f;
    juce::dsp::StateVariableTPTFilter<float> core;
    KXFilterType type = FilterLowPass;
    float frequency = 150.0f;
    float resonance = 1.0f;
    bool active = false;
    int rampLength = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff{1.0f};
    juce::SmoothedValue<float> resonanceRamp{0.0f};
    juce::SmoothedValue<float> mix{0.0f};

    // Dry copy of one sub-block for the hand-made cross-fade (the framework's mixer smooths
    // its own proportion over 50 ms, far longer than our ramp).
    float dry[2][subBlockSize] = {};

    JUCE_DECLARE_NON_COPYABLE(KXTrackFilter)
};
