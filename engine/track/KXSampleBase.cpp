#include "engine/track/KXSampleBase.h"

#include "engine/track/KXSampleLevels.h"
#include "support/DecodedAudio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Region bounds and fades may arrive from documents or automation as anything; playback only ever
// sees values inside 0..1.
double unitOr(double v, double fallback)
{
    return std::isfinite(v) ? juce::jlimit(0.0, 1.0, v) : fallback;
}

using Region = KXSampleBase::Region;

Region regionOf(double start, double end, int64_t totalLength)
{
    if (totalLength <= 0)
        return {};
    const auto total = (double)totalLength;
    const auto first = (uint64_t)std::floor(unitOr(start, 0.0) * total);
    const auto last = (uint64_t)std::floor(unitOr(end, 1.0) * total);
    // The play position is 32 bits wide.
    const auto length =
        std::min<uint64_t>(last > first ? last - first : 0, (uint64_t)std::numeric_limits<int32_t>::max());
    return {first, length};
}

// A rate in whole hertz, however large or damaged the header's value.
juce::String hertz(double rate)
{
    if (!std::isfinite(rate))
        return "NaN";
    return juce::String((juce::int64)std::llround(juce::jlimit(-1.0e15, 1.0e15, rate)));
}

// Upper bound of the frames a file of this size can hold, so that a corrupt header cannot make us
// allocate far more than the file could ever fill.
int64_t plausibleFrames(const juce::AudioFormat& format, const juce::AudioFormatReader& reader,
                        int64_t fileSize)
{
    const bool pcm = dynamic_cast<const juce::WavAudioFormat*>(&format) != nullptr ||
                     dynamic_cast<const juce::AiffAudioFormat*>(&format) != nullptr;
    const auto frameBytes =
        std::max<int64_t>(1, (int64_t)(reader.bitsPerSample / 8) * (int64_t)reader.numChannels);
    const auto limit = pcm ? fileSize / frameBytes : fileSize * 64;
    return std::min<int64_t>(limit, std::numeric_limits<int>::max() / 2);
}
} // namespace

KXSampleBase::KXSampleBase(juce::AudioFormatManager& f) : formats(&f) {}

KXSampleBase::~KXSampleBase()
{
    transport.setSource(nullptr);
    readerSource.reset();
}

void KXSampleBase::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    transport.prepareToPlay(samplesPerBlockExpected, sampleRate);
    prepared.store(true, std::memory_order_release);
}

void KXSampleBase::releaseResources()
{
    prepared.store(false, std::memory_order_release);
}

bool KXSampleBase::isSounding() const
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    return isSoundingLocked();
}

uint64_t KXSampleBase::getRegionLength() const
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    return currentRegion().length;
}

int64_t KXSampleBase::readLength() const
{
    return readLevel > 0 && levels != nullptr ? levels->getLevel(readLevel).getTotalLength()
                                              : lengthInSamples;
}

void KXSampleBase::updateRegionMemo() const
{
    const auto total = readLength();
    regionMemo = {regionStart, regionEnd, total, regionOf(regionStart, regionEnd, total)};
}

void KXSampleBase::restartHit()
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    playPosition = 0;
    fadeGain.setCurrentAndTargetValue(1.0f);
    playing.store(true, std::memory_order_relaxed);
    sounding.store(isSoundingLocked(), std::memory_order_relaxed);
}

int KXSampleBase::chooseReadLevel(double ratio)
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    readLevel = levels != nullptr ? KXSampleLevels::levelFor(ratio, levels->getNumLevels()) : 0;
    sounding.store(isSoundingLocked(), std::memory_order_relaxed);
    return readLevel;
}

void KXSampleBase::stopHit()
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    playing.store(false, std::memory_order_relaxed);
    sounding.store(false, std::memory_order_relaxed);
    playPosition = (int32_t)std::min<int64_t>(lengthInSamples, std::numeric_limits<int32_t>::max());
}

