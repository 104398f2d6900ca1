// The library page: its two browsers, the lanes after a track swap, the lane lights, the choosers'
// results, the search box and genre chips, and the import callbacks that outlive it.
#include "BrowserTestSupport.h"

#include "engine/track/KXTrack.h"
#include "ui/browser/KXLibraryPanel.h"
#include "ui/browser/KXLibraryBrowserRows.h"
#include "ui/browser/KXLibrarySampleLane.h"

using namespace browser_testing;

namespace
{
// The page as the editor builds it, before it is shown.
class LibraryPanelTest : public LibraryPanelFixture
{
protected:
    // The test framework calls SetUp only after the constructor, so the flag is already in place
    // when the base fixture sets the page up.
    LibraryPanelTest() { showsPanel = false; }
};
} // namespace

TEST_F(LibraryPanelTest, TabsSwitchBrowsersAndADoubleClickOnTheShownOneSwitchesToTheOther)
{
    // The steps run in order on one panel, and each starts from the browser the step before it
    // left open. Reordering the table changes what each row proves.
    struct Step
    {
        const char* gesture;
        std::function<void()> run;
        bool samplesAfter;
    };
    // From the preset browser: its own tab changes nothing (false), the samples tab switches
    // (true) and a second click stays (true). A double-click on the shown samples tab goes back to
    // presets (false), and one on the shown presets tab goes to samples (true).
    const Step steps[] = {
        {"presets tab while shown", [this] { panel->presetsHeader->onClick(); }, false},
        {"samples tab", [this] { panel->samplesHeader->onClick(); }, true},
        {"samples tab again", [this] { panel->samplesHeader->onClick(); }, true},
        {"double-click samples tab", [this] { panel->samplesHeader->onDoubleClick(); }, false},
        {"double-click presets tab", [this] { panel->presetsHeader->onDoubleClick(); }, true},
    };
    EXPECT_FALSE(panel->isShowingSamples());
    for (const auto& s : steps)
    {
        s.run();
        EXPECT_EQ(panel->isShowingSamples(), s.samplesAfter) << s.gesture;
        // The filter box and the preset tree are visible only with the preset browser, the sample
        // tree only with the other, so a half-done switch fails here.
        EXPECT_EQ(panel->filterBox->isVisible(), !s.samplesAfter) << s.gesture;
        EXPECT_EQ(panel->presetTree->isVisible(), !s.samplesAfter) << s.gesture;
        EXPECT_EQ(panel->sampleTree->isVisible(), s.samplesAfter) << s.gesture;
    }
}

TEST_F(LibraryPanelTest, SavePanelTakesItsShareOfTheMiddleColumn)
{
    panel->showSavePresetPanel(true);
    EXPECT_TRUE(panel->isSavePresetPanelVisible());
    EXPECT_EQ(presets().browserFolder, KXPresetManager::User);
    // Integer arithmetic gives 14700 / 100 = 147 pixels. The next check wants the list to start
    // exactly at the panel's bottom edge, with neither gap nor overlap.
    EXPECT_EQ(panel->savePresetPanel->getHeight(), 700 * 21 / 100);
    EXPECT_EQ(panel->presetList->getY(), panel->savePresetPanel->getBottom());

    presets().setBrowserFolder(KXPresetManager::All, -1); // any folder choice closes it
    EXPECT_FALSE(panel->isSavePresetPanelVisible());
}

TEST_F(LibraryPanelTest, ASwapExchangesTheLanesWithTheirTracks)
{
    // Lanes are told apart by address, taken before the swap, so the checks prove that the same
    // objects changed places rather than that new lanes were built. Indexes count from 0: 1 and 4
    // are tracks 2 and 5.
    auto* laneOfTrack2 = panel->lanes[1].get();
    auto* laneOfTrack5 = panel->lanes[4].get();
    auto* track2 = &laneOfTrack2->getTrack();
    manager->swapTracks(1, 4);
    pump();
    EXPECT_EQ(panel->lanes[1].get(), laneOfTrack5);
    EXPECT_EQ(panel->lanes[4].get(), laneOfTrack2);
    // The number on the button follows the position, not the track: the lane that showed 5 now
    // stands second and shows 2.
    EXPECT_EQ(panel->lanes[1]->trackButton.getButtonText(), "2");
    EXPECT_EQ(panel->lanes[4]->trackButton.getButtonText(), "5");
    EXPECT_EQ(&panel->lanes[4]->getTrack(), track2);
    EXPECT_EQ(manager->getTrack(4), track2) << "the lane keeps its track, which moved with the swap";
    EXPECT_LT(panel->lanes[1]->getY(), panel->lanes[4]->getY());
}

TEST_F(LibraryPanelTest, NoLaneIsLitWhileTheTransportStands)
{
    manager->getTransport().playing = false;
    // The lanes are lit by hand, without notifying listeners, so the test sees the lights being
    // turned off and can't pass merely because they were never on.
    for (auto& lane : panel->lanes)
        lane->trackButton.setToggleState(true, juce::dontSendNotification);
    pump(80);
    for (auto& lane : panel->lanes)
        EXPECT_FALSE(lane->trackButton.getToggleState());
}

