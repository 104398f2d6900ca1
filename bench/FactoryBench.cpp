// The factory sound set: making it from code (goal: under 30 s on one core), installing the built
// pack through the factory download into a throw-away home (goal: under 10 s), and how loud it plays:
// every preset's loop exported at the default volumes, and the worst stack of hits a generation from
// the set can make (goal for both: the mix stays at or below -1 dBFS).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "tools/factory/KXFactoryHeadroom.h"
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

// Installs the built pack into the model's library as the first-run prompt does.
bool installBuiltPack(KXPresetManager& presets)
{
    std::atomic<int> outcome{-1};
    presets.onFactoryImportFinished = [&outcome](bool ok) { outcome = ok ? 1 : 0; };
    KXPresetManager::FactorySource source;
    source.url = juce::URL(juce::File(BREVONIX_FACTORY_PACK));
    presets.importFactory(source, &presets.importProgress);
    while (outcome < 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    presets.onFactoryImportFinished = nullptr;
    return outcome == 1;
}

juce::String dbfs(float peak)
{
    return juce::String(juce::Decibels::gainToDecibels(peak, -200.0f), 2) + " dBFS";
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
    for (auto _ : state)
        if (!installBuiltPack(presets))
            state.SkipWithError("the factory set was not installed");
    state.counters["presets"] = (double)presets.factoryPresets.size();
    state.counters["MB"] = (double)pack.getSize() / 1.0e6;
    manager.reset();
    home.deleteRecursively();
}
BENCHMARK(BM_FactoryInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every factory preset loaded at the default volumes (master, and the preset's own track volumes)
// and its loop exported as the export page does, at 48 kHz and the default tempo. Counters:
// `peakDbfs`, the loudest mix of all (its preset in the label and, with the nine next loudest, on
// standard error); `over1dB`, the presets whose mix goes above -1 dBFS; `fullScale`, those that
// reach full scale in the 24-bit file.
static void BM_FactoryLoopPeaks(benchmark::State& state)
{
    const auto home = makeHome("Peaks");
    vek::ScopedApplicationDataFolderOverride appData(home.getChildFile("AppData"));
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride library(home.getChildFile("Music"));
    KXPlayhead transport;
    transport.sampleRate = 48000.0;
    transport.updateStepLengths();
    auto manager = std::make_unique<KXManager>(transport);
    if (!installBuiltPack(manager->getPresetManager()))
        state.SkipWithError("the factory set was not installed");
    manager->getPresetManager().updateContent();

    std::vector<std::pair<float, juce::String>> peaks;
    for (auto _ : state)
    {
        peaks.clear();
        for (const auto& plan : KXFactoryPresets::plans())
        {
            if (!KXFactoryHeadroom::loadPreset(*manager, plan, KXFactorySoundset::defaultSeed))
            {
                state.SkipWithError(("no samples for " + plan.name()).toRawUTF8());
                break;
            }
            const auto peak = KXFactoryHeadroom::exportLoop(*manager, home.getChildFile("loop.wav"));
            if (peak < 0.0f)
            {
                state.SkipWithError(("no export of " + plan.name()).toRawUTF8());
                break;
            }
            peaks.emplace_back(peak, plan.name());
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto count = [&](float above)
    {
        return (double)std::count_if(peaks.begin(), peaks.end(),
                                     [above](const auto& p) { return p.first > above; });
    };
    if (!peaks.empty())
    {
        state.counters["peakDbfs"] = juce::Decibels::gainToDecibels(peaks.front().first);
        state.SetLabel((peaks.front().second + " at " + dbfs(peaks.front().first)).toStdString());
        std::cerr << "loudest factory loops:";
        for (size_t i = 0; i < std::min<size_t>(10, peaks.size()); ++i)
            std::cerr << (i == 0 ? " " : ", ") << peaks[i].second << " " << dbfs(peaks[i].first);
        std::cerr << "\n";
    }
    state.counters["presets"] = (double)peaks.size();
    state.counters["over1dB"] = count(juce::Decibels::decibelsToGain(-1.0f));
    state.counters["fullScale"] = count(8388607.0f / 8388608.0f);
    manager.reset();
    home.deleteRecursively();
}
BENCHMARK(BM_FactoryLoopPeaks)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The worst a generation from the set can do at the default volumes: all eight tracks starting a hit
// together, each with whichever of its samples, pitches and step volumes the set allows
// (KXFactoryHeadroom). The first argument, a tempo, lets each track ring instead from a hit one or
// more sixteenths earlier at that tempo (0: the hits together alone); the second, a step volume,
// replaces the set's loudest (0: the set's). Counter `peakDbfs`, `atMs` where it lies after the
// hits' start; the hits that make it in the label (sample, transposition in semitones, step volume,
// "ringing" for a tail).
static void BM_FactoryHitStack(benchmark::State& state)
{
    const auto tempo = (double)state.range(0);
    const auto stepVolume = (int)state.range(1);
    const int spacing = tempo > 0.0 ? (int)(KXFactorySamples::sampleRate * 60.0 / tempo / 4.0) : 0;
    KXFactoryHeadroom::Stack stack;
    for (auto _ : state)
        stack = KXFactoryHeadroom::loudestStack(
            KXFactorySoundset::defaultSeed,
            [](const KXFactorySample& s)
            { return KXFactorySamples::render(s, KXFactorySoundset::defaultSeed); },
            spacing, stepVolume);
    state.counters["peakDbfs"] = juce::Decibels::gainToDecibels(stack.peak);
    state.counters["atMs"] = stack.offset * 1000.0 / KXFactorySamples::sampleRate;
    juce::StringArray hits;
    for (const auto& hit : stack.hits)
        hits.add(hit.sample + " " + juce::String(hit.semitones) + " st " + juce::String(hit.stepVolume) +
                 (hit.ringing ? " ringing" : ""));
    state.SetLabel(hits.joinIntoString(", ").toStdString());
}
BENCHMARK(BM_FactoryHitStack)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Args({0, 0})
    ->Args({120, 0})
    ->Args({200, 0})
    ->Args({0, 127})
    ->Args({120, 127});
