#include "engine/track/KXAudioSource.h"

#include <algorithm>
#include <cmath>

namespace
{
// The resampler grows its buffer when one block needs more input than it holds. It is sized for
// this many input samples per output sample (at least 4096 input samples); higher ratios render
// in smaller pieces instead.
constexpr double sizingRatio = 8.0;
constexpr int minimumInputBlock = 4096;

// Input samples the resampler wants for n output samples, and its spare room.
constexpr int resamplerSlack = 3 + 8;

void applyChannelGain(juce::AudioBuffer<float>& buffer, int channel, int start, int num, float g)
{
    if (juce::approximatelyEqual(g, 1.0f))
        return;
    if (g == 0.0f)
        buffer.clear(channel, start, num);
    else
        buffer.applyGain(channel, start, num, g);
}
} // namespace

KXAudioSource::KXAudioSource(KXSampleBase& s) : juce::ResamplingAudioSource(&s, false, 2), sample(s) {}

KXAudioSource::~KXAudioSource() = default;

void KXAudioSource::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    const auto n = std::max(1, samplesPerBlockExpected);
    const double sizing = std::max(sizingRatio, (double)minimumInputBlock / n);
    const double hitRatio = getResamplingRatio();

    // The base sizes its buffer from the ratio it has at this moment.
    setResamplingRatio(sizing);
    juce::ResamplingAudioSource::prepareToPlay(n, sampleRate);
    preparedBlockSize = n;
    preparedSampleRate = sampleRate;
    inputBlockSize = juce::roundToInt(n * sizing);
    inputSampleRate = sampleRate * sizing;
    capacity = inputBlockSize + 32;
    ahead.setSize(2, capacity);

    // Render nothing once so that the base's filter matches the ratio it was prepared with; a later
    // ratio change then recomputes it.
    juce::AudioBuffer<float> scratch(2, 1);
    juce::ResamplingAudioSource::getNextAudioBlock(juce::AudioSourceChannelInfo(&scratch, 0, 0));
    forgetHit();

    setResamplingRatio(juce::jlimit(minRatio, maxRatio, hitRatio));
}

void KXAudioSource::releaseResources()
{
    juce::ResamplingAudioSource::releaseResources();
    preparedBlockSize = 0;
    capacity = 0;
    ahead.setSize(2, 0);
    forgetHit();
}

void KXAudioSource::forgetHit()
{
    flushBuffers();
    aheadPosition = 0;
    aheadCount = 0;
}

void KXAudioSource::ensure(std::shared_ptr<KXAudioSource>& voice, KXSampleBase& sample, int blockSize,
                           double sampleRate)
{
    if (voice != nullptr && &voice->sample != &sample)
        voice.reset();
    if (voice == nullptr)
        voice = std::make_shared<KXAudioSource>(sample);
    if (!voice->isPreparedFor(blockSize, sampleRate))
        voice->prepareToPlay(blockSize, sampleRate);
    else if (!sample.isPrepared())
        voice->reattachSample();
}

void KXAudioSource::reattachSample()
{
    if (!isPrepared())
        return;
    sample.prepareToPlay(inputBlockSize, inputSampleRate);
    forgetHit();
}

void KXAudioSource::startHit(double ratio, float newGain, float newPan)
{
    forgetHit();
    setResamplingRatio(std::isfinite(ratio) ? juce::jlimit(minRatio, maxRatio, ratio) : 1.0);
    gain = std::isfinite(newGain) ? std::max(0.0f, newGain) : 0.0f;
    pan = std::isfinite(newPan) ? juce::jlimit(-1.0f, 1.0f, newPan) : 0.0f;
}

double KXAudioSource::hitRatio(double fileSampleRate, double hostSampleRate, int semitones)
{
    if (!(hostSampleRate > 0.0) || !(fileSampleRate > 0.0))
        return 1.0;
    return fileSampleRate / hostSampleRate * std::pow(2.0, semitones / 12.0);
}

void KXAudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (!isPrepared())
    {
        info.clearActiveBufferRegion();
        return;
    }

    // Pieces small enough that the resampler's buffer, sized at preparation, always suffices.
    const double ratio = getResamplingRatio();
    const bool unresampled = ratio == 1.0 && ahead.getNumSamples() == capacity;
    const int piece =
        std::max(1, std::min(preparedBlockSize, (int)((capacity - resamplerSlack - 1) / ratio)));
    for (int done = 0; done < info.numSamples;)
    {
        const int num = std::min(piece, info.numSamples - done);
        const juce::AudioSourceChannelInfo pieceInfo(info.buffer, info.startSample + done, num);
        if (unresampled)
            renderUnresampled(pieceInfo);
        else
            juce::ResamplingAudioSource::getNextAudioBlock(pieceInfo);
        done += num;
    }

    auto& buffer = *info.buffer;
    if (buffer.hasBeenCleared() || info.numSamples <= 0)
        return;

    applyChannelGain(buffer, 0, info.startSample, info.numSamples, (pan > 0.0f ? 1.0f - pan : 1.0f) * gain);
    if (buffer.getNumChannels() > 1)
        applyChannelGain(buffer, 1, info.startSample, info.numSamples,
                         (pan < 0.0f ? 1.0f + pan : 1.0f) * gain);
}

void KXAudioSource::renderUnresampled(const juce::AudioSourceChannelInfo& info)
{
    // The resampler's reads: three samples ahead of the output, split where the ring wraps.
    const int size = ahead.getNumSamples();
    const int needed = info.numSamples + 3;
    aheadPosition %= size;
    int end = aheadPosition + aheadCount;
    while (needed > aheadCount)
    {
        end %= size;
        const int num = std::min(needed - aheadCount, size - end);
        sample.getNextAudioBlock(juce::AudioSourceChannelInfo(&ahead, end, num));
        aheadCount += num;
        end += num;
    }

    const int first = std::min(info.numSamples, size - aheadPosition);
    const int channels = std::min(2, info.buffer->getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* from = ahead.getReadPointer(ch);
        float* to = info.buffer->getWritePointer(ch, info.startSample);
        std::copy(from + aheadPosition, from + aheadPosition + first, to);
        std::copy(from, from + (info.numSamples - first), to + first);
    }
    aheadPosition = (aheadPosition + info.numSamples) % size;
    aheadCount -= info.numSamples;
}
