#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>

#include "testing/Slowdown.h"
#include "testing/TempFolder.h"

// Test audio written to a temporary folder, and a wait that keeps the message loop running.
namespace sample_test
{
struct TempFolder
{
    TempFolder()
        : dir(testing_support::makeUniqueTempFolder("brevonix-sample-test"))
    {
    }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return dir.getChildFile(name); }

    juce::File dir;
};

inline juce::File writeWav(const juce::File& f, const juce::AudioBuffer<float>& audio,
                           double sampleRate = 44100.0, int bits = 32)
{
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(f), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return f;
}

// Sample i holds (i + 1) / 4096, exact in single precision, so order and position can be read back.
inline juce::AudioBuffer<float> indexRamp(int length, int channels = 1)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample(ch, i, (float)(i + 1) / 4096.0f);
    return b;
}

inline juce::AudioBuffer<float> constant(int length, float value, int channels = 1)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, length);
    return b;
}

inline juce::AudioBuffer<float> impulse(int length, int at = 0)
{
    juce::AudioBuffer<float> b(1, length);
    b.clear();
    b.setSample(0, at, 1.0f);
    return b;
}

// Runs the message loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end =
        juce::Time::getMillisecondCounter() + (juce::uint32)(timeoutMs * testing_support::slowdown);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
} // namespace sample_test
