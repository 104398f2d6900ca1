// The editor's drawing and idle costs: a full paint of the main page with JUCE's software renderer,
// and the share of a core the open editor takes while nothing happens.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdlib>

#include "BenchEditor.h"
#include "BusyTracks.h"
#include "PacedAudioThread.h"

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

// Goal: under 5 ms per full paint at 1600 x 1200. Layers that did not change (the control strip's
// bands, the generate button's shadow) are copied from images kept since the last change.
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

// The editor's share of a core on the main page: its message thread (this thread) runs for a few
// seconds as the application runs it, sleeping until the next event. (JUCE's runDispatchLoopUntil
// wakes every millisecond to poll, which costs more than an idle editor.) The editor is a real
// window when BREVONIX_BENCH_WINDOW is set (on a bare X server too, see WindowManagerAtoms.h), else
// off screen, where repaints cost nothing and the meters, seeing no window, stop polling.
// Counters: the message thread's CPU time in per cent of a core, the process's, the messages it
// dispatched per second (each at most one wake-up), and the paints the window made per second with
// the pixels they covered.
namespace
{
// Returns the number of messages dispatched: the times the thread woke up, at most.
int runBlockingDispatchLoopFor(int milliseconds)
{
    struct WakeUp : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } wakeUp;
    wakeUp.startTimer(milliseconds); // an event at the end, should nothing else come
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    int messages = 0;
    for (; juce::Time::getMillisecondCounterHiRes() < end; ++messages)
        juce::dispatchNextMessageOnSystemQueue(false);
    return messages;
}

// The bench's editor at 1600 x 1200 with a paint probe over it, on the desktop when asked for.
struct MeasuredEditor
{
    explicit MeasuredEditor(juce::Component& e) : editor(e)
    {
        editor.setSize(1600, 1200);
        if (std::getenv("BREVONIX_BENCH_WINDOW") != nullptr)
            editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor.setTopLeftPosition(0, 0);
        editor.setVisible(true);
        editor.addAndMakeVisible(probe);
        probe.setAlwaysOnTop(true);
        probe.setBounds(editor.getLocalBounds());
    }
    ~MeasuredEditor()
    {
        editor.removeChildComponent(&probe);
        if (editor.isOnDesktop())
            editor.removeFromDesktop();
    }

    // Runs the message loop for the given time, sets the counters and returns the wall time.
    double measure(benchmark::State& state, int milliseconds)
    {
        probe.reset();
        const double thread = threadCpuSeconds(), process = processCpuSeconds();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const int messages = runBlockingDispatchLoopFor(milliseconds);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (threadCpuSeconds() - thread) / wall;
        state.counters["process_percent"] = 100.0 * (processCpuSeconds() - process) / wall;
        state.counters["messages_per_s"] = messages / wall;
        state.counters["paints_per_s"] = probe.paints / wall;
        state.counters["kpixels_per_s"] = probe.pixels / wall / 1000.0;
        return wall;
    }

    juce::Component& editor;
    PaintProbe probe;
};
} // namespace

// Goal: the editor idles under 1 % of a core with the transport stopped; its 20 ms timers repaint
// only what changed.
static void BM_EditorIdleCpu(benchmark::State& state)
{
    BenchEditor bench;
    MeasuredEditor measured(*bench.editor);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500); // settle start-up work and first paints
    for (auto _ : state)
        measured.measure(state, 3000);
}
BENCHMARK(BM_EditorIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Goal: under 3 % of a core while the transport plays. The eight busy tracks of the playback bench
// play on the real processor, its blocks (of the argument's size, at 48 kHz) called at real-time
// pace by a thread of their own as a sound card would; the step highlights and meters follow.
// audio_percent is the audio thread's share of a core, late_blocks the blocks it finished too late.
static void BM_EditorPlayingCpu(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const int blockSize = (int)state.range(0);
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevonix-bench", "");
    folder.createDirectory();
    {
        BenchEditor bench;
        auto& processor = *bench.processor;
        processor.prepareToPlay(sampleRate, blockSize);
        bench::setUpBusyTracks(processor.getManager(), folder, sampleRate, blockSize, false);
        auto& transport = processor.getTransport();
        transport.setSyncToHost(false, false);
        transport.setPlaying(true, false, true);

        MeasuredEditor measured(*bench.editor);
        bench::PacedAudioThread audio(processor, sampleRate, blockSize);
        audio.start();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(500);

        for (auto _ : state)
        {
            const double audioCpu = audio.cpuSeconds();
            const auto blocks = audio.playedBlocks();
            const double wall = measured.measure(state, 3000);
            state.counters["audio_percent"] = 100.0 * (audio.cpuSeconds() - audioCpu) / wall;
            state.counters["blocks_per_s"] = (double)(audio.playedBlocks() - blocks) / wall;
        }
        audio.stop(); // before the editor and processor go
        state.counters["late_blocks"] = (double)audio.lateBlocks();
        transport.setPlaying(false, false, false);
        processor.releaseResources();
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_EditorPlayingCpu)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
