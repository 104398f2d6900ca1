// The save-preset panel: names it refuses, asks about or saves, with the popups answered from the
// queue, and its prefill from the current preset.
#include "BrowserTestSupport.h"

#include "ui/browser/KXSavePresetPanel.h"

using namespace browser_testing;

namespace
{
// Each test gets a fresh panel wired to the fixture's manager, list and tag selector, with "UKeep"
// already saved as the one user preset to collide with. A close shows up as a count in closes, so
// a test can tell no close from one close or a double one.
class SavePresetPanelTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        savePresets({"UKeep"});
        panel = std::make_unique<KXSavePresetPanel>(*manager, list.get(), &tagSelector);
        panel->setSize(400, 200);
        panel->closeButton.onClick = [this] { ++closes; };
    }

    void TearDown() override
    {
        // The panel was built on the base fixture's manager, list and tag selector, so it has to
        // go before the base class tears those down.
        panel.reset();
        BrowserFixture::TearDown();
    }

    // Reads the preset's file from disk as raw bytes, so that two states can be compared exactly.
    // A file that can't be read leaves the block empty.
    juce::MemoryBlock fileBytes(const juce::String& key)
    {
        juce::MemoryBlock bytes;
        presets().getPresetFile(key).loadFileAsData(bytes);
        return bytes;
    }

    std::unique_ptr<KXSavePresetPanel> panel;
    int closes = 0;
};
} // namespace

TEST_F(SavePresetPanelTest, NamesAreRefusedAskedAboutOrSaved)
{
    // Has to differ from the real answers in the table, 0 and 1.
    constexpr int noAnswer = -2;
    struct Case
    {
        const char* typed;
        std::vector<KXPopupType> raised; // in order
        int answer;                      // to the last popup raised
        const char* savedKey;            // nullptr: nothing new saved
        int closes;
    };
    const Case cases[] = {
        {"   ", {}, noAnswer, nullptr, 0},
        {"  Spaced Out  ", {}, noAnswer, "USpaced Out", 1},
        {"Empty", {KXPopupType::factoryPresetNameExists}, 1, nullptr, 0},
        {"empty", {KXPopupType::factoryPresetNameExists}, 1, nullptr, 0},
        {"Keep", {KXPopupType::confirmOverwritePreset}, 0, nullptr, 0},
        {"KEEP", {KXPopupType::confirmOverwritePreset}, 1, "UKeep", 1},
        {"Empty (edit)", {}, noAnswer, "UEmpty (edit)", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        closes = 0;
        // Starting from the factory preset makes the current key a witness: it still reads
        // "FEmpty" if nothing was saved, and the new key if something was. "KEEP" must end on
        // "UKeep", the key of the preset it overwrites, not on "UKEEP".
        presets().loadPreset("FEmpty", LoadingMode::Everything);
        panel->nameField.setText(c.typed, false);
        panel->save();
        EXPECT_EQ(popupTypes(), c.raised);
        if (c.answer != noAnswer)
            EXPECT_TRUE(answerPopup(c.raised.back(), c.answer));
        pump();
        EXPECT_EQ(presets().getCurrentPresetKey(), c.savedKey != nullptr ? c.savedKey : "FEmpty");
        EXPECT_EQ(closes, c.closes);
        // A popup left over from this case would otherwise turn up in the next case's
        // popupTypes().
        dismissPopups();
    }
    reload();
    EXPECT_EQ(presets().userPresets.count("USpaced Out"), 1u);
    EXPECT_EQ(presets().userPresets.count("UEmpty (edit)"), 1u);
}

TEST_F(SavePresetPanelTest, AFailedSaveIsReportedOnBothPathsAndKeepsTheOldPreset)
{
    const auto before = fileBytes("UKeep");
    // Guards the comparison at the end: two empty blocks would be equal and prove nothing.
    ASSERT_GT(before.getSize(), 0u);
    for (const bool overwrite : {false, true})
    {
        SCOPED_TRACE(overwrite ? "overwrite" : "new name");
        closes = 0;
        panel->nameField.setText(overwrite ? "Keep" : "Brand New", false);
        {
            // An overwrite is written only once the question is answered, so the answer has to
            // come while writes still fail. The scope ends before the checks, which then run with
            // writing restored.
            ScopedWriteFailure failure;
            panel->save();
            if (overwrite)
                ASSERT_TRUE(answerPopup(KXPopupType::confirmOverwritePreset, 1));
        }
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::presetSaveError});
        pump();
        // The panel closes once even though the save failed; the error popup carries the bad news.
        EXPECT_EQ(closes, 1);
        dismissPopups();
    }
    EXPECT_EQ(fileBytes("UKeep"), before);
    EXPECT_FALSE(presets().getPresetFile("UBrand New").exists());
    EXPECT_EQ(presets().userPresets.count("UBrand New"), 0u);
}

TEST_F(SavePresetPanelTest, PrefillOffersOnlyAFilteredPresetName)
{
    // The second name holds a dot, which the prefill must drop: "Hot.Stuff" is offered as
    // "HotStuff".
    for (const auto* key : {"IPack/Groove", "IPack/Hot.Stuff"})
        writePresetFile(presets().getPresetFile(key), {0, 0, 0}, 1);
    struct Case
    {
        const char* current;
        const char* offered;
    };
    // Only the preset's own name, and only what could be typed into the field.
    const Case cases[] = {
        {"FEmpty", "Empty (edit)"},
        {"UKeep", "Keep"},
        {"IPack/Groove", "Groove"},
        {"IPack/Hot.Stuff", "HotStuff"},
    };
    for (const auto& c : cases)
    {
        presets().restoreLoadedPreset(c.current);
        ASSERT_EQ(presets().getCurrentPresetKey(), c.current);
        panel->updateFromCurrentPreset();
        EXPECT_EQ(panel->nameField.getText(), c.offered) << c.current;
    }

    // The library's name check holds for whatever the field ends up with.
    panel->nameField.setText("../Escape", false);
    panel->save();
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::presetSaveError});
    // The ".." would lead one folder up, so the check looks for the file directly in the presets
    // folder.
    EXPECT_FALSE(presetsFolder().getChildFile("Escape.kxp").exists());
}

TEST_F(SavePresetPanelTest, TagsAreChosenPerSlotAndSavedWithThePreset)
{
    panel->nameField.setText("Tagged", false);
    panel->editTag(1);
    EXPECT_TRUE(tagSelector.singleSelect);
    EXPECT_EQ(tagSelector.slotIndex, 1);
    // A click on a genre's button, as the selector offers it.
    const auto choose = [this](uint8_t genre)
    {
        if (tagSelector.isVisible() && tagSelector.getTagButton(genre).isEnabled())
        {
            tagSelector.genrePressed(genre);
            tagSelector.genreReleased(genre);
        }
    };
    choose(5);
    panel->editTag(2);
    choose(5); // taken by slot 1: can't be chosen again
    choose(7);
    // Slot 0 was never edited and stays 0; slots 1 and 2 hold 5 and 7.
    EXPECT_EQ(panel->getGenreTags(), (KXGenreTags{0, 5, 7}));
    EXPECT_EQ(panel->tagButtons[1].getButtonText(), kx::GenreNames[5]);

    panel->save();
    reload();
    const auto info = presets().getPresetInfo("UTagged");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->genreTags, (KXGenreTags{0, 5, 7}));
}
