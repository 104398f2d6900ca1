/*
 * Renders a frozen copy of a track's pattern offline, one block at a time, by walking the step
 * clock and starting hits at exact sample offsets. The constructor copies the settings and works
 * out the render length; prepareToPlay must run next, as it sets up the voice source and the
 * filter. Each block then passes through the running hit, the declick, the step clock, choke gain,
 * filter, volume and pan, in that order. Walk state (renderStep, currentStep, lastProgress,
 * lastStepFraction) carries over between blocks, so blocks must be rendered in sequence.
 */
#include "engine/track/KXRenderTrack.h"

#include <cmath>

#include "engine/track/KXAudioSource.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"

KXRenderTrack::KXRenderTrack(KXPlayhead* t, const KXTrack& live, uint8_t stepCount, bool tails)
    : KXTrackBase(t), sample(live.sample), index(live.index), keepTails(tails),
      renderVolume(live.getVolume()), tripletMode(live.isTripletMode()), beatGroups(live.getBeatGroups())
{
    // Points into this very object, so a memberwise copy would still refer to the first track's
    // sample.
    sampleBase = &sample;

    // Capped at NumSteps so that a larger stepCount cannot run past the steps array.
    const auto count = (size_t)std::min<int>(stepCount, NumSteps);
    for (size_t k = 0; k < count; ++k)
        steps[k] = live.getSteps()[k];
    range = live.getRange();
    quantization.store(live.getQuantization(), std::memory_order_relaxed);
    volume = live.getVolume();
    shuffle = live.getShuffle();
    // Maps shuffle to the first step's share of a pair: 0 gives 0.5 (even), 100 gives 0.75.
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
    stepLength = transport->stepLength[(size_t)safeNoteLength()];
    pairLength = transport->stepPairLength[(size_t)safeNoteLength()];
    delayInSamples = delayInSamplesFor(sampleRate, delay);

    int64_t tailEnd = 0;
    if (keepTails)
    {
        // With no active step, last stays 0 and the tail is measured from the start.
        int last = 0;
        for (size_t k = 0; k < count; ++k)
            if (steps[k].active)
                last = (int)k;
        lastHitOffset = (int64_t)(last * stepLength);
        const double fileRate = sample.getFileSampleRate();
        // Converts the file's length to output samples: 44100 samples at 44100 Hz become 48000 at
        // 48 kHz. A zero rate skips the division and leaves the range alone to set the length.
        if (fileRate > 0.0)
            tailEnd = lastHitOffset + (int64_t)(sampleRate / fileRate * (double)sample.getLengthInSamples());
    }
    const auto rangeLength = (uint8_t)safeRange().length();
    // Floored after multiplying, so fractional steps do not lose a sample each: 16 steps of 5512.5
    // give 88200. The delay is added last because it shifts the whole pattern.
    renderLength = std::max(tailEnd, (int64_t)std::floor(stepLength * rangeLength)) + delayInSamples;
}

KXRenderTrack::~KXRenderTrack() = default;

void KXRenderTrack::prepareToPlay(int samplesPerBlockExpected)
{
    KXTrackBase::prepareToPlay(samplesPerBlockExpected);
    const double sampleRate = transport->sampleRate;
    KXAudioSource::ensure(voiceSource, sample, samplesPerBlockExpected, sampleRate);

    // Latched here so that renderNextBlock runs the filter only if its parameters were set below.
    filterPrepared = filterActive;
    if (filterActive)
    {
        // Kept inside what the live filter uses: at or above half the sample rate the filter's
        // coefficients blow up. The rate is single precision, as the live filter keeps it.
        filter.reset();
        // A NaN would pass through std::max unchanged, hence the finite check; 0.3 and NaN both
        // end up as 1.
        const float resonance = filterResonance.load();
        filter.setParameters(KXTrackFilter::clampCutoff(filterFrequency.load(), (float)sampleRate),
                             std::isfinite(resonance) ? std::max(resonance, 1.0f) : 1.0f,
                             (float)sampleRate);
    }
}

void KXRenderTrack::renderNextBlock(const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples <= 0)
        return;
    const int64_t renderPosition = transport->renderPosition;

    renderRunningHit(info);
    mixPendingDeclick(info);

    // With tails kept, nothing new starts after the last hit; the tail rings out.
    if (!(keepTails && renderPosition > lastHitOffset))
        runStepClock(info, renderPosition);

    // Comes after the clock, so hits started in this block get the choke gain too.
    applyChokeGain(info);

    // Filtered even when silent, as live playback does, so that a resonant tail rings out alike.
    auto& buffer = *info.buffer;
    if (filterPrepared && buffer.getNumChannels() > 0)
    {
        filter.process(filterType, buffer.getWritePointer(0),
                       buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr,
                       buffer.getNumSamples());
        filter.snapToZero();
    }
    if (!buffer.hasBeenCleared())
        buffer.applyGain(info.startSample, info.numSamples, renderVolume);
    // Scales pan by 50, so 25 becomes 0.5; bypass gives the centre.
    applyTrackPan(info, bypassPan.load(std::memory_order_relaxed) ? 0.0f : (float)pan / 50.0f);
}

