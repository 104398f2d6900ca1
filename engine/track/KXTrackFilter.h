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
// values under the track mutex; process runs on the audio thread once per block. While a ramp runs,
// parameters are taken per sub-block of at most 16 samples, and switching on or off cross-fades dry
// and filtered sound over the ramp length, so automation never clicks. At rest a block is filtered
// in one pass, and a filter that is off and faded out is not run at all.
class KXTrackFilter
{
public:
    static constexpr int subBlockSize = 16;
    static constexpr float minimumCutoff = 20.0f;

    KXTrackFilter();

    // The framework's TPT state-variable filter (same g, damping and outputs) written as one update
    // of both integrator states per sample, so the next sample waits on a short dependency chain.
    // Up to two channels; the offline render copy filters with it too, so both sound alike.
    struct Core
    {
        float cutoff = 1000.0f;
        float resonance = 1.0f / juce::MathConstants<float>::sqrt2;
        // s1' = s1 + b * x + a11 * s1 - b * s2;  s2' = s2 + c * x + b * s1 + a22 * s2
        float a11 = 0.0f, a22 = 0.0f, b = 0.0f, c = 0.0f;
        // High-pass output: h * (x - k * s1 - s2), or (s1' - s1) / 2g near Nyquist, where the first
        // form cancels large terms.
        float h = 0.0f, k = 0.0f, halfInverseG = 0.0f;
        bool highPassFromStates = false;
        float s1[2] = {}, s2[2] = {};

        void setParameters(float cutoffHertz, float newResonance, double sampleRate);
        void reset();
        void snapToZero();
        template <KXFilterType filterType>
        void process(float* left, float* right, int numSamples);
        // Filters in place; right is null for a single channel.
        void process(KXFilterType filterType, float* left, float* right, int numSamples);
    };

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

    bool isRamping() const
    {
        return cutoff.isSmoothing() || resonanceRamp.isSmoothing() || mix.isSmoothing();
    }
    void updateCore();

    juce::SpinLock lock;
    float sampleRate = 44100.0f;
    Core core;
    // The filter state is stale: it was not run while off and faded out.
    bool idle = false;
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
