// Preset rows: what their buttons and editor change reaches the library and survives a reload from
// disk; a row never destroys itself in its own callback; Delete erases the selected row only.
#include "BrowserTestSupport.h"

using namespace browser_testing;
using Row = KXPresetList::PresetItem::PresetComponent;

namespace
{
// A fixture that shows the user folder with three presets. The tests fetch a row's component with
// rowComponent(), work its buttons or name editor as a user would, and then look at the library,
// the list's rows or the pending popups. Clicks sent with triggerClick() and rebuilds asked for by
// a row take effect through the message loop, so such a step needs a pump() before its result is
// checked.
class PresetRowTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        savePresets({"UAlpha", "UBeat 9", "UBeat 10"});
        presets().setBrowserFolder(KXPresetManager::User, -1);
    }
};
} // namespace

TEST_F(PresetRowTest, ChangesReachTheLibraryAndSurviveAReload)
{
    // Each case acts on the row of UAlpha, then looks at the library once it has been read from
    // disk again, so a change made in memory alone would fail.
    struct Case
    {
        const char* name;
        std::function<void(Row&)> act;
        std::function<void(KXPresetManager&)> expect; // after the reload
    };
    const Case cases[] = {
        {"rename", [](Row& r)
         {
             r.startRename();
             // The blanks around the name must not reach the key: "  Zulu  " gives UZulu, with the
             // U of the user presets put in front.
             r.nameEditor->setText("  Zulu  ", false);
             r.commitRename();
         },
         [](KXPresetManager& p)
         {
             EXPECT_EQ(p.userPresets.count("UZulu"), 1u);
             EXPECT_EQ(p.userPresets.count("UAlpha"), 0u);
         }},
        {"favourite", [](Row& r) { r.favoriteButton.triggerClick(); },
         [](KXPresetManager& p) { EXPECT_EQ(p.favoritePresets.count("UAlpha"), 1u); }},
        {"smart", [](Row& r) { r.smartButton.triggerClick(); },
         [](KXPresetManager& p) { EXPECT_EQ(p.smartPresets.count("UAlpha"), 1u); }},
        {"tag", [](Row& r)
         {
             r.setOpen(true);
             // The first argument is the tag's slot counted from 0 and the second its value, so 2
             // and 9 come back as {0, 0, 9}.
             r.assignTag(2, 9);
         },
         [](KXPresetManager& p)
         {
             const auto info = p.getPresetInfo("UAlpha");
             ASSERT_TRUE(info.has_value());
             EXPECT_EQ(info->genreTags, (KXGenreTags{0, 0, 9}));
         }},
        {"delete", [this](Row& r)
         {
             r.eraseButton->triggerClick();
             // triggerClick() posts the click, so the popup doesn't exist until messages have run;
             // only its answer erases the preset.
             pump();
             EXPECT_TRUE(answerPopup(KXPopupType::confirmDeletePreset, 1));
         },
         [](KXPresetManager& p) { EXPECT_EQ(p.userPresets.count("UAlpha"), 0u); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lets the cases stand in any order: one that follows a deletion gets its UAlpha back.
        if (presets().userPresets.count("UAlpha") == 0)
            savePresets({"UAlpha"});
        list->rebuild(false);
        // Fetched anew for each case, as the library has been read again since the last one.
        auto* row = rowComponent("UAlpha");
        ASSERT_NE(row, nullptr);
        c.act(*row);
        pump(40);
        // The library is saved in the background; reloading before the saves have ended could read
        // the old files.
        ASSERT_TRUE(presets().waitForLibrarySaves());
        reload();
        presets().setBrowserFolder(KXPresetManager::User, -1);
        c.expect(presets());
        // Back to a plain UAlpha for the next case.
        if (presets().userPresets.count("UZulu") != 0)
            ASSERT_TRUE(presets().renamePreset("UZulu", "UAlpha"));
        presets().setFavorite("UAlpha", false);
        presets().setSmart("UAlpha", false);
    }
}

TEST_F(PresetRowTest, RenameIsTrimmedCheckedAndRestoredOnRefusal)
{
    // A name of blanks trims to nothing and leaves the preset alone, and so does its own name,
    // without a complaint that it exists. "beat 9" collides with UBeat 9 although the case
    // differs, and raises the popup. " Omega " goes through once trimmed.
    struct Case
    {
        const char* typed;
        const char* keyAfter;
        std::vector<KXPopupType> raised;
    };
    const Case cases[] = {
        {"   ", "UAlpha", {}},
        {"Alpha", "UAlpha", {}},
        {"beat 9", "UAlpha", {KXPopupType::presetNameExists}},
        {" Omega ", "UOmega", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        const auto before = list->getSelectedKeys().empty() ? juce::String("UAlpha") : list->getSelectedKeys()[0];
        auto* row = rowComponent(presets().userPresets.count("UOmega") ? "UOmega" : "UAlpha");
        ASSERT_NE(row, nullptr);
        row->startRename();
        row->nameEditor->setText(c.typed, false);
        row->commitRename();
        EXPECT_EQ(row->item.key, c.keyAfter);
        EXPECT_FALSE(row->nameEditor->isVisible());
        // After a refusal too, the editor must hold the name in force, or the refused text would
        // be there when it is next opened.
        EXPECT_EQ(row->nameEditor->getText(), row->item.displayName);
        EXPECT_EQ(popupTypes(), c.raised);
        // The popups are compared as a whole list, so those of one case must not be left for the
        // next.
        dismissPopups();
        juce::ignoreUnused(before);
    }
    // The renamed row moved to its sorted place without a rebuild.
    EXPECT_EQ(list->getRowKeys(), (Keys{"UBeat 9", "UBeat 10", "UOmega"}));
}

TEST_F(PresetRowTest, AnImportedPresetKeepsItsPackWhenRenamed)
{
    // Unlike the keys that other tests put in packs, this preset gets a file, which
    // updateContent() picks up, so there is something to rename.
    writePresetFile(presets().getPresetFile("IPack/Groove"), {0, 0, 0}, 1);
    presets().updateContent();
    addPack("Pack", {"IPack/Groove"});
    presets().setBrowserFolder(KXPresetManager::Pack, 0);
    auto* row = rowComponent("IPack/Groove");
    ASSERT_NE(row, nullptr);
    row->startRename();
    row->nameEditor->setText("Shuffle", false);
    row->commitRename();
    // Only the part after the slash was typed: the row puts "IPack/" back in front of "Shuffle".
    EXPECT_EQ(row->item.key, "IPack/Shuffle");
    EXPECT_EQ(row->item.displayName, "Shuffle");
}

TEST_F(PresetRowTest, ARowsOwnCallbackNeverDestroysIt)
{
    presets().setFavorite("UAlpha", true);
    presets().setFavorite("UBeat 9", true);
    presets().setBrowserFolder(KXPresetManager::Favorite, -1);
    auto* row = rowComponent("UAlpha");
    ASSERT_NE(row, nullptr);

    // A SafePointer turns null when its component is deleted, so it can be asked about the row
    // after the callback without touching freed memory.
    const juce::Component::SafePointer<Row> safe(row);
    row->favoriteButton.setToggleState(false, juce::dontSendNotification);
    // Called directly, the callback runs on this stack. Taking the favourite away removes the row
    // from this view, and rebuilding here would delete the button whose callback is still running;
    // the list therefore just marks the rebuild as pending.
    row->favoriteButton.onClick(); // as the click runs it
    EXPECT_NE(safe.getComponent(), nullptr) << "the row outlived its own click";
    EXPECT_TRUE(list->isRebuildPending());

    // The pending rebuild runs with the messages, and now the row may go.
    pump();
    EXPECT_EQ(list->getRowKeys(), (Keys{"UBeat 9"}));
}

TEST_F(PresetRowTest, DeleteKeyErasesTheSelectedRowOnly)
{
    // Every row of the view is showing; only the selected one may go.
    list->scrollToPreset("UBeat 9");
    // Makes sure that each row has its component, and with it an erase button, so a key that
    // reached the buttons would hit more than one preset.
    for (const auto& key : list->getRowKeys())
        ASSERT_NE(rowComponent(key), nullptr);
    EXPECT_TRUE(list->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    // The key asks first. A single popup that names Beat 9 shows that just the selected row was
    // meant.
    ASSERT_EQ(manager->getPopupController().getPendingPopups().size(), 1u);
    EXPECT_TRUE(manager->getPopupController().getNewestPopup()->message.contains("Beat 9"));
    EXPECT_TRUE(answerPopup(KXPopupType::confirmDeletePreset, 1));
    EXPECT_EQ(list->getRowKeys(), (Keys{"UAlpha", "UBeat 10"}));

    // A factory row can't be deleted, with or without the key.
    presets().setBrowserFolder(KXPresetManager::Factory, -1);
    list->scrollToPreset("FEmpty");
    list->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_TRUE(manager->getPopupController().getPendingPopups().empty());
    auto* factoryRow = rowComponent("FEmpty");
    ASSERT_NE(factoryRow, nullptr);
    // A factory row is built without an erase button and a name editor, so both pointers are null
    // there and have to be checked before use.
    EXPECT_EQ(factoryRow->eraseButton, nullptr);
    EXPECT_EQ(factoryRow->nameEditor, nullptr);
}

TEST_F(PresetRowTest, OpeningARowGrowsItInStepsAndClosesTheOther)
{
    auto* first = list->findRow("UAlpha");
    auto* second = list->findRow("UBeat 9");
    first->setOpen(true);
    EXPECT_TRUE(first->isAnimating());
    // Ends as soon as the animation does and gives up after 30 turns, so a row that never stops
    // growing fails the check below and doesn't hang the test.
    for (int i = 0; i < 30 && first->isAnimating(); ++i)
        pump(25);
    EXPECT_EQ(first->heightPercent, KXPresetList::PresetItem::openHeightPercent);
    // Heights are whole percentages of the reference height: 400 * 52 / 100 is 208 px.
    EXPECT_EQ(first->getItemHeight(), 400 * 52 / 100);

    second->setOpen(true);
    // The first row counts as closed at once, while its height may still be on the way; the target
    // height is therefore checked and not the current one.
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(first->targetHeightPercent, KXPresetList::PresetItem::closedHeightPercent);
    EXPECT_EQ(presets().getPreloadedPresetKey(), "UBeat 9");
}

TEST(PresetRowNames, DisplayNamesAndFilteredText)
{
    using Item = KXPresetList::PresetItem;
    EXPECT_EQ(Item::displayNameOf("FName"), "Name");
    EXPECT_EQ(Item::displayNameOf("IPack/Sub/Name"), "Name");
    EXPECT_EQ(Item::displayNameOf("INoSlash"), "INoSlash");
    // Up to 29 characters are shown as they are; 30 become 28 and two dots.
    EXPECT_EQ(Row::SampleButton::shownName(juce::String::repeatedString("a", 29)).length(), 29);
    EXPECT_EQ(Row::SampleButton::shownName(juce::String::repeatedString("a", 30)),
              juce::String::repeatedString("a", 28) + "..");

    // The filter is given the signs to allow beside letters and digits. Dots and slashes aren't
    // among them, so "../.." leaves nothing, while accented letters stay.
    const KXFileNameFilter filter(" -_()");
    struct Case
    {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {{"a/b*c.d:e", "abcde"}, {"Crème Brûlée 2 (x)_-", "Crème Brûlée 2 (x)_-"}, {"../..", ""}};
    // The table holds accented letters as UTF-8, which a juce::String made from a plain char
    // pointer would misread.
    for (const auto& c : cases)
        EXPECT_EQ(filter.filter(juce::CharPointer_UTF8(c.typed)), juce::String(juce::CharPointer_UTF8(c.kept)));
}
