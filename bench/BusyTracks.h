#pragma once

// Eight busy tracks, as the playback and render benchmarks play them: every step on with eight
// sub-hits, flams, pans and filters, each track with a second of its own sound.
#include <cmath>

#include "engine/track/KXTrack.h"
#include "state/KXManager.h"

namespace bench
{
inline juce::File writeSecondOfSound(const juce::File& folder, int variant, double sampleRate)
{
    juce::AudioBuffer<float> audio(2, (int)sampleRate);
    juce::Random random(variant);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const float decay = std::exp(-(float)i / 8000.0f);
        audio.setSample(0, i, decay * (random.nextFloat() - 0.5f));
        audio.setSample(1, i, decay * std::sin((float)i * 0.02f * (float)(variant + 1)));
    }
    const auto file = folder.getChildFile("sound" + juce::String(variant) + ".wav");
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), sampleRate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

// Fills every track with the busy pattern, prepares it for the block size and loads its sound,
// waiting until all eight are loaded.
inline void setUpBusyTracks(KXManager& manager, const juce::File& folder, double sampleRate, int blockSize,
                            bool pitched)
{
    for (int n = 0; n < NumTracks; ++n)
    {
        auto& t = *manager.getTrack(n);
        for (int k = 0; k < NumSteps; ++k)
        {
            t.setStepActive((uint8_t)k, true);
            t.setStepDensity((uint8_t)k, 5);
            t.setStepFlam((uint8_t)k, (uint8_t)(10 + k % 4 * 10));
            if (pitched)
                t.setStepPitch((uint8_t)k, (uint8_t)(54 + (k + n) % 12));
            t.setStepVolume((uint8_t)k, (uint8_t)(80 + k));
            t.setStepPan((uint8_t)k, (int8_t)(k - 16));
        }
        t.setShuffle(30.0);
        t.setFilterType((KXFilterType)(n % 3), false);
        t.setFilterFrequency(800.0f + 400.0f * (float)n, false, true);
        t.setFilterResonance(2.0f, false, true);
        t.setFilterActive(true, false, true);
        t.prepareToPlay(blockSize);
        t.getSample().loadFile(vek::File(writeSecondOfSound(folder, n, sampleRate)), false);
    }
    for (int n = 0; n < NumTracks; ++n)
        while (!manager.getTrack(n)->getSample().isLoaded())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace bench
