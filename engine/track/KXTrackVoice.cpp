/*
 * Starts a new hit of the track's sample part-way through an audio block without a hard cut. The
 * order matters: the old hit's continuation is captured into declickBuffer and faded out, then the
 * voice is restarted with the new ratio, gain and pan and rendered over the block, and last the
 * captured tail is mixed back in. declickPosition keeps how much of the tail this block used up.
 */
#include "engine/track/KXTrackBase.h"

#include <cmath>

#include "engine/track/KXAudioSource.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXSampleBase.h"
#include "engine/track/KXStepGain.h"

// The volume is linear in decibels: 127 gives 0 dB and 64 about -11.9 dB, while 0 lands exactly on
// -24 dB and becomes silence.
float stepGain(int volume)
{
    const float level = (float)(volume - 127) * 24.0f / 127.0f;
    return level > -24.0f ? juce::Decibels::decibelsToGain(level, -1000.0f) : 0.0f;
}

void KXTrackBase::voiceTrigger(const juce::AudioSourceChannelInfo& info, int offset, uint8_t shift,
                               bool manual, float velocity, uint8_t pitch)
{
    if (sampleBase == nullptr || !sampleBase->isLoaded() || voiceSource == nullptr ||
        !voiceSource->isPrepared() || declickBuffer.getNumChannels() < 2 ||
        declickBuffer.getNumSamples() < declickLength)
        return;
    const int remaining = info.numSamples - offset;
    if (offset < 0 || remaining <= 0)
        return;

    auto& out = *info.buffer;
    const int start = info.startSample + offset;
    const int outChannels = std::min(2, out.getNumChannels());

    // Capture the continuation of the previous hit, which playback has already rendered over the block.
    if (sampleBase->isPlaying())
    {
        const int c = std::min(remaining, declickLength);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (ch < outChannels && !out.hasBeenCleared())
                declickBuffer.copyFrom(ch, 0, out, ch, start, c);
            else if (!declickBuffer.hasBeenCleared())
                declickBuffer.clear(ch, 0, declickLength);
        }
        // When the block ends before the fade does, the voice renders the rest of the old hit.
        // This has to come before startHit, which sets the voice up for the new one.
        if (remaining < declickLength)
            voiceSource->getNextAudioBlock(
                juce::AudioSourceChannelInfo(&declickBuffer, remaining, declickLength - remaining));
        if (!declickBuffer.hasBeenCleared())
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* d = declickBuffer.getWritePointer(ch);
                for (int j = 1; j < declickLength; ++j)
                    d[j] *= 1.0f - (float)j / (float)declickLength;
            }
    }

    const auto& step = steps[currentStep];
    // A stored tune can be any integer; far beyond the ratio's limits it changes nothing audible.
    const int semitones = juce::jlimit(-1000, 1000, tune) + (manual ? pitch : step.pitch) - 60;
    const double ratio =
        KXAudioSource::hitRatio(sampleBase->getFileSampleRate(), transport->sampleRate, semitones);
    sampleBase->restartHit();

    float gain = velocity, hitPan = 0.0f;
    if (!manual)
    {
        // Each shift halves the volume before the decibel mapping: 127 with a shift of 1 becomes
        // 63, about 12 dB quieter.
        gain = stepGain(step.volume >> shift);
        hitPan = bypassPan.load(std::memory_order_relaxed) ? 0.0f : (float)step.pan / 50.0f;
    }
    voiceSource->startHit(ratio, gain, hitPan);

    // The new hit replaces what was there, fading in over the declick length.
    voiceSource->getNextAudioBlock(juce::AudioSourceChannelInfo(&out, start, remaining));
    const int fadeLength = std::min(remaining, declickLength);
    // Sample j of the new hit gets the gain j / declickLength, the complement of the tail's fade.
    // If the block ends a quarter of the way in, the ramp stops at 0.25.
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        out.applyGainRamp(ch, start, fadeLength, 0.0f, (float)fadeLength / (float)declickLength);

    // Mix the captured tail; what does not fit in this block follows at the start of the next one.
    if (!declickBuffer.hasBeenCleared())
        for (int ch = 0; ch < outChannels; ++ch)
        {
            if (out.hasBeenCleared())
                out.copyFrom(ch, start, declickBuffer, ch, 0, fadeLength);
            else
                out.addFrom(ch, start, declickBuffer, ch, 0, fadeLength);
        }
    if (fadeLength == declickLength)
        declickBuffer.clear();
    declickPosition = fadeLength;
}
