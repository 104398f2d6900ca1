// Eight busy tracks played live: every step on, eight sub-hits per step, flams and filters, with
// one-second samples, at 48 kHz in blocks of 64 samples; once at the sample's own pitch, once with
// pitched steps (the resampler then filters as well). xRealTime is the seconds of audio rendered per
// second of CPU time on one core.
#include <benchmark/benchmark.h>

#include "BusyTracks.h"
#include "engine/track/KXPlayhead.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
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
        bench::setUpBusyTracks(manager, folder, sampleRate, blockSize, pitched);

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
