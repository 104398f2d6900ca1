// The preset library with 5,000 presets: rebuilding the index from the folders, and the browser
// filter with a search text and a genre.
#include <benchmark/benchmark.h>

#include "BenchPresetLibrary.h"

using Instrument = BenchInstrument;

// A full rebuild: every preset file read once, the generator index built anew.
static void BM_LibraryUpdateContent(benchmark::State& state)
{
    Instrument instrument;
    auto& presets = instrument.presets();
    for (auto _ : state)
        presets.updateContent();

    const std::lock_guard<vek::RecursiveMutex> l(presets.getContentLock());
    state.counters["presets"] = double(presets.userPresets.size() + presets.factoryPresets.size());
    state.counters["indexed"] = double(KXGeneratorIndexing::countEntries(presets.generatorIndex));
}
BENCHMARK(BM_LibraryUpdateContent)->Unit(benchmark::kMillisecond);

// The same with the preset files dropped from the page cache before every rebuild.
static void BM_LibraryUpdateContentColdCache(benchmark::State& state)
{
    Instrument instrument;
    auto& presets = instrument.presets();
    for (auto _ : state)
    {
        state.PauseTiming();
        instrument.library.evictFromCache();
        state.ResumeTiming();
        presets.updateContent();
    }
}
BENCHMARK(BM_LibraryUpdateContentColdCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The browser's pass over every preset with a search text and a genre.
static void BM_LibraryFilter(benchmark::State& state)
{
    Instrument instrument;
    auto& presets = instrument.presets();
    presets.setPresetFilterWildcard("groove 1");
    presets.setPresetFilterTags({5, 0, 0});

    std::vector<juce::String> keys;
    {
        const std::lock_guard<vek::RecursiveMutex> l(presets.getContentLock());
        keys.assign(presets.factoryPresets.begin(), presets.factoryPresets.end());
        keys.insert(keys.end(), presets.userPresets.begin(), presets.userPresets.end());
    }

    int shown = 0;
    for (auto _ : state)
    {
        shown = 0;
        for (const auto& key : keys)
            shown += presets.passesFilter(key) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = shown;
}
BENCHMARK(BM_LibraryFilter)->Unit(benchmark::kMillisecond);