void KXSampleBase::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    const std::lock_guard<VoiceLock> lock(voiceLock);
    if (!isLoaded() || !isPrepared() || !isPlaying() || info.numSamples <= 0)
    {
        sounding.store(isLoaded() && isSoundingLocked(), std::memory_order_relaxed);
        info.clearActiveBufferRegion();
        return;
    }

    const auto region = currentRegion();
    const auto position = (uint64_t)std::max(playPosition, 0);
    if (region.length <= position)
    {
        sounding.store(false, std::memory_order_relaxed);
        info.clearActiveBufferRegion();
        return; // the hit has ended
    }

    const auto remaining = region.length - position;
    const int k = (int)std::min<uint64_t>(remaining, (uint64_t)info.numSamples);

    // In reverse the region is measured from the end of the file.
    const auto filePosition =
        reverse ? (int64_t)((uint64_t)readLength() - (region.first + position + (uint64_t)k))
                : (int64_t)(region.first + position);
    if (levels != nullptr)
    {
        // Decoded audio and its copies at lower rates are read directly: they fill every channel of
        // the k samples, as the playing transport would, without its lock.
        if (k < info.numSamples)
            info.buffer->clear(info.startSample + k, info.numSamples - k);
        vek::DecodedAudioSource& copy = readLevel > 0 ? levels->getLevel(readLevel) : *levels;
        copy.setNextReadPosition(filePosition);
        copy.getNextAudioBlock(juce::AudioSourceChannelInfo(info.buffer, info.startSample, k));
    }
    else
    {
        // A playing transport renders all k samples itself; only the rest of the block is cleared here.
        if (!transport.isPlaying())
            info.clearActiveBufferRegion();
        else if (k < info.numSamples)
            info.buffer->clear(info.startSample + k, info.numSamples - k);
        transport.setNextReadPosition(filePosition);
        transport.getNextAudioBlock(juce::AudioSourceChannelInfo(info.buffer, info.startSample, k));
    }

    auto& buffer = *info.buffer;
    if (reverse && !buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch) // a mono file fills both channels
        {
            auto* data = buffer.getWritePointer(ch, info.startSample);
            std::reverse(data, data + k);
        }

    // The region ends in this block: fade its last samples so the cut does not click.
    if ((uint64_t)info.numSamples >= remaining && !buffer.hasBeenCleared())
    {
        const int m = (int)std::min<uint64_t>(remaining, (uint64_t)declickLength);
        const int first = info.startSample + (int)remaining - m;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer(ch, first);
            for (int j = 0; j < m; ++j)
                data[j] *= 1.0f - (float)j / (float)m;
        }
    }

    applyFades(buffer, info.startSample, k, region.length);
    playPosition += k;
    sounding.store((uint64_t)playPosition < region.length, std::memory_order_relaxed);
}

void KXSampleBase::applyFades(juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                              uint64_t regionLength)
{
    // Worked out again only when the fades or the region change.
    if (fadeIn != fadeMemo.fadeIn || fadeOut != fadeMemo.fadeOut || regionLength != fadeMemo.regionLength)
        fadeMemo = {fadeIn, fadeOut, regionLength,
                    (uint64_t)std::floor(unitOr(fadeIn, 0.0) * (double)regionLength),
                    (uint64_t)std::floor(unitOr(fadeOut, 0.0) * (double)regionLength)};
    const auto fadeInLength = fadeMemo.in;
    const auto fadeOutLength = fadeMemo.out;
    const auto position = (uint64_t)std::max(playPosition, 0);

    // A fade-in starts from silence at the first block of a hit.
    const float from = (fadeInLength > 0 && position == 0) ? 0.0f : fadeGain.getCurrentValue();
    bool apply = true;

    auto rampTo = [&](float target, uint64_t length)
    {
        if (juce::approximatelyEqual(from, target))
        {
            apply = false;
            return;
        }
        if (length == 0)
        {
            fadeGain.setCurrentAndTargetValue(target);
            apply = false;
            return;
        }
        fadeGain.reset((int)std::min<uint64_t>(length, (uint64_t)std::numeric_limits<int>::max()));
        fadeGain.setCurrentAndTargetValue(from);
        fadeGain.setTargetValue(target);
    };

    if (fadeInLength > 0 && position < fadeInLength && from < 1.0f)
        rampTo(1.0f, fadeInLength - position);
    else if (regionLength - fadeOutLength < position && from > 0.0f)
        rampTo(0.0f, regionLength - position);
    else if (from < 1.0f)
        rampTo(1.0f, (uint64_t)declickLength); // recovery after a fade or a cut
    else if (!fadeGain.isSmoothing())
        apply = false;

    if (!apply)
        return;

    const float to = fadeGain.skip(numSamples);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp(ch, startSample, numSamples, from, to);
}