void KXRenderTrack::runStepClock(const juce::AudioSourceChannelInfo& info, int64_t renderPosition)
{
    // Written as negated comparisons so that NaN lengths are rejected along with zero and negative
    // ones.
    if (!(pairLength > 0.0) || !(stepLength > 0.0))
        return;
    const double sampleRate = transport->sampleRate;
    const double swingShare = safeSwing();
    const auto playedRange = safeRange();
    const int64_t base = renderPosition - delayInSamples + info.startSample;

    // Tried only once the delay has run out, because the shortcut does not advance delayCounter.
    // When it returns false it has changed no state, so the loop below can start from the same
    // point.
    if (delayCounter >= delayInSamples &&
        quietUntilBlockEnd(base + info.numSamples - 1, swingShare, sampleRate))
        return;

    for (int i = 0; i < info.numSamples; ++i)
    {
        // The count spans blocks: a delay of 700 with blocks of 512 swallows the first block and
        // 188 samples of the second.
        if (delayCounter < delayInSamples)
        {
            ++delayCounter;
            continue;
        }

        const auto slot = clockAt(base + i, pairLength, swingShare, !playing);
        if (slot.pairs < 0.0)
            continue;
        lastCounter = slot.counter;
        const double g = slot.fraction;

        // The walk over the range: it starts at the range start and moves on at each new slot.
        if (!playing)
        {
            renderStep = playedRange.start;
            currentStep = playedRange.start;
        }
        else if (lastStepFraction > g)
            renderStep = renderStep >= playedRange.end ? playedRange.start : (uint8_t)(renderStep + 1);

        // A joined note keeps currentStep on its first step: with join length 3 at step 4, slots 5
        // and 6 belong to it and slot 7 becomes the new current step.
        if (playing && (int)renderStep - (int)currentStep == joinLengthOf(currentStep))
            currentStep = renderStep;

        const auto& step = steps[currentStep];
        // Position within the whole joined note: halfway through the second of three slots is (0.5
        // + 1) / 3 = 0.5.
        const double progress =
            (g + (double)((int)renderStep - (int)currentStep)) / (double)joinLengthOf(currentStep);
        // Progress only falls when another note begins, for example from 0.99 to 0.
        const bool newNote = !playing || lastProgress > progress;

        if (newNote)
        {
            // Set for silent steps as well, or the walk would restart at the range start on the
            // next sample.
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
            const int density = safeDensity(step);
            const int flam = step.flam;
            // Each beat group covers four steps, so step 6 reads beatGroups[1]. A value of 3
            // triples the hit count, 2 becoming 6, unless the track is already in triplet mode.
            const bool tripled = !tripletMode && beatGroups[(size_t)(currentStep / 4)] == 3;
            if ((density > 0 || flam > 0 || tripled) && progress < 1.0)
            {
                // The flam goes in as a fraction of a step: 20 at 48 kHz is 960 samples, or 0.16
                // of a 6000-sample step.
                const auto hit =
                    subHitBetween(lastProgress, progress, subHitCounts[density] * (tripled ? 3 : 1),
                                  flam * 0.001 * sampleRate / stepLength);
                if (hit.starts)
                    voiceTrigger(info, i, (uint8_t)(flamHalvesVelocity && flam != 0 && hit.grace ? 1 : 0),
                                 false, 1.0f, 60);
            }
        }

        lastProgress = progress;
        lastStepFraction = g;
    }
}

bool KXRenderTrack::quietUntilBlockEnd(int64_t lastSample, double swingShare, double sampleRate)
{
    // Most blocks start nothing: the clock stays in the slot it was in and no sub-hit or flam falls
    // between the last progress and the block's end. The progress only grows inside a slot, so one
    // look at the block's last sample tells, as long as it moves less than a sub-hit's spacing.
    if (!playing)
        return false;
    const auto slot = clockAt(lastSample, pairLength, swingShare, false);
    // A new slot may begin a note, so the sample-by-sample loop has to find where.
    if (slot.pairs < 0.0 || slot.counter != lastCounter)
        return false;

    const double g = slot.fraction;
    const auto& step = steps[currentStep];
    const double progress =
        (g + (double)((int)renderStep - (int)currentStep)) / (double)joinLengthOf(currentStep);
    if (progress < lastProgress)
        return false;
    if (step.active)
    {
        const int density = safeDensity(step);
        const bool tripled = !tripletMode && beatGroups[(size_t)(currentStep / 4)] == 3;
        if (density > 0 || step.flam > 0 || tripled)
        {
            // With 4 hits, a move of 0.3 gives 1.2 spacings, which could jump over a hit, so the
            // loop takes over.
            const int hits = subHitCounts[density] * (tripled ? 3 : 1);
            if (progress >= 1.0 || (progress - lastProgress) * hits >= 1.0 ||
                subHitBetween(lastProgress, progress, hits, step.flam * 0.001 * sampleRate / stepLength)
                    .starts)
                return false;
        }
    }
    // Leaves the walk as if the loop had visited the last sample, so the next block compares
    // against the right point.
    lastProgress = progress;
    lastStepFraction = g;
    return true;
}

void KXRenderTrack::chokeOthers()
{
    // Group 0 means the track chokes nobody.
    if (chokeGroup == 0)
        return;
    // Peers already heading for zero are left alone, so repeated hits do not disturb a fade under
    // way. This writes to other tracks without a lock, so peers must not render concurrently.
    for (auto* other : chokePeers)
        if (other != nullptr && other != this && other->chokeGroup == chokeGroup &&
            !juce::approximatelyEqual(other->chokeGain.getTargetValue(), 0.0f))
            other->chokeGain.setTargetValue(0.0f);
}
