// The editor's drawing and idle costs: a full paint of the main page with JUCE's software renderer,
// and the share of a core the open editor takes while nothing happens.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdlib>

#include "BenchEditor.h"

namespace juce
{
// The blocking dispatch the application's own run loop uses.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
           (double)usage.ru_stime.tv_usec * 1e-6;
}
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// A transparent layer over the whole editor: every paint of the window reaches it with the area
// being painted as its clip.
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        pixels += (double)g.getClipBounds().getWidth() * (double)g.getClipBounds().getHeight();
    }
    void reset()
    {
        paints = 0;
        pixels = 0.0;
    }
    int paints = 0;
    double pixels = 0.0;
};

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

// Goal: the editor idles under 1 % of a core with the transport stopped; its 20 ms timers repaint
// only what changed. The editor shows the main page, as a real window when BREVONIX_BENCH_WINDOW is
// set (else off screen, where repaints cost nothing); its message thread (this thread) runs for a few
// seconds. Counters: the message thread's CPU time in per cent of a core, the process's, and the
// paints the window made per second with the pixels they covered.
// Runs the message loop as the application does: it sleeps until the next event. (JUCE's
// runDispatchLoopUntil wakes every millisecond to poll, which costs more than an idle editor.)
static void runBlockingDispatchLoopFor(int milliseconds)
{
    struct WakeUp : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } wakeUp;
    wakeUp.startTimer(milliseconds); // an event at the end, should nothing else come
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

static void BM_EditorIdleCpu(benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = *bench.editor;
    editor.setSize(1600, 1200);
    if (std::getenv("BREVONIX_BENCH_WINDOW") != nullptr) // a bare X server may refuse the window's properties
        editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setTopLeftPosition(0, 0);
    editor.setVisible(true);
    PaintProbe probe;
    editor.addAndMakeVisible(probe);
    probe.setAlwaysOnTop(true);
    probe.setBounds(editor.getLocalBounds());

    juce::MessageManager::getInstance()->runDispatchLoopUntil(500); // settle start-up work and first paints

    double messagePercent = 0.0, processPercent = 0.0, paintsPerSecond = 0.0, pixelsPerSecond = 0.0;
    for (auto _ : state)
    {
        probe.reset();
        const double thread = threadCpuSeconds(), process = processCpuSeconds();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        runBlockingDispatchLoopFor(3000);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        messagePercent = 100.0 * (threadCpuSeconds() - thread) / wall;
        processPercent = 100.0 * (processCpuSeconds() - process) / wall;
        paintsPerSecond = probe.paints / wall;
        pixelsPerSecond = probe.pixels / wall;
    }
    if (editor.isOnDesktop())
        editor.removeFromDesktop();
    state.counters["cpu_percent"] = messagePercent;
    state.counters["process_percent"] = processPercent;
    state.counters["paints_per_s"] = paintsPerSecond;
    state.counters["kpixels_per_s"] = pixelsPerSecond / 1000.0;
}
BENCHMARK(BM_EditorIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
