#include "engine/track/KXTrackFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
juce::dsp::StateVariableTPTFilterType coreType(KXFilterType type)
{
    switch (type)
    {
    case FilterBandPass:
        return juce::dsp::StateVariableTPTFilterType::bandpass;
    case FilterHighPass:
        return juce::dsp::StateVariableTPTFilterType::highpass;
    case FilterLowPass:
    default:
        return juce::dsp::StateVariableTPTFilterType::lowpass;
    }
}

// A new target this close to the current one (relative to their magnitudes) changes nothing.
bool nearlyEqual(float a, float b)
{
    const float diff = std::abs(a - b);
    return diff <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b)) ||
           diff <= std::numeric_limits<float>::min();
}
} // namespace

KXTrackFilter::KXTrackFilter()
{
    core.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
}

float KXTrackFilter::clampCutoff(float hertz, float rate)
{
    if (hertz < minimumCutoff)
        return minimumCutoff;
    return std::min(hertz, rate * 0.5f - 1.0f);
}

int KXTrackFilter::rampLengthFor(double rate)
{
    // The 5 ms constant is single precision: 48 kHz gives 239 samples, not 240.
    return (int)std::floor(rate * (double)0.005f);
}

template <typename Smoothed>
void KXTrackFilter::retarget(Smoothed& value, float target)
{
    if (nearlyEqual(target, value.getTargetValue()))
        return;
    value.setTargetValue(target);
}

void KXTrackFilter::prepare(double newSampleRate, int maximumBlockSize)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    sampleRate = (float)newSampleRate;
    core.prepare({newSampleRate, (juce::uint32)std::max(1, maximumBlockSize), 2});
    core.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    core.reset();

    rampLength = rampLengthFor(newSampleRate);
    cutoff.reset(rampLength);
    resonanceRamp.reset(rampLength);
    mix.reset(rampLength);

    cutoff.setCurrentAndTargetValue(clampCutoff(frequency, sampleRate));
    resonanceRamp.setCurrentAndTargetValue(std::max(resonance, 1.0f));
    mix.setCurrentAndTargetValue(active ? 1.0f : 0.0f);
}

void KXTrackFilter::process(juce::AudioBuffer<float>& buffer)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0)
        return;

    float* channels[2] = {buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr};

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int k = std::min(subBlockSize, numSamples - start);

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy(channels[ch] + start, channels[ch] + start + k, dry[ch]);

        const float wet = juce::jlimit(0.0f, 1.0f, mix.getCurrentValue());
        mix.skip(k);

        // The core recomputes its coefficients on every change: only touch it when a value moved.
        if (core.getCutoffFrequency() != cutoff.getCurrentValue())
            core.setCutoffFrequency(cutoff.getCurrentValue());
        cutoff.skip(k);
        if (core.getResonance() != resonanceRamp.getCurrentValue())
            core.setResonance(resonanceRamp.getCurrentValue());
        resonanceRamp.skip(k);
        core.setType(coreType(type));

        // Both channels in one pass: their filter states are independent, so the processor works
        // on one while the other waits for its previous sample.
        if (numChannels == 2)
        {
            float* left = channels[0] + start;
            float* right = channels[1] + start;
            for (int i = 0; i < k; ++i)
            {
                left[i] = core.processSample(0, left[i]);
                right[i] = core.processSample(1, right[i]);
            }
        }
        else
        {
            float* out = channels[0] + start;
            for (int i = 0; i < k; ++i)
                out[i] = core.processSample(0, out[i]);
        }

        // Linear cross-fade, constant over the sub-block; fully dry gives the input back exactly.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* out = channels[ch] + start;
            if (wet <= 0.0f)
                std::copy(dry[ch], dry[ch] + k, out);
            else if (wet < 1.0f)
                for (int i = 0; i < k; ++i)
                    out[i] = dry[ch][i] * (1.0f - wet) + out[i] * wet;
        }
    }

    core.snapToZero();
}

void KXTrackFilter::setFrequency(float hertz)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    frequency = hertz;
    retarget(cutoff, clampCutoff(hertz, sampleRate));
}

void KXTrackFilter::setResonance(float newResonance)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    resonance = newResonance;
    retarget(resonanceRamp, std::max(newResonance, 1.0f));
}

void KXTrackFilter::setType(KXFilterType newType)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    type = newType;
}

void KXTrackFilter::setActive(bool on)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    active = on;
    retarget(mix, on ? 1.0f : 0.0f);
}
