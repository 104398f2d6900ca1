// One press of the generate button over a library of 5,000 presets on disk: Random mode for all
// eight tracks (picker with a warm candidate cache, eight preset files read and merged), and a
// Remix of all eight tracks.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "engine/dice/KXPatternPicker.h"
#include "engine/dice/KXPatternSource.h"
#include "engine/track/KXTrack.h"
#include "engine/track/KXTrackStateRecord.h"
#include "state/KXManager.h"
#include "state/KXPlayhead.h"
#include "support/documents/Documents.h"

namespace
{
constexpr int presetCount = 5000;

// The generator index of a library of preset files, held as the library holds it: by level, then
// genre, keys sorted.
class BenchLibrary : public KXPatternSource
{
public:
    BenchLibrary()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("brevonix-generation-bench", "");
        folder.createDirectory();
        juce::Random random(42);
        for (int i = 0; i < presetCount; ++i)
        {
            const auto name = "Preset " + juce::String(i);
            writePreset(folder.getChildFile(name + ".kxp"), random);
            index[1 + i % 5][(uint8_t)(i % 12)].push_back("U" + name);
        }
        for (auto& [level, genres] : index)
            for (auto& [genre, keys] : genres)
                std::sort(keys.begin(), keys.end());
    }

    ~BenchLibrary() override { folder.deleteRecursively(); }

    vek::RecursiveMutex& getIndexLock() const override { return lock; }
    bool isIndexEmpty() const override { return index.empty(); }
    uint64_t getIndexVersion() const override { return 1; }
    void getIndexLevels(std::vector<int>& levels) const override
    {
        for (const auto& entry : index)
            levels.push_back(entry.first);
    }
    void getSelectedGenres(std::vector<uint8_t>& genres) const override { genres = {3, 7}; }
    bool appendGenreKeys(int level, uint8_t genre, std::vector<juce::String>& keys) const override
    {
        const auto l = index.find(level);
        if (l == index.end() || l->second.count(genre) == 0)
            return false;
        const auto& set = l->second.at(genre);
        keys.insert(keys.end(), set.begin(), set.end());
        return true;
    }
    void appendLevelKeys(int level, std::vector<juce::String>& keys) const override
    {
        const auto l = index.find(level);
        if (l != index.end())
            for (const auto& entry : l->second)
                keys.insert(keys.end(), entry.second.begin(), entry.second.end());
    }
    size_t getSmartPresetCount() const override { return 0; }
    juce::String getSmartPreset(size_t) const override { return {}; }
    juce::File getPresetFile(const juce::String& key) const override
    {
        return folder.getChildFile(key.substring(1) + ".kxp");
    }
    juce::String getPresetDisplayName(const juce::String& key) const override { return key.substring(1); }

private:
    static void writePreset(const juce::File& file, juce::Random& random)
    {
        vek::writeDocumentFile(file,
                               [&](vek::Writer& root)
                               {
                                   for (int n = 0; n < NumTracks; ++n)
                                   {
                                       auto record = KXTrackStateRecord::defaultsFor((uint8_t)n);
                                       for (auto& s : record.steps)
                                       {
                                           s.active = random.nextInt(3) == 0;
                                           s.pitch = (uint8_t)(48 + random.nextInt(24));
                                           s.volume = (uint8_t)(60 + random.nextInt(60));
                                       }
                                       auto object = root.object(vek::indexedKey("track", (unsigned)n));
                                       record.write(object);
                                   }
                               });
    }

    juce::File folder;
    std::map<int, std::map<uint8_t, std::vector<juce::String>>> index;
    mutable vek::RecursiveMutex lock;
};

BenchLibrary& library()
{
    static BenchLibrary instance;
    return instance;
}

struct Instrument
{
    Instrument()
    {
        manager.getControlsManager().getPatternPicker().setSource(&library());
        // Some locks, so the merge has work to do.
        manager.getTrack(1)->setStepLock(4, true);
        manager.getTrack(3)->getDice().setLockPitch(true);
    }
    ~Instrument() { manager.getControlsManager().getPatternPicker().setSource(nullptr); }

    KXPlayhead transport;
    KXManager manager{transport};
};
} // namespace

static void BM_GenerateAllTracksRandom(benchmark::State& state)
{
    Instrument instrument;
    auto& controls = instrument.manager.getControlsManager();
    controls.randomize(0, false, true, KXDiceMode::Random, KXGenerationSelection::All); // warms the cache
    for (auto _ : state)
        controls.randomize(0, state.range(0) != 0, true, KXDiceMode::Random, KXGenerationSelection::All);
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
    KXPatternPicker picker;
    picker.setSource(&library());
    picker.setComplexity(40);
    juce::Random random(1);
    for (auto _ : state)
    {
        picker.clearCandidateCache();
        picker.prepareRandomPatterns(8, false, false, 2, random);
    }
}
BENCHMARK(BM_PickerColdCache)->Unit(benchmark::kMicrosecond);
