// The preset list's rows for each browser folder, its filter, and stepping by rows.
#include "library/LibraryTestSupport.h"

#include "ui/browser/KXPresetRow.h"

using namespace library_testing;

namespace
{
using Keys = std::vector<juce::String>;

class PresetListTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Saved out of order: a plain character comparison would leave "UBeat 10" before "UBeat
        // 9", so the expected rows can only come from comparing the numbers as numbers.
        for (const auto* key : {"UBeat 10", "UBeat 9", "UAlpha"})
            ASSERT_TRUE(presets().savePreset(key, {0, 0, 0}, false));
        list = std::make_unique<KXPresetList>(*manager, nullptr);
        list->setSize(300, 400);
        list->setVisible(true);
    }

    void TearDown() override
    {
        // The list was built on *manager, so it goes before the base fixture takes its own state
        // down.
        list.reset();
        LibraryFixture::TearDown();
    }

    // Appends a record straight to packList, so the first pack added has index 0 in
    // setBrowserFolder. No preset file is written and nothing is announced here; the callers
    // change the folder or a favourite afterwards.
    void addPack(const juce::String& name, std::initializer_list<const char*> keys)
    {
        auto pack = std::make_unique<KXPackRecord>();
        pack->name = name;
        for (const auto* key : keys)
            pack->presets.insert(key);
        // The record is filled before the lock is taken, so just the push_back into the shared
        // list runs under it.
        const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
        presets().packList.push_back(std::move(pack));
    }

    std::unique_ptr<KXPresetList> list;
};
} // namespace

TEST_F(PresetListTest, RowsFollowTheBrowserFolder)
{
    // The pack's own presets are given in reverse order, and UAlpha is a user preset as well, so
    // the table can check both the sorting and the removal of the duplicate.
    addPack("Pack", {"UAlpha", "IPack/Zed", "IPack/Arc"});

    struct Case
    {
        KXPresetManager::FolderId folder;
        // Index into the pack list, or -1 where the folder has no pack. With one pack added, 3 is
        // past the end and must give an empty list.
        int16_t pack;
        Keys rows;
    };
    const Case cases[] = {
        // Factory, user, then the packs' own presets: a pack's user preset is listed once.
        {KXPresetManager::All, -1, {"FEmpty", "UAlpha", "UBeat 9", "UBeat 10", "IPack/Arc", "IPack/Zed"}},
        {KXPresetManager::Factory, -1, {"FEmpty"}},
        {KXPresetManager::User, -1, {"UAlpha", "UBeat 9", "UBeat 10"}},
        {KXPresetManager::Pack, 0, {"IPack/Arc", "IPack/Zed", "UAlpha"}},
        {KXPresetManager::Pack, 3, {}},
    };
    for (const auto& c : cases)
    {
        presets().setBrowserFolder(c.folder, c.pack);
        EXPECT_EQ(list->getRowKeys(), c.rows) << "folder " << (int)c.folder << " pack " << c.pack;
    }

    // Favourites mix the kinds in one order: factory presets first.
    presets().setBrowserFolder(KXPresetManager::Favorite, -1);
    // Marked in the opposite order to the expected rows, so the order can't come from when a
    // preset became a favourite.
    presets().setFavorite("UAlpha", true);
    presets().setFavorite("FEmpty", true);
    EXPECT_EQ(list->getRowKeys(), (Keys{"FEmpty", "UAlpha"}));
    presets().setFavorite("UAlpha", false);
    EXPECT_EQ(list->getRowKeys(), (Keys{"FEmpty"}));
}

TEST_F(PresetListTest, FilterAndSelectionSurviveARebuild)
{
    presets().setBrowserFolder(KXPresetManager::User, -1);
    list->scrollToPreset("UBeat 9");
    ASSERT_NE(list->getSelectedItem(0), nullptr);

    // UBeat 9 moves from row 1 to row 0 when UAlpha is filtered out, so the selection has to be
    // carried over by key and not by row number.
    presets().setPresetFilterWildcard("beat");
    EXPECT_EQ(list->getRowKeys(), (Keys{"UBeat 9", "UBeat 10"}));
    ASSERT_NE(list->getSelectedItem(0), nullptr);
    EXPECT_EQ(list->getSelectedItem(0)->getUniqueName(), "UBeat 9");

    list->rebuild(false);
    EXPECT_EQ(list->getSelectedItem(0), nullptr);
}

TEST_F(PresetListTest, SelectRelativeStepsByRowsAndReloadsWithZero)
{
    presets().loadPreset("UAlpha", LoadingMode::Everything);
    presets().setBrowserFolder(KXPresetManager::User, -1); // selects the current preset's row
    // Empties the record of the load and the folder change, so the next take() holds just what
    // selectRelative(0) raises.
    events.take();

    list->selectRelative(0);
    EXPECT_EQ(events.take(), (std::vector<std::string>{"current:UAlpha", "previewed:"}));
    list->selectRelative(5); // 5 rows on in a list of 3
    EXPECT_EQ(presets().getCurrentPresetKey(), "UBeat 10");
    // Row 2 minus 4 is -2, which wraps to row 1 of 3. Counting from the selected row 0 would give
    // -4 and so row 2, which shows that the step starts at the current preset.
    list->selectRelative(-4);
    EXPECT_EQ(presets().getCurrentPresetKey(), "UBeat 9");
    ASSERT_NE(list->getSelectedItem(0), nullptr);
    EXPECT_EQ(list->getSelectedItem(0)->getUniqueName(), "UAlpha") << "stepping loads; it doesn't select";
}

