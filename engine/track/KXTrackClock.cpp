// The voice handling that live playback and the offline render share.
#include <limits>

#include "engine/track/KXAudioSource.h"
#include "engine/track/KXSampleBase.h"
#include "engine/track/KXTrackBase.h"

int32_t KXTrackBase::delayInSamplesFor(double sampleRate, int64_t milliseconds)
{
    const auto rate = std::isfinite(sampleRate) ? (int64_t)juce::jlimit(0.0, 1.0e7, sampleRate) : 0;
    // Milliseconds beyond a day make no musical sense and would overflow the product.
    const auto ms = juce::jlimit<int64_t>(-86400000, 86400000, milliseconds);
    const auto samples = (rate / 4 * ms) / 250;
    return (int32_t)juce::jlimit<int64_t>(std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max(), samples);
}

void KXTrackBase::renderRunningHit(const juce::AudioSourceChannelInfo& info)
{
    // A stopped voice has flushed its resampler, so skipping it renders exactly what it would.
    if (sampleBase != nullptr && voiceSource != nullptr && sampleBase->isLoaded() && sampleBase->isPlaying())
        voiceSource->getNextAudioBlock(info);
    else
        info.clearActiveBufferRegion();
}

void KXTrackBase::mixPendingDeclick(const juce::AudioSourceChannelInfo& info)
{
    if (declickPosition >= declickLength || declickBuffer.getNumSamples() < declickLength ||
        declickBuffer.getNumChannels() < 2)
        return;
    auto& buffer = *info.buffer;
    const int p = (int)std::max<int64_t>(declickPosition, 0);
    const int num = std::min(declickLength - p, info.numSamples);

    // Continues the fade-in of the hit that started near the end of the previous block.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp(ch, info.startSample, num, (float)(p + 1) / declickLength, 1.0f);
    for (int ch = 0; ch < std::min(2, buffer.getNumChannels()); ++ch)
    {
        if (buffer.hasBeenCleared())
            buffer.copyFrom(ch, info.startSample, declickBuffer, ch, p, num);
        else
            buffer.addFrom(ch, info.startSample, declickBuffer, ch, p, num);
    }
    declickBuffer.clear();
    declickPosition = p + declickLength;
}

void KXTrackBase::stopVoice()
{
    if (sampleBase != nullptr)
        sampleBase->stopHit();
    if (voiceSource != nullptr)
        voiceSource->stopHit();
}

void KXTrackBase::applyRampPerSample(juce::SmoothedValue<float>& ramp,
                                     const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    if (buffer.hasBeenCleared())
    {
        ramp.skip(info.numSamples);
        return;
    }
    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    const int s0 = info.startSample;
    for (int i = 0; i < info.numSamples; ++i)
    {
        const float g = ramp.getCurrentValue();
        ramp.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            data[ch][s0 + i] *= g;
    }
}

void KXTrackBase::applyChokeGain(const juce::AudioSourceChannelInfo& info)
{
    // Only fades to 0 exist; at rest the gain is 1 and costs nothing.
    if (chokeGain.getTargetValue() != 0.0f)
        return;
    const bool wasFading = chokeGain.isSmoothing();
    if (wasFading)
        applyRampPerSample(chokeGain, info);
    if (chokeGain.isSmoothing())
        return;

    // Stopped in the block where the fade ends, so that a hit of the next block sounds.
    if (!wasFading)
        info.clearActiveBufferRegion();
    stopVoice();
    chokeGain.setCurrentAndTargetValue(1.0f);
}

void KXTrackBase::applyTrackPan(const juce::AudioSourceChannelInfo& info, float p)
{
    auto& buffer = *info.buffer;
    if (buffer.getNumChannels() != 2 || buffer.hasBeenCleared())
        return;
    p = std::isfinite(p) ? juce::jlimit(-1.0f, 1.0f, p) : 0.0f;
    const float gains[2] = {p > 0.0f ? 1.0f - p : 1.0f, p < 0.0f ? 1.0f + p : 1.0f};
    for (int ch = 0; ch < 2; ++ch)
    {
        if (gains[ch] == 0.0f)
            buffer.clear(ch, info.startSample, info.numSamples);
        else if (gains[ch] != 1.0f)
            buffer.applyGain(ch, info.startSample, info.numSamples, gains[ch]);
    }
}