TEST_F(LibraryPanelTest, ChooserResultsAreCheckedBeforeUse)
{
    const auto folder = home.getChildFile("Packs");
    folder.createDirectory();
    const auto a = folder.getChildFile("a.qzpack"), b = folder.getChildFile("b.qzpack");
    a.replaceWithText("not a pack");
    b.replaceWithText("not a pack");
    const auto before = panel->packFolder;

    struct Case
    {
        const char* name;
        juce::Array<juce::URL> chosen;
        juce::File packFolderAfter;
    };
    // Only the last case moves the remembered folder, to the parent of the chosen files. A missing
    // first file keeps the old folder even though the second file exists. The contents don't
    // matter here: neither file is a real pack.
    const Case cases[] = {
        {"cancelled", {}, before},
        {"missing first", {juce::URL(folder.getChildFile("gone.qzpack")), juce::URL(a)}, before},
        {"remote", {juce::URL("https://example.com/x.qzpack")}, before},
        {"two files", {juce::URL(a), juce::URL(b)}, folder},
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so a folder set by one can't pass for the result of the next.
        panel->packFolder = before;
        panel->importChosenPacks(c.chosen);
        EXPECT_EQ(panel->packFolder, c.packFolderAfter) << c.name;
    }
    // The accepted files may still have import jobs waiting. They are cleared and their messages
    // delivered before the popups are dismissed, because the checks below compare the whole list
    // of popups.
    manager->getPool().removeAllJobs(false, 10000);
    pump();
    dismissPopups();

    const auto sampleFolderBefore = panel->sampleFolder;
    // Three choices that are no local folder: a path that doesn't exist, a file, and a remote
    // address. Each raises exactly one popup and leaves the remembered folder alone; dismissing it
    // keeps the next round's list at one entry.
    for (const auto& url : {juce::URL(home.getChildFile("no such folder")), juce::URL(a),
                            juce::URL("https://example.com/folder")})
    {
        panel->addChosenDirectory(url);
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::customFolderNotLocal}) << url.toString(false);
        EXPECT_EQ(panel->sampleFolder, sampleFolderBefore);
        dismissPopups();
    }
    panel->addChosenDirectory(juce::URL(folder));
    // The chooser's folder becomes the parent of the chosen one (home for home/Packs), while the
    // chosen folder itself joins the sample directories.
    EXPECT_EQ(panel->sampleFolder, home);
    ASSERT_EQ(samples().directories.size(), 1u);
    EXPECT_EQ(samples().directories[0].file, folder);
}

TEST_F(LibraryPanelTest, ImportCallbacksOutliveThePage)
{
    // These are copies of the callbacks, so they can still be called after the page has cleared
    // the originals, just as a running import job would.
    auto started = presets().onPackImportStarted;
    auto finished = presets().onPackImportFinished;
    ASSERT_TRUE(started && finished);

    started();
    pump();
    EXPECT_TRUE(panel->progressBar->isVisible());
    finished();
    pump();
    EXPECT_FALSE(panel->progressBar->isVisible());

    // A job holding the callbacks finishes after the page has gone.
    started();
    // Destroying the page empties both members of the preset manager; the call below goes through
    // the copy taken earlier.
    panel.reset();
    EXPECT_FALSE(presets().onPackImportStarted);
    EXPECT_FALSE(presets().onPackImportFinished);
    finished();
    pump(); // the posts find no page and do nothing
}

TEST_F(LibraryPanelTest, SearchAndGenreChipsEditThePresetFilter)
{
    auto& field = panel->searchBox->textField;
    field.setText("beat", true);
    pump(); // the field tells of changes asynchronously
    EXPECT_EQ(presets().filterText, "beat");
    // One search text feeds both browsers, including the one that isn't shown.
    EXPECT_EQ(panel->sampleList->searchText, "beat");
    // All three typed characters are refused, so the text stays as it was.
    field.insertTextAtCaret("/*.");
    EXPECT_EQ(field.getText(), "beat");
    panel->searchBox->clearButton.onClick();
    pump();
    EXPECT_EQ(presets().filterText, "");

    // The repeated tag is kept: three tags make three chips, not two.
    presets().setPresetFilterTags({3, 5, 3});
    const auto& chips = panel->genreFilterTags->getChips();
    ASSERT_EQ(chips.size(), 3u);
    panel->genreFilterTags->setSize(300, 20);
    EXPECT_GT(chips[0]->getX(), chips[1]->getX()) << "the first filter tag is right-most";

    // Removing a genre clears every slot that holds it but doesn't close the gaps: 3, 5, 3 becomes
    // 0, 5, 0. A slot of 0 gets no chip, so one chip is left.
    panel->genreFilterTags->removeGenre(3);
    EXPECT_EQ(presets().filterTags, (KXGenreTags{0, 5, 0}));
    pump();
    ASSERT_EQ(panel->genreFilterTags->getChips().size(), 1u);
    EXPECT_EQ(panel->genreFilterTags->getChips()[0]->genre, 5);
}
