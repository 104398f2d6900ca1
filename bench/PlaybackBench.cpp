// Eight busy tracks played live: every step on, eight sub-hits per step, flams and filters, with
// one-second samples, at 48 kHz in blocks of 64 samples; once at the sample's own pitch, once with
// pitched steps (the resampler then filters as well). xRealTime is the seconds of audio rendered per
// second of CPU time on one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "state/KXManager.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

juce::File writeSecondOfSound(const juce::File& folder, int variant)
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
} // namespace

static void BM_PlaybackEightBusyTracks(benchmark::State& state)
{
    const bool pitched = state.range(0) != 0;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevonix-bench", "");
    folder.createDirectory();

    KXPlayhead transport;
    transport.sampleRate = sampleRate;
    transport.updateStepLengths();
    {
        KXManager manager(transport);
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
            t.getSample().loadFile(vek::File(writeSecondOfSound(folder, n)), false);
        }
        for (int n = 0; n < NumTracks; ++n)
            while (!manager.getTrack(n)->getSample().isLoaded())
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

        juce::AudioBuffer<float> scratch(2, blockSize), mix(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        transport.playing = true;
        transport.position = 0;

        const int blocksPerSecond = (int)sampleRate / blockSize;
        for (auto _ : state)
        {
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                mix.clear();
                for (int n = 0; n < NumTracks; ++n)
                {
                    scratch.clear();
                    midi.clear();
                    manager.getTrack(n)->getNextAudioBlock(
                        juce::AudioSourceChannelInfo(&scratch, 0, blockSize), midi);
                    mix.addFrom(0, 0, scratch, 0, 0, blockSize);
                    mix.addFrom(1, 0, scratch, 1, 0, blockSize);
                }
                transport.position += blockSize;
                benchmark::DoNotOptimize(mix.getReadPointer(0));
            }
        }
        state.counters["xRealTime"] =
            benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_PlaybackEightBusyTracks)->ArgName("pitched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
