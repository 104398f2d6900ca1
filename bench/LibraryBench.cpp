// The preset library with 5,000 presets: rebuilding the index from the folders, and the browser
// filter with a search text and a genre.
#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "state/KXPlayhead.h"
#include "support/ApplicationDataFolder.h"

namespace
{
constexpr int presetCount = 5000;

// A home of its own with the generated library, built once per process; each benchmark builds its
// instrument on it, so none outlives the framework.
class GeneratedLibrary
{
public:
    GeneratedLibrary()
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("LibraryBench-" + juce::String((int)::getpid()) + "-" +
                                 juce::String::toHexString(juce::Random::getSystemRandom().nextInt()))),
          appData(home.getChildFile("AppData")), library(home.getChildFile("Music"))
    {
        home.createDirectory();
        {
            KXPlayhead transport;
            KXManager manager(transport); // writes the factory default preset
        }

        // Every preset is the factory default preset with its own tags and level, which lie at
        // fixed places of the file.
        const auto presets = appData.getChildFile("Presets");
        juce::MemoryBlock bytes;
        presets.getChildFile("Factory/Empty.kxp").loadFileAsData(bytes);
        auto* b = static_cast<uint8_t*>(bytes.getData());
        juce::Random random(42);
        for (int i = 0; i < presetCount; ++i)
        {
            b[28] = static_cast<uint8_t>(random.nextInt(68));
            b[29] = static_cast<uint8_t>(random.nextInt(3) == 0 ? random.nextInt(68) : 0);
            b[30] = 0;
            b[38] = static_cast<uint8_t>(1 + random.nextInt(5));
            const auto folder = i % 4 == 0 ? "Factory" : "User";
            const auto name = (i % 7 == 0 ? "Groove " : "Beat ") + juce::String(i);
            juce::FileOutputStream out(presets.getChildFile(folder).getChildFile(name + ".kxp"));
            out.write(bytes.getData(), bytes.getSize());
        }
    }

    ~GeneratedLibrary() { home.deleteRecursively(); }

    // Drops the preset files from the page cache, so that the next read comes from the disk.
    void evictFromCache() const
    {
        for (const auto& entry : juce::RangedDirectoryIterator(appData.getChildFile("Presets"), true, "*.kxp",
                                                               juce::File::findFiles))
        {
            const int fd = ::open(entry.getFile().getFullPathName().toRawUTF8(), O_RDONLY);
            if (fd < 0)
                continue;
            ::fdatasync(fd); // written pages must reach the disk before they can be dropped
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

private:
    juce::File home, appData, library;
    vek::ScopedApplicationDataFolderOverride appDataOverride{appData};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{library};
};

GeneratedLibrary& generatedLibrary()
{
    static GeneratedLibrary instance;
    return instance;
}

// An instrument on the generated library.
struct Instrument
{
    KXPresetManager& presets() { return manager.getPresetManager(); }

    GeneratedLibrary& library = generatedLibrary(); // first: the home exists before the instrument
    KXPlayhead transport;
    KXManager manager{transport};
};
} // namespace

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
