#include "engine/track/KXTrackFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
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
    core.setParameters(core.cutoff, core.resonance, sampleRate);
}

void KXTrackFilter::Core::setParameters(float cutoffHertz, float newResonance, double rate)
{
    cutoff = cutoffHertz;
    resonance = newResonance;

    // g and the damping as the framework's filter computes them, in single precision.
    const auto gf = (float)std::tan(juce::MathConstants<double>::pi * cutoffHertz / rate);
    const auto r2f = (float)(1.0 / newResonance);
    const double g = gf, r2 = r2f;
    const double hd = 1.0 / (1.0 + r2 * g + g * g);

    // One sample of the filter: yHP = h (x - (g + R2) s1 - s2), s1' = s1 + 2 g yHP,
    // yBP = s1 + g yHP, s2' = s2 + 2 g yBP; expanded into the states and the input.
    h = (float)hd;
    k = gf + r2f;
    b = (float)(2.0 * g * hd);
    c = (float)(2.0 * g * g * hd);
    a11 = (float)(-2.0 * g * hd * (g + r2));
    a22 = -c;
    highPassFromStates = g > 1.0;
    halfInverseG = (float)(0.5 / g);
}

void KXTrackFilter::Core::reset()
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
}

void KXTrackFilter::Core::snapToZero()
{
    for (auto* v : {s1, s2})
        for (int ch = 0; ch < 2; ++ch)
            juce::dsp::util::snapToZero(v[ch]);
}

template <KXFilterType filterType>
void KXTrackFilter::Core::process(float* left, float* right, int numSamples)
{
    // Both channels in one pass with the states in registers: their recursions are independent,
    // so the processor works on one while the other waits for its previous sample.
    const int channels = right != nullptr ? 2 : 1;
    float* data[2] = {left, right};
    float l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];
    const float a11_ = a11, a22_ = a22, b_ = b, c_ = c, h_ = h, k_ = k, hig = halfInverseG;
    const bool fromStates = highPassFromStates;

    const auto step = [&](float& st1, float& st2, float x)
    {
        const float n1 = (st1 + b_ * x) + (a11_ * st1 - b_ * st2);
        const float n2 = (st2 + c_ * x) + (b_ * st1 + a22_ * st2);
        float y;
        if constexpr (filterType == FilterBandPass)
            y = 0.5f * (st1 + n1);
        else if constexpr (filterType == FilterHighPass)
            y = fromStates ? (n1 - st1) * hig : h_ * (x - k_ * st1 - st2);
        else
            y = 0.5f * (st2 + n2);
        st1 = n1;
        st2 = n2;
        return y;
    };

    if (channels == 2)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = step(l1, l2, left[i]);
            right[i] = step(r1, r2, right[i]);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            data[0][i] = step(l1, l2, data[0][i]);
    }
    s1[0] = l1;
    s2[0] = l2;
    s1[1] = r1;
    s2[1] = r2;
}

void KXTrackFilter::Core::process(KXFilterType filterType, float* left, float* right, int numSamples)
{
    switch (filterType)
    {
    case FilterBandPass:
        process<FilterBandPass>(left, right, numSamples);
        break;
    case FilterHighPass:
        process<FilterHighPass>(left, right, numSamples);
        break;
    case FilterLowPass:
    default:
        process<FilterLowPass>(left, right, numSamples);
        break;
    }
}

void KXTrackFilter::updateCore()
{
    // Coefficients cost a tangent: recompute them only when a value moved.
    if (core.cutoff != cutoff.getCurrentValue() || core.resonance != resonanceRamp.getCurrentValue())
        core.setParameters(cutoff.getCurrentValue(), resonanceRamp.getCurrentValue(), sampleRate);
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
    juce::ignoreUnused(maximumBlockSize);
    core.reset();
    idle = false;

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
    if (numChannels == 0 || numSamples <= 0)
        return;

    float* channels[2] = {buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr};

    // Off and faded out: the output is the dry signal, so the filter need not run. Its state is
    // cleared once; switching on again starts from silence under the dry-to-wet cross-fade.
    if (!mix.isSmoothing() && mix.getCurrentValue() <= 0.0f)
    {
        cutoff.skip(numSamples);
        resonanceRamp.skip(numSamples);
        if (!idle)
            core.reset();
        idle = true;
        return;
    }
    idle = false;

    // At rest and fully wet: one pass over the block with fixed coefficients.
    if (!isRamping() && mix.getCurrentValue() >= 1.0f)
    {
        updateCore();
        core.process(type, channels[0], channels[1], numSamples);
        core.snapToZero();
        return;
    }

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int k = std::min(subBlockSize, numSamples - start);

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy(channels[ch] + start, channels[ch] + start + k, dry[ch]);

        const float wet = juce::jlimit(0.0f, 1.0f, mix.getCurrentValue());
        mix.skip(k);

        updateCore();
        cutoff.skip(k);
        resonanceRamp.skip(k);

        core.process(type, channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr, k);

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
