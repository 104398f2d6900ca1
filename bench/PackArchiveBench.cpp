// Pack export and import of a 200-preset pack playing 300 samples (about 150 MB of WAV), beside what
// copying the same files with "cp -r" and packing them with "zip -1" take on this machine: the pack
// jobs should stay within 1.5 times of those. Also how long the message thread spends starting
// either job (counter "startMs"; at most 16 ms). The import is timed until the pack is usable; its
// counter "durableMs" tells when the index naming it reached the disk, after the pack's files.
// BM_PackImportOneName imports packs whose samples all share one file name ("a.wav"): each sample
// takes the next free numbered name, so the time should grow with the count, not with its square
// (BM_PackImportDistinctNames is the same pack with names of their own).
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <atomic>

#include "library/KXLibraryLocations.h"
#include "library/KXPresetManager.h"
#include "state/KXManager.h"
#include "engine/track/KXPlayhead.h"
#include "support/ApplicationDataFolder.h"
#include "support/documents/Documents.h"
#include "support/zip/ZipWriter.h"
#include "library/KXPackArchive.h"

namespace
{
constexpr int sampleCount = 300;
constexpr int presetCount = 200;
constexpr int samplesPerFile = 44100 * 3; // 16-bit stereo: about 0.5 MB each

juce::File makeHome(const juce::String& name)
{
    auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("BenchPack-" + name + "-" + juce::String((int)::getpid()));
    home.deleteRecursively();
    home.createDirectory();
    return home;
}

// One instrument living in its own home.
struct Home
{
    explicit Home(const juce::String& name)
        : folder(makeHome(name)), appData(folder.getChildFile("AppData")), music(folder.getChildFile("Music")),
          appDataOverride(appData), libraryOverride(music), manager(std::make_unique<KXManager>(transport))
    {
    }
    ~Home()
    {
        manager.reset();
        folder.deleteRecursively();
    }

    KXPresetManager& presets() { return manager->getPresetManager(); }

    void waitForJobs()
    {
        while (manager->getPool().getNumJobs() > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    juce::File folder, appData, music;
    vek::ScopedApplicationDataFolderOverride appDataOverride;
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride;
    KXPlayhead transport;
    std::unique_ptr<KXManager> manager;
};

// The pack's files: 300 WAVs in the library and 200 user presets that play them, and a pack record.
void fillPack(Home& h)
{
    const auto samples = h.music.getChildFile("Factory Samples/Bench");
    samples.createDirectory();
    juce::AudioBuffer<float> audio(2, samplesPerFile);
    juce::Random random(3);
    for (int i = 0; i < sampleCount; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < samplesPerFile; ++s)
                audio.setSample(ch, s, random.nextFloat() * 2.0f - 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            new juce::FileOutputStream(samples.getChildFile("hit " + juce::String(i) + ".wav")), 44100.0, 2, 16, {},
            0));
        writer->writeFromAudioSampleBuffer(audio, 0, samplesPerFile);
    }

    juce::MemoryBlock empty;
    h.presets().getPresetFile("FEmpty").loadFileAsData(empty);
    auto pack = std::make_unique<KXPackRecord>();
    pack->name = "Bench Pack";
    using namespace vek::literals;
    for (int p = 0; p < presetCount; ++p)
    {
        juce::MemoryInputStream in(empty, false);
        vek::TreeReader tree(in, nullptr);
        for (unsigned k = 0; k < 8; ++k)
            tree.object(vek::indexedKey("track", k))
                .setStringProperty("sample"_key,
                                   "Factory Samples/Bench/hit " + juce::String((p * 8 + (int)k) % sampleCount) + ".wav");
        const auto key = "UBench " + juce::String(p);
        juce::FileOutputStream out(h.presets().getPresetFile(key));
        tree.writeDocument(out);
        pack->presets.insert(key);
    }
    h.presets().updateContent();
    h.presets().addPack(std::move(pack));
}

struct Fixture
{
    Fixture() : source("Source")
    {
        fillPack(source);
        archive = source.folder.getChildFile("bench.qzpack");
    }
    Home source;
    juce::File archive;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double exportOnce(Home& h, const juce::File& target)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    h.presets().exportPack(0, target, {}, false);
    const auto started = juce::Time::getMillisecondCounterHiRes() - start;
    h.waitForJobs();
    return started;
}

void runShell(const juce::String& command)
{
    if (std::system(command.toRawUTF8()) != 0)
        std::abort();
}
} // namespace

