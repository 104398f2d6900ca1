/*
 * Gives the sample tests a voice they can load and adjust without a track, and a fixture that
 * plays it. Audio goes from a test buffer through a WAV file in a temporary folder into the voice,
 * and is then rendered in blocks either directly or through the resampling source. A test loads
 * first, sets region, fades or direction, calls hit(), and then renders. Successive renders
 * continue the same hit, because the position lives in the voice and source.
 */
#pragma once

#include <gtest/gtest.h>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXAudioSource.h"
#include "engine/track/KXSampleBase.h"

namespace sample_test
{
// A voice whose parameters a test sets directly.
class TestVoice : public KXSampleBase
{
public:
    explicit TestVoice(juce::AudioFormatManager& f) : KXSampleBase(f) {}

    bool load(const juce::File& f)
    {
        auto opened = openSource(*formats, f, true);
        // Copied before the result is moved away, and also on success, so a problem from an
        // earlier load does not linger. A refused file leaves the installed source untouched.
        lastProblem = opened.problem;
        if (opened.source == nullptr)
            return false;
        // The file is opened before the lock is taken, so the lock covers only the swap.
        const std::lock_guard<VoiceLock> lock(voiceLock);
        installSource(std::move(opened));
        file = vek::File(f);
        return true;
    }
    void setRegion(double start, double end)
    {
        // Values are stored unchecked, so tests can hand the voice NaN or reversed bounds.
        regionStart = start;
        regionEnd = end;
    }
    void setFades(double in, double out)
    {
        fadeIn = in;
        fadeOut = out;
    }
    void setReversed(bool r) { reverse = r; }

    juce::String lastProblem; // why the last load refused a readable file
};

// One voice over one file, prepared at 44.1 kHz.
class VoiceFixture : public ::testing::Test
{
protected:
    static constexpr double hostRate = 44100.0;

    void SetUp() override { formats.registerBasicFormats(); }

    void loadAudio(const juce::AudioBuffer<float>& audio, int blockSize = 512, double fileRate = hostRate)
    {
        ASSERT_TRUE(voice.load(writeWav(temp.file("voice.wav"), audio, fileRate)));
        source.prepareToPlay(blockSize, hostRate);
    }

    void hit(double ratio = 1.0, float gain = 1.0f, float pan = 0.0f)
    {
        // The voice is rewound before the source starts the hit.
        voice.restartHit();
        source.startHit(ratio, gain, pan);
    }

    // Renders total samples in blocks of the given size into one stereo buffer, through the
    // resampling source or straight from the voice.
    juce::AudioBuffer<float> render(int total, int blockSize = 512)
    {
        return renderFrom(source, total, blockSize);
    }
    juce::AudioBuffer<float> renderVoice(int total, int blockSize = 512)
    {
        return renderFrom(voice, total, blockSize);
    }

    static juce::AudioBuffer<float> renderFrom(juce::AudioSource& from, int total, int blockSize)
    {
        juce::AudioBuffer<float> out(2, total), block(2, blockSize);
        out.clear();
        for (int pos = 0; pos < total; pos += blockSize)
        {
            // The last block may be shorter, so exactly the requested total is pulled from the
            // source.
            const int n = std::min(blockSize, total - pos);
            block.clear();
            from.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, n));
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom(ch, pos, block, ch, 0, n);
        }
        return out;
    }

    TempFolder temp;
    juce::AudioFormatManager formats;
    TestVoice voice{formats};
    // Declared last because it refers to the voice, which in turn uses the formats.
    KXAudioSource source{voice};
};
} // namespace sample_test
