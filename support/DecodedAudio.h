#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vek
{
// Longest file, in frames, that is decoded into memory (about six minutes at 44.1 kHz, 128 MB in
// stereo). A longer one is refused before anything is allocated: eight tracks of a huge file would
// otherwise take the whole machine's memory.
constexpr int64_t maxDecodedFrames = int64_t(1) << 24;

// Highest magnitude that decoded audio keeps (+12 dBFS). Floating-point files and damaged
// compressed streams can decode to values that would blast the mix far beyond any sane level.
constexpr float maxDecodedPeak = 4.0f;

// True for an existing regular file. Devices, sockets and named pipes are not audio files, and
// opening a pipe blocks until someone writes to it.
bool isRegularFile(const juce::File& file);

// Non-finite samples become silence, the rest is limited to +/- maxDecodedPeak.
void sanitizeDecodedAudio(juce::AudioBuffer<float>& audio);
// The same for numSamples samples from startSample on.
void sanitizeDecodedAudio(juce::AudioBuffer<float>& audio, int startSample, int numSamples);

// Decodes the first frames of a reader, at most 2 channels, in chunks; sanitised. Nothing when the
// count exceeds maxDecodedFrames, memory runs out or shouldStop (asked between chunks) says so.
std::optional<juce::AudioBuffer<float>> decodeWhole(juce::AudioFormatReader& reader, int64_t frames,
                                                    const std::function<bool()>& shouldStop = {});

// A decoded file held in memory: playing it never touches the disk. Channels the file lacks are
// copies of its first channel, as the framework's readers give them.
class DecodedAudioSource : public juce::PositionableAudioSource
{
public:
    explicit DecodedAudioSource(juce::AudioBuffer<float>&& audio)
        : data(std::make_shared<const juce::AudioBuffer<float>>(std::move(audio)))
    {
    }

    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition(juce::int64 p) override { position = p; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return data->getNumSamples(); }
    bool isLooping() const override { return false; }

    // The decoded audio, shared with readers that outlive the source (a thumbnail being built).
    const std::shared_ptr<const juce::AudioBuffer<float>>& getAudio() const { return data; }

private:
    const std::shared_ptr<const juce::AudioBuffer<float>> data;
    int64_t position = 0;
};

// Reads decoded audio from memory, as a file reader would read the file: a thumbnail built from it
// never touches the disk, so it never hangs on a file.
class DecodedAudioReader : public juce::AudioFormatReader
{
public:
    DecodedAudioReader(std::shared_ptr<const juce::AudioBuffer<float>> audio, double sampleRate);

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

private:
    const std::shared_ptr<const juce::AudioBuffer<float>> data;
};

// A file streamed from disk with the same clean-up as a decoded one, block by block.
class SanitizedReaderSource : public juce::AudioFormatReaderSource
{
public:
    explicit SanitizedReaderSource(juce::AudioFormatReader* reader) : juce::AudioFormatReaderSource(reader, true) {}

    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        juce::AudioFormatReaderSource::getNextAudioBlock(info);
        sanitizeDecodedAudio(*info.buffer, info.startSample, info.numSamples);
    }
};
} // namespace vek
