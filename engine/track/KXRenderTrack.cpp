#include "engine/track/KXRenderTrack.h"

#include <cmath>

#include "engine/track/KXAudioSource.h"
#include "engine/track/KXTrack.h"
#include "state/KXPlayhead.h"

namespace
{
constexpr int subHitCounts[] = {1, 2, 3, 4, 6, 8};

juce::dsp::StateVariableTPTFilterType filterTypeOf(KXFilterType type)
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
} // namespace

KXRenderTrack::KXRenderTrack(KXPlayhead* t, const KXTrack& live, uint8_t stepCount,
                             KXOfflineProcessor* processor, bool tails)
    : KXTrackBase(t), sample(live.sample), offlineProcessor(processor), index(live.index), keepTails(tails),
      renderVolume(live.getVolume()), tripletMode(live.isTripletMode()), beatGroups(live.getBeatGroups())
{
    sampleBase = &sample;

    const auto count = (size_t)std::min<int>(stepCount, NumSteps);
    for (size_t k = 0; k < count; ++k)
        steps[k] = live.getSteps()[k];
    range = live.getRange();
    quantization = live.getQuantization();
    volume = live.getVolume();
    shuffle = live.getShuffle();
    swing = 0.5 + shuffle * 0.25 * 0.01;
    flamHalvesVelocity = live.flamHalvesVelocity;
    delay = live.getDelay();
    tune = live.getTune();
    pan = live.getPan();
    filterActive = live.isFilterActive();
    filterFrequency = live.getFilterFrequency();
    filterResonance = live.getFilterResonance();
    filterType = live.getFilterType();
    chokeGroup = live.getChokeGroup();
    bypassDensity = live.isBypassDensity();
    bypassPan = live.isBypassPan();

    const double sampleRate = transport->sampleRate;
    stepLength = transport->stepLength[(size_t)quantization];
    pairLength = transport->stepPairLength[(size_t)quantization];
    delayInSamples = ((int32_t)sampleRate / 4 * delay) / 250;

    int64_t tailEnd = 0;
    if (keepTails)
    {
        int last = 0;
        for (size_t k = 0; k < count; ++k)
            if (steps[k].active)
                last = (int)k;
        lastHitOffset = (int64_t)(last * stepLength);
        const double fileRate = sample.getFileSampleRate();
        if (fileRate > 0.0)
            tailEnd = lastHitOffset + (int64_t)(sampleRate / fileRate * (double)sample.getLengthInSamples());
    }
    const auto rangeLength = (uint8_t)(range.end - range.start + 1);
    renderLength = std::max(tailEnd, (int64_t)std::floor(stepLength * rangeLength)) + delayInSamples;
}

KXRenderTrack::~KXRenderTrack() = default;

void KXRenderTrack::prepareToPlay(int samplesPerBlockExpected)
{
    KXTrackBase::prepareToPlay(samplesPerBlockExpected);
    const double sampleRate = transport->sampleRate;
    KXAudioSource::ensure(voiceSource, sample, samplesPerBlockExpected, sampleRate);

    filterPrepared = filterActive;
    if (filterActive)
    {
        filter.prepare({sampleRate, (juce::uint32)std::max(1, samplesPerBlockExpected), 2});
        filter.setType(filterTypeOf(filterType));
        // Kept inside what the live filter uses: at or above half the sample rate the filter's
        // coefficients blow up.
        filter.setCutoffFrequency(KXTrackFilter::clampCutoff(filterFrequency, (float)sampleRate));
        filter.setResonance(std::isfinite(filterResonance) ? std::max(filterResonance, 1.0f) : 1.0f);
    }
}

void KXRenderTrack::renderNextBlock(const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples <= 0)
        return;
    const int64_t renderPosition = transport->renderPosition;

    if (sample.isLoaded() && playing && voiceSource != nullptr)
        voiceSource->getNextAudioBlock(info);
    mixPendingDeclick(info);

    // With tails kept, nothing new starts after the last hit; the tail rings out.
    if (!(keepTails && renderPosition > lastHitOffset))
        runStepClock(info, renderPosition);

    applyChokeGain(info);

    auto& buffer = *info.buffer;
    if (filterPrepared && !buffer.hasBeenCleared())
    {
        juce::dsp::AudioBlock<float> block(buffer);
        auto channels = block.getSubsetChannelBlock(0, (size_t)std::min(2, buffer.getNumChannels()));
        filter.process(juce::dsp::ProcessContextReplacing<float>(channels));
    }
    applyVolumeAndPan(info);
}

