// The sample browser on a folder of 20,000 samples: from the folder change to the rows in the list,
// and the longest time the message thread is held on the way (the folder is read on the pool).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "ui/browser/KXSampleList.h"

namespace
{
struct SampleFolder
{
    static constexpr int fileCount = 20000;

    // flat: every file directly in the folder; else 100 sub-folders of 200 files.
    explicit SampleFolder(bool flat)
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("BenchSampleList-" + juce::String((int)::getpid()) + (flat ? "-flat" : "-tree"))),
          folder(home.getChildFile("Samples"))
    {
        folder.createDirectory();
        for (int i = 0; i < fileCount; ++i)
        {
            const auto parent = flat ? folder : folder.getChildFile("Kit " + juce::String(i / 200));
            if (i % 200 == 0)
                parent.createDirectory();
            parent.getChildFile("hit " + juce::String(i) + (i % 3 == 0 ? ".WAV" : ".wav")).create();
        }
    }

    ~SampleFolder() { home.deleteRecursively(); }

    juce::File home, folder;
};

struct SampleBrowser
{
    explicit SampleBrowser(const SampleFolder& f)
        : appData(f.home.getChildFile("AppData")), libraryOverride(f.home.getChildFile("Music"))
    {
        list.setSize(600, 800);
        list.setVisible(true);
    }

    vek::ScopedApplicationDataFolderOverride appData;
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride;
    KXPlayhead transport;
    KXManager manager{transport};
    KXSampleList list{manager};
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void runFolderChange(benchmark::State& state, bool flat)
{
    static SampleFolder flatFolder(true), treeFolder(false);
    const auto& f = flat ? flatFolder : treeFolder;
    SampleBrowser browser(f);
    auto& samples = browser.manager.getSampleManager();
    const auto id = flat ? KXSampleManager::UserFolder : KXSampleManager::ImportedSamples;

    double longestHold = 0.0, slowest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The folder change: what the message thread does before it is free again.
        samples.setBrowserFolder(KXSampleManager::All, {});
        browser.list.rescan();
        samples.setBrowserFolder(id, vek::File(f.folder));
        longestHold = std::max(longestHold, millisecondsSince(start));
        while (browser.list.isScanning())
        {
            // Each slice handles what has arrived; the one that brings the result builds the rows.
            const auto slice = std::chrono::steady_clock::now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            longestHold = std::max(longestHold, millisecondsSince(slice) - 1.0);
        }
        const double appeared = millisecondsSince(start);
        slowest = std::max(slowest, appeared);
        state.SetIterationTime(appeared / 1000.0);
        if (browser.list.getNumRows() != SampleFolder::fileCount)
            state.SkipWithError("rows missing");
    }
    state.counters["rows"] = browser.list.getNumRows();
    state.counters["slowest_ms"] = slowest;
    state.counters["longest_message_thread_hold_ms"] = longestHold;
}
} // namespace

// 20,000 samples directly in a user folder.
static void BM_SampleListFolderOf20000(benchmark::State& state)
{
    runFolderChange(state, true);
}
BENCHMARK(BM_SampleListFolderOf20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// 20,000 samples in 100 sub-folders, read recursively.
static void BM_SampleListTreeOf20000(benchmark::State& state)
{
    runFolderChange(state, false);
}
BENCHMARK(BM_SampleListTreeOf20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A keystroke in the search box over the 20,000 files read: filtered without reading the folder.
static void BM_SampleListSearchKeystroke(benchmark::State& state)
{
    static SampleFolder flatFolder(true);
    SampleBrowser browser(flatFolder);
    browser.manager.getSampleManager().setBrowserFolder(KXSampleManager::UserFolder, vek::File(flatFolder.folder));
    while (browser.list.isScanning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    const juce::String texts[] = {"hit 1", "hit 12"};
    int i = 0;
    for (auto _ : state)
    {
        browser.list.searchText = texts[i++ & 1];
        browser.list.rebuild(true);
    }
    state.counters["rows"] = browser.list.getNumRows();
}
BENCHMARK(BM_SampleListSearchKeystroke)->Unit(benchmark::kMillisecond);
