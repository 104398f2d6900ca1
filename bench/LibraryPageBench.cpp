// The library page on a library of 5,000 presets: one keystroke in the search box (the preset list
// filters itself again), and opening the page (the list shown as it is, the files checked on the pool
// and the rows brought up to date). Goals: 16 ms a keystroke, 50 ms the opening.
#include <benchmark/benchmark.h>

#include "BenchPresetLibrary.h"
#include "ui/browser/KXLibraryPanel.h"
#include "ui/shell/KXTagSelectorPanel.h"

namespace
{
struct LibraryPage
{
    LibraryPage()
    {
        panel.setSize(1200, 860);
        panel.setVisible(true);
        panel.showBrowser(false);
        instrument.presets().setBrowserFolder(KXPresetManager::All, -1);
    }

    BenchInstrument instrument;
    KXTagSelectorPanel tagSelector;
    juce::ColourGradient gradient{juce::Colour(0xff5a5c7c), 0, 0, juce::Colour(0xff4e506c), 0, 860, false};
    KXLibraryPanel panel{instrument.manager, gradient, &tagSelector};
};
} // namespace

// A keystroke that narrows or widens the search text, with and without a genre in the filter.
static void BM_LibrarySearchKeystroke(benchmark::State& state)
{
    LibraryPage page;
    auto& presets = page.instrument.presets();
    if (state.range(0) != 0)
        presets.setPresetFilterTags({5, 0, 0});
    const juce::String texts[] = {"beat 1", "beat 12"};
    int i = 0;
    for (auto _ : state)
        presets.setPresetFilterWildcard(texts[i++ & 1]);
    state.counters["rows"] = page.panel.getPresetList().getNumRows();
}
BENCHMARK(BM_LibrarySearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace
{
void waitForLibraryCheck(LibraryPage& page)
{
    while (page.instrument.presets().isRefreshPending())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}
} // namespace

// The editor opening the page from the preset strip: what the message thread spends before the
// page shows. The check of the files that it starts runs on the pool and is answered between
// iterations (outside the time).
static void BM_LibraryOpenPage(benchmark::State& state)
{
    LibraryPage page;
    waitForLibraryCheck(page);
    for (auto _ : state)
    {
        page.panel.showBrowser(false);
        state.PauseTiming();
        waitForLibraryCheck(page);
        state.ResumeTiming();
    }
    state.counters["rows"] = page.panel.getPresetList().getNumRows();
}
BENCHMARK(BM_LibraryOpenPage)->Unit(benchmark::kMillisecond);

// The check that opening starts, from the request until its answer (pool scan of the folders and the
// comparison), nothing having changed.
static void BM_LibraryOpenPageCheck(benchmark::State& state)
{
    LibraryPage page;
    waitForLibraryCheck(page);
    for (auto _ : state)
    {
        page.instrument.presets().refreshContent();
        waitForLibraryCheck(page);
    }
}
BENCHMARK(BM_LibraryOpenPageCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preset list's share of opening the page: the rows already hold the folder's presets and are
// kept (0), or the folder changes between User and All and every row is made again (1).
static void BM_LibraryListRebuild(benchmark::State& state)
{
    LibraryPage page;
    auto& list = page.panel.getPresetList();
    auto& presets = page.instrument.presets();
    int i = 0;
    for (auto _ : state)
    {
        if (state.range(0) != 0)
        {
            state.PauseTiming();
            presets.browserFolder = (i++ & 1) != 0 ? KXPresetManager::All : KXPresetManager::User;
            state.ResumeTiming();
        }
        list.rebuild(false);
    }
    state.counters["rows"] = list.getNumRows();
}
BENCHMARK(BM_LibraryListRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

