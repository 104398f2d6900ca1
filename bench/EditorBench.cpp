// The editor's drawing and idle costs: a full paint of the main page with JUCE's software renderer,
// and the share of a core the open editor takes while nothing happens.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "BenchEditor.h"

namespace
{
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
           (double)usage.ru_stime.tv_usec * 1e-6;
}
} // namespace

// Goal: under 8 ms per full paint at 1600 x 1200.
static void BM_EditorFullPaintMainPage(benchmark::State& state)
{
    BenchEditor bench;
    const int width = (int)state.range(0), height = width * 3 / 4;
    bench.editor->setSize(width, height);
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        bench.editor->paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorFullPaintMainPage)->Arg(1024)->Arg(1600)->Unit(benchmark::kMillisecond);

// Goal: under 1 % of a core with the transport stopped. The editor's timers run for a second of the
// message loop; the counter is the process's CPU time over that second, in per cent.
static void BM_EditorIdleCpu(benchmark::State& state)
{
    BenchEditor bench;
    bench.editor->setSize(1600, 1200);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200); // settle start-up work
    double percent = 0.0;
    for (auto _ : state)
    {
        const double cpu = processCpuSeconds();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        percent = 100.0 * (processCpuSeconds() - cpu) / wall;
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_EditorIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
