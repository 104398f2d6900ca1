// The library page on a library of 5,000 presets: one keystroke in the search box (the preset list
// filters itself again), and opening the page (both libraries read again, trees and list rebuilt).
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

// The editor opening the page from the preset strip.
static void BM_LibraryOpenPage(benchmark::State& state)
{
    LibraryPage page;
    for (auto _ : state)
        page.panel.showBrowser(false);
    state.counters["rows"] = page.panel.getPresetList().getNumRows();
}
BENCHMARK(BM_LibraryOpenPage)->Unit(benchmark::kMillisecond);

// The preset list's share of opening the page: every row made again.
static void BM_LibraryListRebuild(benchmark::State& state)
{
    LibraryPage page;
    auto& list = page.panel.getPresetList();
    for (auto _ : state)
        list.rebuild(false);
    state.counters["rows"] = list.getNumRows();
}
BENCHMARK(BM_LibraryListRebuild)->Unit(benchmark::kMillisecond);

