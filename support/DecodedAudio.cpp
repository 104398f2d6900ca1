/*
 * Decodes audio into float buffers in memory and serves such buffers again. decodeWhole() reads in
 * chunks, so that it can be stopped, and has the result cleaned by sanitizeDecodedAudio() before
 * handing it over. DecodedAudioSource plays a buffer block by block from a running position, while
 * DecodedAudioReader is told the start on each call; both give silence outside the buffer's range.
 */
#include "support/DecodedAudio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace vek
{
// stat() follows symbolic links, so a link to a regular file counts; a folder, pipe, device or
// missing path does not.
bool isRegularFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;
    struct stat info;
    return ::stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

void sanitizeDecodedAudio(juce::AudioBuffer<float>& audio)
{
    sanitizeDecodedAudio(audio, 0, audio.getNumSamples());
}

void sanitizeDecodedAudio(juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* x = audio.getWritePointer(ch, startSample);
        // Finite samples beyond the limit are pulled back to it with their sign kept; infinities
        // and NaN become 0.
        for (int i = 0; i < numSamples; ++i)
            if (!(std::abs(x[i]) <= maxDecodedPeak)) // true for NaN as well
                x[i] = std::isfinite(x[i]) ? std::copysign(maxDecodedPeak, x[i]) : 0.0f;
    }
}

std::optional<juce::AudioBuffer<float>> decodeWhole(juce::AudioFormatReader& reader, int64_t frames,
                                                    const std::function<bool()>& shouldStop)
{
    if (frames < 0 || frames > maxDecodedFrames)
        return std::nullopt;

    // Mono stays mono, and a reader with more than two channels is cut to its first two.
    const int channels = (int)juce::jlimit<unsigned int>(1, 2, reader.numChannels);
    const int total = (int)frames;
    try
    {
        juce::AudioBuffer<float> audio(channels, total);
        audio.clear();

        constexpr int chunk = 1 << 16;
        // The stop request is asked before each chunk: 150000 frames are read as 65536, 65536 and
        // 18928.
        for (int done = 0; done < total; done += chunk)
        {
            if (shouldStop && shouldStop())
                return std::nullopt;
            reader.read(&audio, done, std::min(chunk, total - done), done, true, true);
        }
        sanitizeDecodedAudio(audio);
        return audio;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

void DecodedAudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    const auto& data = *this->data;
    const auto total = (int64_t)data.getNumSamples();
    // A negative position is silence still to play. At -100, with 1000 frames and blocks of 512,
    // the first block gets 100 silent samples and frames 0 to 411; position then becomes 412.
    const auto available =
        (int)juce::jlimit<int64_t>(0, info.numSamples, total - std::max<int64_t>(position, 0));
    const int silentHead = position < 0 ? (int)std::min<int64_t>(-position, info.numSamples) : 0;
    const int toCopy = std::max(0, std::min(available, info.numSamples - silentHead));

    if (toCopy > 0 && data.getNumChannels() > 0 && !data.hasBeenCleared())
    {
        // Only what the copy leaves is cleared: every channel is copied over.
        auto& buffer = *info.buffer;
        const int tail = info.numSamples - silentHead - toCopy;
        if (silentHead > 0)
            buffer.clear(info.startSample, silentHead);
        if (tail > 0)
            buffer.clear(info.startSample + silentHead + toCopy, tail);
        const auto from = (int)std::max<int64_t>(position, 0);
        // Output channels beyond the data's last one repeat it, so mono reaches every channel.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom(ch, info.startSample + silentHead, data, std::min(ch, data.getNumChannels() - 1), from,
                            toCopy);
    }
    else
    {
        info.clearActiveBufferRegion();
    }
    // Advances through silence too, which is how a negative position reaches the audio.
    position += info.numSamples;
}
DecodedAudioReader::DecodedAudioReader(std::shared_ptr<const juce::AudioBuffer<float>> audio, double rate)
    : juce::AudioFormatReader(nullptr, "Decoded audio"), data(std::move(audio))
{
    sampleRate = rate;
    bitsPerSample = 32;
    // Tells callers that the int pointers given to readSamples() really hold floats.
    usesFloatingPointData = true;
    lengthInSamples = data != nullptr ? data->getNumSamples() : 0;
    numChannels = data != nullptr ? (unsigned int)data->getNumChannels() : 0;
}

bool DecodedAudioReader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    const auto total = (juce::int64)(data != nullptr ? data->getNumSamples() : 0);
    // Clamps the request to the data: with 100 frames, a start of -10 and 50 samples, 10 stay
    // silent and frames 0 to 39 follow. A start past the end leaves available at 0, so skipped,
    // negative then, goes unused.
    const auto first = juce::jlimit<juce::int64>(0, total, startSampleInFile);
    const auto last = juce::jlimit<juce::int64>(first, total, startSampleInFile + numSamples);
    const int skipped = (int)(first - startSampleInFile);
    const int available = (int)(last - first);

    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        auto* dest = reinterpret_cast<float*>(destChannels[ch]);
        // A null pointer marks a channel the caller does not want.
        if (dest == nullptr)
            continue;
        dest += startOffsetInDestBuffer;
        juce::FloatVectorOperations::clear(dest, numSamples);
        if (available > 0 && ch < (int)numChannels)
            juce::FloatVectorOperations::copy(dest + skipped, data->getReadPointer(ch, (int)first), available);
    }
    return true;
}
} // namespace vek