static void BM_PackExport(benchmark::State& state)
{
    auto& f = fixture();
    double startMs = 0;
    for (auto _ : state)
        startMs = std::max(startMs, exportOnce(f.source, f.archive));
    state.counters["startMs"] = startMs;
    state.counters["MB"] = double(f.archive.getSize()) / 1.0e6;
}
BENCHMARK(BM_PackExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_PackImport(benchmark::State& state)
{
    auto& f = fixture();
    if (!f.archive.existsAsFile())
        exportOnce(f.source, f.archive);
    Home target("Target");
    std::atomic<bool> finished{false};
    target.presets().setPackImportCallbacks(nullptr, [&finished] { finished = true; });
    double startMs = 0, durableMs = 0;
    for (auto _ : state)
    {
        finished = false;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        target.presets().importPack(juce::URL(f.archive), "", "");
        startMs = std::max(startMs, juce::Time::getMillisecondCounterHiRes() - start);
        // Timed until the pack is in the library and usable ...
        while (!finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

        state.PauseTiming();
        // ... and, beside, until the index naming it is on the disk.
        target.presets().waitForLibrarySaves();
        durableMs = std::max(durableMs, juce::Time::getMillisecondCounterHiRes() - start);
        target.waitForJobs();
        if (target.presets().packList.size() != 1)
            state.SkipWithError("the pack was not imported");
        target.presets().removePack(0, true, true);
        target.presets().waitForLibrarySaves();
        state.ResumeTiming();
    }
    state.counters["startMs"] = startMs;
    state.counters["durableMs"] = durableMs;
}
BENCHMARK(BM_PackImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace
{
// An archive of one preset playing the first of count tiny samples, named "a.wav" or "a<N>.wav".
juce::File makeManySamplesArchive(const juce::File& folder, int count, bool oneName)
{
    const auto archive =
        folder.getChildFile("many-" + juce::String(count) + (oneName ? "-one" : "-distinct") + ".qzpack");
    if (archive.existsAsFile())
        return archive;
    folder.createDirectory();
    auto preset = std::make_shared<juce::MemoryBlock>();
    {
        Home h("Preset");
        h.presets().getPresetFile("FEmpty").loadFileAsData(*preset);
    }
    KXPackArchive::Manifest m;
    m.name = "Many";
    m.presets = {{"Groove", {1, 0, 0, 0, 0, 0, 0, 0}}};
    m.numOfPresets = 1;
    for (int i = 0; i < count; ++i)
        m.samples.push_back(oneName ? juce::String("a.wav") : "a" + juce::String(i) + ".wav");
    auto manifest = std::make_shared<juce::MemoryBlock>();
    {
        juce::MemoryOutputStream out(*manifest, false);
        KXPackArchive::writeManifest(out, m);
    }
    auto sample = std::make_shared<juce::MemoryBlock>(64);
    vek::ZipWriter writer;
    auto from = [](std::shared_ptr<juce::MemoryBlock> bytes)
    { return [bytes] { return std::make_unique<juce::MemoryInputStream>(*bytes, false); }; };
    writer.addEntry(from(preset), 0, KXPackArchive::presetEntry(0), 0);
    for (int i = 0; i < count; ++i)
        writer.addEntry(from(sample), 0, KXPackArchive::sampleEntry(i), 0);
    writer.addEntry(from(manifest), 0, KXPackArchive::manifestEntry, 0);
    juce::FileOutputStream out(archive);
    if (!writer.writeToStream(out, nullptr))
        std::abort();
    return archive;
}

void importManySamples(benchmark::State& state, bool oneName)
{
    const auto count = (int)state.range(0);
    Home target("Many");
    const auto archive = makeManySamplesArchive(target.folder.getParentDirectory().getChildFile(
                                                    "BenchPack-archives-" + juce::String((int)::getpid())),
                                                count, oneName);
    for (auto _ : state)
    {
        target.presets().importPack(juce::URL(archive), "", "");
        target.waitForJobs();
        state.PauseTiming();
        if (target.presets().packList.size() != 1)
            state.SkipWithError("the pack was not imported");
        target.presets().removePack(0, true, true);
        target.presets().waitForLibrarySaves();
        state.ResumeTiming();
    }
    archive.getParentDirectory().deleteRecursively();
}
} // namespace

static void BM_PackImportOneName(benchmark::State& state)
{
    importManySamples(state, true);
}
BENCHMARK(BM_PackImportOneName)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

static void BM_PackImportDistinctNames(benchmark::State& state)
{
    importManySamples(state, false);
}
BENCHMARK(BM_PackImportDistinctNames)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Copies the samples and presets with "cp -r", then runs `after` on the copy (if any), timed as one.
static void copyLikeTheShell(benchmark::State& state, const juce::String& after)
{
    auto& f = fixture();
    const auto dest = f.source.folder.getChildFile("copy");
    for (auto _ : state)
    {
        dest.deleteRecursively();
        dest.createDirectory();
        const auto target = "'" + dest.getFullPathName() + "'";
        runShell("cp -r '" + f.source.music.getFullPathName() + "' '" +
                 f.source.appData.getChildFile("Presets/User").getFullPathName() + "' " + target +
                 after.replace("$DEST", target));
        state.PauseTiming();
        dest.deleteRecursively();
        state.ResumeTiming();
    }
}

// What the file system takes for the same bytes: the samples and presets copied with "cp -r".
static void BM_ReferenceCopy(benchmark::State& state)
{
    copyLikeTheShell(state, {});
}
BENCHMARK(BM_ReferenceCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ... and copied, then each copy brought to the disk ("sync" of every file), as the import does with
// what it installs before it renames it into place: what the disk itself allows.
static void BM_ReferenceCopySynced(benchmark::State& state)
{
    copyLikeTheShell(state, " && find $DEST -type f -exec sync {} +");
}
BENCHMARK(BM_ReferenceCopySynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ... and packed with "zip -1".
static void BM_ReferenceZip(benchmark::State& state)
{
    auto& f = fixture();
    const auto out = f.source.folder.getChildFile("reference.zip");
    for (auto _ : state)
    {
        out.deleteFile();
        runShell("cd '" + f.source.folder.getFullPathName() + "' && zip -1 -qr '" + out.getFullPathName() +
                 "' Music AppData/Presets/User");
    }
    out.deleteFile();
}
BENCHMARK(BM_ReferenceZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
