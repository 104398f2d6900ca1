// One lane of the sequencer painted in full at the 1600 x 1200 editor size, in each mode, with a
// busy pattern (every step on, locks, a join, values spread). Goal: under 1 ms per paint.
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "ui/sequencer/KXSequencerPanel.h"

static void BM_LaneFullPaint(benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = dynamic_cast<KXEditor&>(*bench.editor);
    editor.setSize(1600, 1200);
    auto& lane = editor.sequencerPanel->getTrackView(0);
    auto& track = lane.getTrack();
    for (uint8_t s = 0; s < NumSteps; ++s)
    {
        track.setStepActive(s, s % 3 != 1);
        track.setStepPitch(s, (uint8_t)(36 + s));
        track.setStepVolume(s, (uint8_t)(4 * s));
        track.setStepPan(s, (int8_t)(3 * s - 48));
        track.setStepDensity(s, (uint8_t)(s % 6));
        track.setStepFlam(s, (uint8_t)(3 * s));
        track.setStepLock(s, s % 7 == 0);
    }
    track.setJoined(16, 19);
    lane.setSequencerMode((KXSequencerMode)state.range(0));
    lane.setFlamViewActive(state.range(1) != 0);

    juce::Image image(juce::Image::ARGB, lane.getWidth(), lane.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        lane.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel((juce::String(lane.getWidth()) + "x" + juce::String(lane.getHeight()) + " px").toStdString());
}
BENCHMARK(BM_LaneFullPaint)
    ->ArgNames({"mode", "flam"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);
