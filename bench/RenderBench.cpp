// A 60-second loop of eight busy tracks (the playback bench's pattern at one step per bar, 128 bpm)
// rendered offline to a 24-bit WAV file at 48 kHz, file writing included. The render runs on the
// renderer's own thread: xRealTime is seconds of audio per wall-clock second, xRealTimeCpu seconds of
// audio per second of CPU time of the whole process (the render thread and the waiting bench thread),
// which a busy machine disturbs less.
#include <benchmark/benchmark.h>

#include <ctime>

#include "BusyTracks.h"
#include "engine/track/KXPlayhead.h"
#include "state/KXOfflineProcessor.h"

static void BM_RenderLoopToWav(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevonix-render-bench", "");
    folder.createDirectory();

    KXPlayhead transport;
    transport.sampleRate = sampleRate;
    transport.tempo = 128.0;
    transport.updateStepLengths();
    {
        KXManager manager(transport);
        bench::setUpBusyTracks(manager, folder, sampleRate, 128, false);
        for (int n = 0; n < NumTracks; ++n)
            manager.getTrack(n)->setQuantization(NoteLength1_1, false, true);

        const auto file = folder.getChildFile("loop.wav");
        double seconds = 0.0;
        const auto cpuStart = std::clock();
        for (auto _ : state)
        {
            bool done = false;
            if (!manager.exportAudio(0, file, [&done] { done = true; }))
            {
                state.SkipWithError("no render started");
                break;
            }
            while (!done)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            seconds += 60.0;
        }
        const double cpuSeconds = (double)(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
        state.counters["xRealTimeCpu"] = cpuSeconds > 0.0 ? seconds / cpuSeconds : 0.0;
        state.counters["fileMB"] = (double)file.getSize() / 1.0e6;
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_RenderLoopToWav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
