// The factory sound set: making it from code (goal: under 30 s on one core) and installing the built
// pack through the factory download into a throw-away home (goal: under 10 s).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "tools/factory/KXFactorySoundset.h"

namespace
{
juce::File makeHome(const juce::String& name)
{
    auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("BenchFactory-" + name + "-" + juce::String((int)::getpid()));
    home.deleteRecursively();
    home.createDirectory();
    return home;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_stime.tv_sec +
           ((double)usage.ru_utime.tv_usec + (double)usage.ru_stime.tv_usec) / 1.0e6;
}
} // namespace

// The whole set from the default seed: samples, presets and the pack archive. Counter "cpuSeconds"
// is the processor time all threads took, the figure the one-core goal is about.
static void BM_FactoryGenerate(benchmark::State& state)
{
    const auto home = makeHome("Generate");
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double before = cpuSeconds();
        const auto result = KXFactorySoundset::build(home.getChildFile("work"), home.getChildFile("out"),
                                                     KXFactorySoundset::defaultSeed);
        cpu = cpuSeconds() - before;
        if (!result.ok)
            state.SkipWithError(result.error.toRawUTF8());
    }
    state.counters["cpuSeconds"] = cpu;
    home.deleteRecursively();
}
BENCHMARK(BM_FactoryGenerate)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The built pack installed through the factory download (a local file as the source) into a fresh
// home, the old content swapped out: what the first-run prompt does.
static void BM_FactoryInstall(benchmark::State& state)
{
    const auto pack = juce::File(BREVONIX_FACTORY_PACK);
    const auto home = makeHome("Install");
    vek::ScopedApplicationDataFolderOverride appData(home.getChildFile("AppData"));
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride library(home.getChildFile("Music"));
    KXPlayhead transport;
    auto manager = std::make_unique<KXManager>(transport);
    auto& presets = manager->getPresetManager();
    std::atomic<int> outcome{-1};
    presets.onFactoryImportFinished = [&outcome](bool ok) { outcome = ok ? 1 : 0; };

    for (auto _ : state)
    {
        outcome = -1;
        KXPresetManager::FactorySource source;
        source.url = juce::URL(pack);
        presets.importFactory(source, &presets.importProgress);
        while (outcome < 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (outcome != 1)
            state.SkipWithError("the factory set was not installed");
    }
    state.counters["presets"] = (double)presets.factoryPresets.size();
    state.counters["MB"] = (double)pack.getSize() / 1.0e6;
    presets.onFactoryImportFinished = nullptr;
    manager.reset();
    home.deleteRecursively();
}
BENCHMARK(BM_FactoryInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
