// The rows of the library's two trees: shortened names, presets dropped on a pack row, the new-pack
// row, pack export through the FLAC question, user folder rows opening and their subfolders, the
// selected folder row surviving a rebuild of the list.
#include "BrowserTestSupport.h"

#include "testing/MessageLoop.h"
#include "ui/browser/KXLibraryBrowserRows.h"
#include "ui/browser/KXLibraryPanel.h"

using namespace browser_testing;

namespace
{
// Exercises the rows of the preset and sample trees inside a laid-out library page. Tests change
// the library directly, have the page rebuild its rows, then build a row's component themselves
// and call its handlers in place of a real pointer. The outcome is read back from the tree items
// and from the preset and sample managers, which the page shares with the tests. Part of the work
// arrives through the message loop, so it has to be run before such results are read.
class BrowserRowsTest : public LibraryPanelFixture
{
protected:
    using PresetRow = KXLibraryPanel::BrowserPresetItem;
    using SampleRow = KXLibraryPanel::BrowserSampleItem;

    // The cast is dereferenced unchecked, so i must be the index of an existing pack. Pack rows
    // come first, in the order of packList; with no packs, row 0 is the new-pack row.
    PresetRow& packRow(int i) { return *dynamic_cast<PresetRow*>(panel->packsItem->getSubItem(i)); }

    // Copies the keys under the content lock, so the caller can compare them after it is released.
    std::vector<juce::String> packPresets(int i)
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
        const auto& set = presets().packList[(size_t)i]->presets;
        return {set.begin(), set.end()};
    }

    // Carries no source component and no position, so a row can judge the drag by its description
    // alone.
    juce::DragAndDropTarget::SourceDetails drag(const juce::var& d) { return {d, nullptr, {}}; }
};
} // namespace

TEST_F(BrowserRowsTest, LongNamesAreShortened)
{
    const juce::String n27 = juce::String::repeatedString("p", 27);
    EXPECT_EQ(PresetRow::shownName(n27), n27);
    // 27 characters still fit. The 30 here are cut to the first 26 plus two dots.
    EXPECT_EQ(PresetRow::shownName(n27 + "xyz"), juce::String::repeatedString("p", 26) + "..");

    const juce::String n35 = juce::String::repeatedString("f", 35);
    EXPECT_EQ(SampleRow::shownName(n35), n35);
    // 12 + 10 + 18 = 40 characters, over the 35 that fit. Sample names lose their middle, not
    // their end: the first 12 and last 18 stay, joined by two dots.
    const juce::String n40 = "abcdefghijkl" + juce::String::repeatedString("-", 10) + "ABCDEFGHIJKLMNOPQR";
    EXPECT_EQ(SampleRow::shownName(n40), "abcdefghijkl..ABCDEFGHIJKLMNOPQR");
}

TEST_F(BrowserRowsTest, PresetsDroppedOnAPackJoinItInDragOrder)
{
    savePresets({"UOne", "UTwo", "UThree"});
    addPack("Alpha", {});
    addPack("Beta", {});
    panel->packsChanged();
    presets().setBrowserFolder(KXPresetManager::Pack, 1); // Beta is shown
    pump();

    PresetRow::PackComponent alpha(packRow(0)), beta(packRow(1));
    // A preset drag is an array of strings, each "p" followed by the preset's key, so "pUThree"
    // stands for "UThree".
    const juce::Array<juce::var> keys{"pUThree", "pUOne", "pUTwo"};
    EXPECT_FALSE(beta.isInterestedInDragSource(drag(keys))) << "the pack shown already";
    ASSERT_TRUE(alpha.isInterestedInDragSource(drag(keys)));
    EXPECT_FALSE(alpha.isInterestedInDragSource(drag(juce::String("sf/x.wav"))));
    // An empty array has the right type but nothing to add, so it is refused like the plain string
    // above.
    EXPECT_FALSE(alpha.isInterestedInDragSource(drag(juce::var(juce::Array<juce::var>{}))));

    // No drag exit is sent after this, so the drop itself has to clear the highlight.
    alpha.itemDragEnter(drag(keys));
    EXPECT_TRUE(packRow(0).dropHighlighted);
    alpha.itemDropped(drag(keys));
    EXPECT_FALSE(packRow(0).dropHighlighted);
    // The keys were dragged as UThree, UOne, UTwo and read back in the order the pack holds them.
    EXPECT_EQ(packPresets(0), (std::vector<juce::String>{"UOne", "UThree", "UTwo"}));
    ASSERT_TRUE(presets().waitForLibrarySaves());
}