void KXRenderTrack::mixPendingDeclick(const juce::AudioSourceChannelInfo& info)
{
    if (declickPosition >= declickLength || declickBuffer.getNumSamples() < declickLength)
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

void KXRenderTrack::runStepClock(const juce::AudioSourceChannelInfo& info, int64_t renderPosition)
{
    if (!(pairLength > 0.0) || !(stepLength > 0.0))
        return;
    const double sampleRate = transport->sampleRate;

    for (int i = 0; i < info.numSamples; ++i)
    {
        if (delayCounter++ < delayInSamples)
            continue;

        double x = (double)(renderPosition - delayInSamples + info.startSample + i) / pairLength;
        if (!playing && std::ceil(x) - x < 0.001)
            x = std::ceil(x);
        if (x < 0.0)
            continue;

        const double f = x - std::floor(x);
        const bool secondOfPair = f > swing;
        const double share = secondOfPair ? 1.0 - swing : swing;
        const double g = (f - (secondOfPair ? swing : 0.0)) / share;

        // The walk over the range: it starts at the range start and moves on at each new slot.
        if (!playing)
        {
            renderStep = range.start;
            currentStep = range.start;
        }
        else if (lastStepFraction > g)
            renderStep = renderStep >= range.end ? range.start : (uint8_t)(renderStep + 1);

        auto joinLength = [this](uint8_t k)
        {
            const auto& s = steps[k];
            return (int)(uint8_t)(s.joinEnd - s.joinStart + 1);
        };
        if (playing && (int)renderStep - (int)currentStep == joinLength(currentStep))
            currentStep = renderStep;

        const auto& step = steps[currentStep];
        const double progress =
            (g + (double)((int)renderStep - (int)currentStep)) / (double)std::max(1, joinLength(currentStep));
        const bool newNote = !playing || lastProgress > progress;

        if (newNote)
        {
            playing = true;
            if (step.active)
            {
                voiceTrigger(info, i, (uint8_t)(flamHalvesVelocity && step.flam != 0 ? 1 : 0), false, 1.0f,
                             60);
                chokeOthers();
            }
        }
        else if (step.active)
        {
            // Sub-hits and flams inside the sounding note.
            const int density =
                bypassDensity.load(std::memory_order_relaxed) ? 0 : std::min<int>(step.density, 5);
            const int flam = step.flam;
            const bool tripled = !tripletMode && beatGroups[(size_t)(currentStep / 4)] == 3;
            if ((density > 0 || flam > 0 || tripled) && progress < 1.0)
            {
                const double unit = 1.0 / (subHitCounts[density] * (tripled ? 3 : 1));
                const double a = std::fmod(lastProgress, unit);
                const double b = std::fmod(progress, unit);
                const double flamPoint = flam * 0.001 * sampleRate / stepLength;
                if (a > b || (a < flamPoint && flamPoint <= b))
                {
                    const bool grace = flamPoint > b || a >= flamPoint;
                    voiceTrigger(info, i, (uint8_t)(flamHalvesVelocity && flam != 0 && grace ? 1 : 0), false,
                                 1.0f, 60);
                }
            }
        }

        lastProgress = progress;
        lastStepFraction = g;
    }
}

void KXRenderTrack::chokeOthers()
{
    if (chokeGroup == 0)
        return;
    for (auto* other : chokePeers)
        if (other != nullptr && other != this && other->chokeGroup == chokeGroup &&
            !juce::approximatelyEqual(other->chokeGain.getTargetValue(), 0.0f))
            other->chokeGain.setTargetValue(0.0f);
}

void KXRenderTrack::applyChokeGain(const juce::AudioSourceChannelInfo& info)
{
    if (chokeGain.getTargetValue() != 0.0f)
        return;
    auto& buffer = *info.buffer;
    // Sample by sample while the fade runs; what follows its end is silent until the next hit.
    for (int i = 0; i < info.numSamples; ++i)
    {
        const float g = chokeGain.getNextValue();
        if (!buffer.hasBeenCleared())
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.getWritePointer(ch, info.startSample + i)[0] *= g;
    }
    if (!chokeGain.isSmoothing())
    {
        sample.stopHit();
        if (voiceSource != nullptr)
            voiceSource->stopHit();
        chokeGain.setCurrentAndTargetValue(1.0f);
    }
}

void KXRenderTrack::applyVolumeAndPan(const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    if (buffer.hasBeenCleared())
        return;
    buffer.applyGain(info.startSample, info.numSamples, renderVolume);
    if (buffer.getNumChannels() != 2)
        return;
    const float p = bypassPan.load(std::memory_order_relaxed) ? 0.0f : (float)pan / 50.0f;
    const float left = p > 0.0f ? 1.0f - p : 1.0f;
    const float right = p < 0.0f ? 1.0f + p : 1.0f;
    for (auto [ch, g] : {std::pair<int, float>{0, left}, {1, right}})
    {
        if (g == 0.0f)
            buffer.clear(ch, info.startSample, info.numSamples);
        else if (!juce::approximatelyEqual(g, 1.0f))
            buffer.applyGain(ch, info.startSample, info.numSamples, g);
    }
}
