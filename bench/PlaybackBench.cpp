// Eight busy tracks played live: every step on, eight sub-hits per step, flams and filters, with
// one-second samples, at 48 kHz in blocks of 64 samples; once at the sample's own pitch, once with
// pitched steps (the resampler then filters as well), and once in the worst case a voice allows: files
// at 384 kHz played at step pitch 127. xRealTime is the seconds of audio rendered per second of CPU
// time on one core; perBlock the time of one block of all eight tracks (the block lasts 1333 us).
#include <benchmark/benchmark.h>

#include <functional>

#include "BusyTracks.h"
#include "engine/track/KXPlayhead.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

// Sets up the busy tracks (pitched or not), lets adjust change them, then plays them a second per
// iteration.
void playBusyTracks(benchmark::State& state, bool pitched,
                    const std::function<void(KXManager&, const juce::File&)>& adjust)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevonix-bench", "");
    folder.createDirectory();

    KXPlayhead transport;
    transport.sampleRate = sampleRate;
    transport.updateStepLengths();
    {
        KXManager manager(transport);
        bench::setUpBusyTracks(manager, folder, sampleRate, blockSize, pitched);
        if (adjust)
            adjust(manager, folder);

        juce::AudioBuffer<float> scratch(2, blockSize), mix(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        transport.playing = true;
        transport.position = 0;

        const int blocksPerSecond = (int)sampleRate / blockSize;
        // As the processor's audio block plays them: denormals flushed to zero.
        const juce::ScopedNoDenormals noDenormals;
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
        state.counters["perBlock"] =
            benchmark::Counter((double)state.iterations() * blocksPerSecond,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    folder.deleteRecursively();
}
} // namespace

static void BM_PlaybackEightBusyTracks(benchmark::State& state)
{
    playBusyTracks(state, state.range(0) != 0, {});
}
BENCHMARK(BM_PlaybackEightBusyTracks)->ArgName("pitched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The costliest voice there is: a file at the highest rate accepted, every step at the highest pitch.
static void BM_PlaybackEightBusyTracksWorstVoice(benchmark::State& state)
{
    playBusyTracks(state, false,
                   [](KXManager& manager, const juce::File& folder)
                   {
                       constexpr double fileRate = 384000.0;
                       for (int n = 0; n < NumTracks; ++n)
                       {
                           auto& t = *manager.getTrack(n);
                           for (int k = 0; k < NumSteps; ++k)
                               t.setStepPitch((uint8_t)k, 127);
                           t.getSample().loadFile(
                               vek::File(bench::writeSecondOfSound(folder, NumTracks + n, fileRate)), false);
                       }
                       for (int n = 0; n < NumTracks; ++n)
                       {
                           auto& s = manager.getTrack(n)->getSample();
                           while (!s.isLoaded() || s.getFileSampleRate() != fileRate)
                               juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
                       }
                   });
}
BENCHMARK(BM_PlaybackEightBusyTracksWorstVoice)->Unit(benchmark::kMillisecond);