TEST_F(BrowserRowsTest, TheNewPackRowOpensAnEmptyForm)
{
    panel->packsChanged();
    // The library has no packs here, so the new-pack row is sub-item 0 and the import row sub-item
    // 1.
    auto* create = dynamic_cast<PresetRow*>(panel->packsItem->getSubItem(0));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create->kind, 18);
    create->setSelected(true, true);
    EXPECT_EQ(presets().browserFolder, KXPresetManager::Pack);
    // Index -1 on the pack page means a pack that does not exist yet.
    EXPECT_EQ(presets().browserPackIndex, -1);
    // Going to another folder first makes the page return to the form by a real change, not by a
    // repeat of the current state.
    presets().setBrowserFolder(KXPresetManager::All, -1);
    presets().setBrowserFolder(KXPresetManager::Pack, -1); // from elsewhere: the row follows
    EXPECT_TRUE(create->isSelected());
    EXPECT_FALSE(panel->packsItem->getSubItem(1)->canBeSelected()) << "the import row";
}

TEST_F(BrowserRowsTest, AnsweringNoToFlacStillExportsThePack)
{
    savePresets({"UOne"});
    addPack("Alpha", {"UOne"});
    panel->packsChanged();
    PresetRow::PackComponent alpha(packRow(0));
    const auto target = home.getChildFile("Out/Alpha.qzpack");
    target.getParentDirectory().createDirectory();
    alpha.exportTo(target);
    EXPECT_EQ(panel->packFolder, target.getParentDirectory());
    // exportTo asks its question before writing, so the export goes on only once the popup has its
    // answer. 0 is the No.
    ASSERT_TRUE(answerPopup(KXPopupType::confirmConvertToFlac, 0));
    EXPECT_TRUE(testing_support::runMessagesUntil(
        [&] { return target.existsAsFile() && target.getSize() > 0; }, 20000));
}

TEST_F(BrowserRowsTest, UserFolderRowsOpenOnTheirLeftPartAndListSubfoldersNaturally)
{
    const auto folder = home.getChildFile("Kits");
    for (const auto* name : {"Kit 10", "Kit 2", "kit 3"})
        folder.getChildFile(name).createDirectory();
    panel->showBrowser(true); // on "All"
    // The page was on All before this, so the switch to the user folder checked below comes from
    // adding the directory.
    samples().addDirectory(vek::File(folder));
    pump();
    EXPECT_EQ(samples().browserFolder, KXSampleManager::UserFolder) << "the folder added is shown";
    SampleRow* row = nullptr;
    // Kind 6 marks a user folder row. Only one folder was added, so there is a single match at
    // this level.
    for (int i = 0; i < panel->sampleRoot->getNumSubItems(); ++i)
        if (auto* r = dynamic_cast<SampleRow*>(panel->sampleRoot->getSubItem(i));
            r != nullptr && r->kind == 6)
            row = r;
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->mightContainSubItems());
    EXPECT_EQ(row->name, folder.getFullPathName());
    EXPECT_TRUE(row->isSelected());
    // Cleared so that the press below has to select the row itself.
    row->setSelected(false, false);

    SampleRow::DirectoryComponent component(*row);
    const int treeWidth = panel->sampleTree->getWidth();
    ASSERT_GT(treeWidth, 100);
    // The row is pressed at fractions of the tree's width, so the component is given that width
    // first.
    component.setBounds(0, 0, treeWidth, 30);
    // Sends a mouse-down straight to the component, at x and 10 pixels down its height of 30.
    const auto press = [&](int x)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> at((float)x, 10.0f);
        component.mouseDown(juce::MouseEvent(mouse, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                             &component, juce::Time::getCurrentTime(), at,
                                             juce::Time::getCurrentTime(), 1, false));
    };
    press(treeWidth / 2);
    EXPECT_FALSE(row->isOpen()) << "further right only selects";
    EXPECT_TRUE(row->isSelected());
    // The left part toggles: this press opens the row, and the same press further down closes it.
    press(treeWidth / 10);
    ASSERT_TRUE(row->isOpen());
    std::vector<juce::String> names;
    for (int i = 0; i < row->getNumSubItems(); ++i)
        names.push_back(dynamic_cast<SampleRow*>(row->getSubItem(i))->name);
    // Numbers are compared by value and case is ignored. A plain string sort would give "Kit 10",
    // "Kit 2", "kit 3".
    EXPECT_EQ(names, (std::vector<juce::String>{"Kit 2", "kit 3", "Kit 10"}));
    press(treeWidth / 10);
    EXPECT_FALSE(row->isOpen());
    EXPECT_EQ(row->getNumSubItems(), 3) << "closing keeps the rows";
}

