// The sequencer page at the 1600 x 1200 editor size with a busy pattern on every track: a full paint
// (goal: under 8 ms), and one tick of the playing-step highlight with every lane moving on, which
// repaints two cells per lane and nothing else (the repainted pixels are reported as a counter).
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "ui/sequencer/KXSequencerPanel.h"

namespace
{
void fillBusyPattern(KXManager& model)
{
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *model.getTrack(t);
        for (uint8_t s = 0; s < NumSteps; ++s)
        {
            track.setStepActive(s, (s + t) % 3 != 1);
            track.setStepPitch(s, (uint8_t)(36 + s + t));
            track.setStepVolume(s, (uint8_t)(4 * s));
            track.setStepPan(s, (int8_t)(3 * s - 48));
            track.setStepDensity(s, (uint8_t)((s + t) % 6));
            track.setStepFlam(s, (uint8_t)(3 * s));
            track.setStepLock(s, s % 7 == t % 7);
        }
        track.setJoined((uint8_t)(16 + t % 4), (uint8_t)(19 + t % 4));
    }
}

// Adds up the area the panel and its children ask to repaint, in panel coordinates.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        pixels += (int64_t)area.getWidth() * area.getHeight();
        return false;
    }
    void releaseResources() override {}

    int64_t pixels = 0;
    bool whole = false;
};
} // namespace

static void BM_SequencerPageFullPaint(benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = dynamic_cast<KXEditor&>(*bench.editor);
    editor.setSize(1600, 1200);
    auto& panel = *editor.sequencerPanel;
    fillBusyPattern(bench.processor->getManager());
    bench.processor->getManager().setSequencerMode((KXSequencerMode)state.range(0));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300); // past the lanes' cross-fade

    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        panel.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel((juce::String(panel.getWidth()) + "x" + juce::String(panel.getHeight()) + " px").toStdString());
}
BENCHMARK(BM_SequencerPageFullPaint)->ArgName("mode")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_StepHighlightTick(benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = dynamic_cast<KXEditor&>(*bench.editor);
    editor.setSize(1600, 1200);
    auto& panel = *editor.sequencerPanel;
    auto& model = bench.processor->getManager();
    fillBusyPattern(model);

    auto* counter = new RepaintCounter();
    panel.setCachedComponentImage(counter); // repaints the whole panel once, not counted
    counter->pixels = 0;
    counter->whole = false;
    uint8_t step = 0;
    int64_t ticks = 0;
    for (auto _ : state)
    {
        step = (uint8_t)((step + 1) % NumSteps);
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& track = *model.getTrack(t);
            track.displayRunning = true;
            track.displayedStep = step;
        }
        panel.updateStepHighlights();
        ++ticks;
    }
    const auto& cell = panel.getTrackView(0).getStepView(0);
    const double cellPixels = (double)cell.getWidth() * cell.getHeight();
    state.counters["px/tick"] = (double)counter->pixels / (double)ticks;
    state.counters["cells/tick"] = (double)counter->pixels / (double)ticks / cellPixels;
    state.counters["whole"] = counter->whole ? 1.0 : 0.0;
    panel.setCachedComponentImage(nullptr);
}
BENCHMARK(BM_StepHighlightTick)->Unit(benchmark::kMicrosecond);