TEST_F(PresetListTest, FoldersListInNaturalOrderWithoutLetterCase)
{
    // By character code "Ualpha 2" would come last, as a small a sorts after a capital Z; without
    // letter case it follows UAlpha directly.
    ASSERT_TRUE(presets().savePreset("Ualpha 2", {0, 0, 0}, false));
    ASSERT_TRUE(presets().savePreset("UZeta", {0, 0, 0}, false));
    ASSERT_TRUE(presets().savePreset("UALPHA", {0, 0, 0}, false)); // saved over "UAlpha"
    addPack("Pack", {"UZeta", "IPack/Mid", "FEmpty"});
    for (const auto* key : {"UZeta", "IPack/Mid", "FEmpty", "Ualpha 2"})
        presets().setFavorite(key, true);
    presets().setPresetFilterWildcard({});

    // The search is tried against the key and not just the name shown: "pack/" finds IPack/Mid
    // through its folder part, and "ALPHA" finds both spellings.
    struct Case
    {
        KXPresetManager::FolderId folder;
        const char* search;
        Keys rows;
    };
    const Case cases[] = {
        {KXPresetManager::User, "", {"UAlpha", "Ualpha 2", "UBeat 9", "UBeat 10", "UZeta"}},
        // Factory, then imported, then user presets, each in natural order.
        {KXPresetManager::Favorite, "", {"FEmpty", "IPack/Mid", "Ualpha 2", "UZeta"}},
        // Factory and user presets once each, then the packs' own.
        {KXPresetManager::All, "", {"FEmpty", "UAlpha", "Ualpha 2", "UBeat 9", "UBeat 10", "UZeta", "IPack/Mid"}},
        {KXPresetManager::All, "ALPHA", {"UAlpha", "Ualpha 2"}},
        {KXPresetManager::All, "pack/", {"IPack/Mid"}},
        {KXPresetManager::All, "nothing like it", {}},
    };
    for (const auto& c : cases)
    {
        presets().setBrowserFolder(c.folder, -1);
        presets().setPresetFilterWildcard(c.search);
        EXPECT_EQ(list->getRowKeys(), c.rows) << "folder " << (int)c.folder << " search '" << c.search << "'";
    }
}

TEST_F(PresetListTest, SelectRelativeWrapsAroundTheRows)
{
    presets().setBrowserFolder(KXPresetManager::User, -1); // UAlpha, UBeat 9, UBeat 10
    struct Case
    {
        const char* current;
        int delta;
        const char* loaded;
    };
    const Case cases[] = {
        {"UBeat 10", +1, "UAlpha"}, {"UAlpha", -1, "UBeat 10"}, {"UBeat 9", 0, "UBeat 9"},
        {"UAlpha", +1, "UBeat 9"},  {"UBeat 9", -1, "UAlpha"},
        // Not among the rows: the first row, whichever way.
        {"FEmpty", +1, "UAlpha"},   {"FEmpty", -1, "UAlpha"},
    };
    for (const auto& c : cases)
    {
        presets().loadPreset(c.current, LoadingMode::Everything);
        // The table keeps the steps as int, because an int8_t would be printed as a character in
        // the failure message.
        list->selectRelative((int8_t)c.delta);
        EXPECT_EQ(presets().getCurrentPresetKey(), c.loaded) << c.current << " " << c.delta;
    }

    presets().setPresetFilterWildcard("no such preset");
    presets().loadPreset("UAlpha", LoadingMode::Everything);
    // Drops the events of the load, so an empty take() afterwards shows that a step with no rows
    // neither loads nor reports anything.
    events.take();
    list->selectRelative(1);
    EXPECT_TRUE(events.take().empty());
}

TEST_F(PresetListTest, ARebuildKeepsSelectionOpennessAndScroll)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(presets().savePreset("URow " + juce::String(i), {0, 0, 0}, false));
    // Gives the rows a fixed height to be sized from, so that the 43 of them overflow the 400 px
    // view and there is something to scroll.
    list->rowReferenceHeight = 400;
    presets().setBrowserFolder(KXPresetManager::User, -1);
    list->scrollToPreset("URow 30");
    auto* selected = list->findRow("URow 30");
    ASSERT_NE(selected, nullptr);
    // Without the animation the row has its full height at once, so the scroll position set below
    // isn't moved by a row still growing.
    selected->openWithoutAnimation();
    auto& viewport = *list->getViewport();
    viewport.setViewPosition(0, 300);
    // Read back and not taken as 300, since a viewport limits the position to its content; a y of
    // 0 would make the comparisons below prove nothing.
    const int y = viewport.getViewPositionY();
    ASSERT_GT(y, 0);

    list->rebuild(true);
    EXPECT_EQ(list->getSelectedKeys(), (Keys{"URow 30"}));
    EXPECT_TRUE(list->findRow("URow 30")->isOpen());
    EXPECT_EQ(list->findRow("URow 30")->heightPercent, KXPresetList::PresetItem::openHeightPercent);
    EXPECT_EQ(viewport.getViewPositionY(), y);

    // Passing false gives up the selection but not the scroll position.
    list->rebuild(false);
    EXPECT_TRUE(list->getSelectedKeys().empty());
    EXPECT_EQ(viewport.getViewPositionY(), y);
}