// Opening the page rebuilds the folder list; the row of the folder shown is selected again, found
// by its path, for a user folder and for subfolders at any depth below open rows.
TEST_F(BrowserRowsTest, TheSelectedFolderRowSurvivesARebuildOfTheList)
{
    const auto kits = home.getChildFile("Kits");
    // Creates "Kit 1" on the way, so the tree gets a folder three levels deep.
    kits.getChildFile("Kit 1/Deep").createDirectory();
    kits.getChildFile("Kit 2").createDirectory();
    panel->showBrowser(true);
    samples().addDirectory(vek::File(kits));
    pump();

    // Opens the rows down to the folder's, as clicks on their arrows would.
    const auto rowOf = [&](const juce::File& folder) -> SampleRow*
    {
        juce::TreeViewItem* parent = panel->sampleRoot.get();
        // Each pass goes down one level by taking the row that is the folder or contains it: for
        // Kits/Kit 1/Deep that is Kits, then Kit 1, then Deep. It ends at the folder's own row, or
        // with nullptr where no row leads there.
        for (;;)
        {
            SampleRow* next = nullptr;
            for (int i = 0; i < parent->getNumSubItems() && next == nullptr; ++i)
                if (auto* r = dynamic_cast<SampleRow*>(parent->getSubItem(i));
                    r != nullptr && r->kind == 6 &&
                    (r->folder.file == folder || folder.isAChildOf(r->folder.file)))
                    next = r;
            if (next == nullptr || next->folder.file == folder)
                return next;
            // The next pass searches this row's sub-items, so it has to be open by then.
            next->setOpen(true);
            parent = next;
        }
    };
    // Returns the paths of all selected sample rows, so that a stale second selection fails the
    // comparison too.
    const auto selectedRows = [&]
    {
        std::vector<juce::String> paths;
        for (int i = 0; i < panel->sampleTree->getNumSelectedItems(); ++i)
            if (auto* r = dynamic_cast<SampleRow*>(panel->sampleTree->getSelectedItem(i)))
                paths.push_back(r->path);
        return paths;
    };

    for (const auto& folder : {kits, kits.getChildFile("Kit 2"), kits.getChildFile("Kit 1/Deep")})
    {
        // Looked up afresh for every folder, because the rebuild below replaces the rows. The
        // pointer must not be used after it.
        auto* row = rowOf(folder);
        ASSERT_NE(row, nullptr) << folder.getFullPathName();
        row->setSelected(true, true); // a click: the browser shows the folder
        ASSERT_EQ(samples().browserFolderFile.file, folder);

        panel->showBrowser(true);
        pump();
        EXPECT_EQ(samples().browserFolder, KXSampleManager::UserFolder) << folder.getFullPathName();
        EXPECT_EQ(samples().browserFolderFile.file, folder);
        EXPECT_EQ(selectedRows(), std::vector<juce::String>{folder.getFullPathName()})
            << "rebuilt, selected again";
    }
}
