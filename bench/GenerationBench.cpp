// One press of the generate button over the preset library with 5,000 presets on disk: Random
// mode for all eight tracks (picker with a warm candidate cache, eight preset files read and
// merged), and a Remix of all eight tracks.
#include <benchmark/benchmark.h>

#include "BenchPresetLibrary.h"
#include "engine/dice/KXPatternPicker.h"

namespace
{
// The instrument on the library, two genres selected for the generator.
struct Instrument : BenchInstrument
{
    Instrument()
    {
        presets().toggleGenreRandomTag(3, true);
        presets().toggleGenreRandomTag(7, true);
        // Some locks, so the merge has work to do.
        manager.getTrack(1)->setStepLock(4, true);
        manager.getTrack(3)->getDice().setLockPitch(true);
    }
};
} // namespace

static void BM_GenerateAllTracksRandom(benchmark::State& state)
{
    Instrument instrument;
    auto& controls = instrument.manager.getControlsManager();
    if (instrument.presets().isIndexEmpty())
        state.SkipWithError("the library holds no presets for the generator");
    controls.randomize(0, false, true, KXDiceMode::Random, KXGenerationSelection::All); // warms the cache
    for (auto _ : state)
        controls.randomize(0, state.range(0) != 0, true, KXDiceMode::Random, KXGenerationSelection::All);

    // The library's presets hold about a third of their steps on; a count near that shows the
    // patterns came from the library.
    int active = 0;
    for (int n = 0; n < NumTracks; ++n)
        for (uint8_t s = 0; s < NumSteps; ++s)
            active += instrument.manager.getTrack(n)->getStep(s).active ? 1 : 0;
    state.counters["activeSteps"] = active;
}
BENCHMARK(BM_GenerateAllTracksRandom)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

static void BM_GenerateAllTracksRemix(benchmark::State& state)
{
    Instrument instrument;
    auto& controls = instrument.manager.getControlsManager();
    controls.randomize(0, false, true, KXDiceMode::Random, KXGenerationSelection::All);
    for (auto _ : state)
        controls.randomize(0, false, true, KXDiceMode::Remix, KXGenerationSelection::Pattern);
}
BENCHMARK(BM_GenerateAllTracksRemix)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The picker alone, cache cold (the index walk) and warm.
static void BM_PickerColdCache(benchmark::State& state)
{
    Instrument instrument;
    KXPatternPicker picker;
    picker.setSource(&instrument.presets());
    picker.setComplexity(40);
    juce::Random random(1);
    for (auto _ : state)
    {
        picker.clearCandidateCache();
        picker.prepareRandomPatterns(8, false, false, 2, random);
    }
    picker.setSource(nullptr);
}
BENCHMARK(BM_PickerColdCache)->Unit(benchmark::kMicrosecond);