KXSampleBase::LoadedSource KXSampleBase::openSource(juce::AudioFormatManager& formats, const juce::File& f,
                                                    bool decode, const std::function<bool()>& shouldStop)
{
    LoadedSource result;
    if (!vek::isRegularFile(f))
        return result;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(f))
            continue;

        auto stream = std::make_unique<juce::FileInputStream>(f);
        if (!stream->openedOk())
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.release(), true));
        if (reader == nullptr)
            break; // the first format that could read the stream decides

        // A header's rate is not trusted: beyond these a voice would read thousands of samples per
        // output sample, and below them the file is no audio we can play.
        if (!(reader->sampleRate >= minFileSampleRate && reader->sampleRate <= maxFileSampleRate))
        {
            result.problem = "sample rate " + hertz(reader->sampleRate) + " Hz is outside " +
                             hertz(minFileSampleRate) + " to " + hertz(maxFileSampleRate) + " Hz";
            return result;
        }

        result.sampleRate = reader->sampleRate;
        result.numChannels = (int)std::min<unsigned int>(reader->numChannels, 2);

        if (!decode)
        {
            result.length = reader->lengthInSamples;
            result.source = std::make_unique<vek::SanitizedReaderSource>(reader.release());
            return result;
        }

        // Refused beyond the decoding limit (the caller reports it like any unreadable file).
        const auto frames = juce::jlimit<int64_t>(0, plausibleFrames(*format, *reader, f.getSize()),
                                                  reader->lengthInSamples);
        auto audio = vek::decodeWhole(*reader, frames, shouldStop);
        if (!audio)
            return {};
        auto levels = KXSampleLevels::build(std::move(*audio), shouldStop);
        if (levels == nullptr)
            return {};
        result.length = frames;
        result.source = std::move(levels);
        return result;
    }
    return result;
}

std::unique_ptr<juce::PositionableAudioSource> KXSampleBase::installSource(LoadedSource&& loadedSource)
{
    // The transport plays at the file's own rate; the voice resamples above it.
    transport.setSource(loadedSource.source.get(), 0, nullptr, 0.0, 2);
    transport.start();
    auto previous = std::exchange(readerSource, std::move(loadedSource.source));
    levels = dynamic_cast<KXSampleLevels*>(readerSource.get());
    readLevel = 0;
    fileSampleRate = loadedSource.sampleRate;
    lengthInSamples = loadedSource.length;
    numChannels = (uint8_t)loadedSource.numChannels;
    loaded.store(true, std::memory_order_release);
    return previous;
}

std::unique_ptr<juce::PositionableAudioSource> KXSampleBase::detachSource()
{
    loaded.store(false, std::memory_order_release);
    prepared.store(false, std::memory_order_release);
    playing.store(false, std::memory_order_relaxed);
    transport.setSource(nullptr, 0, nullptr, 0.0, 2);
    levels = nullptr;
    readLevel = 0;
    lengthInSamples = 0;
    numChannels = 0;
    return std::move(readerSource);
}

void KXSampleBase::copySoundOf(const KXSampleBase& other)
{
    const std::lock_guard<VoiceLock> lock(other.voiceLock);
    regionStart = other.regionStart;
    regionEnd = other.regionEnd;
    fadeIn = other.fadeIn;
    fadeOut = other.fadeOut;
    reverse = other.reverse;
}
