// The pack header: a new pack from the form (trimmed name, the author asked for, never taken from
// the computer's account), a clash, renames that change nothing, and Escape in the editors.
#include "BrowserTestSupport.h"

#include "ui/browser/KXLibraryPanel.h"
#include "ui/browser/KXPackHeader.h"

using namespace browser_testing;

namespace
{
// The helpers call the editors' and buttons' callbacks directly, so the tests need neither real
// key presses nor keyboard focus.
class PackHeaderTest : public LibraryPanelFixture
{
protected:
    KXLibraryPanel::PackHeader& header() { return *panel->packHeader; }

    void showNewPackForm()
    {
        // Index -1 selects no pack, which makes the header act as the form for a new one; 0 and up
        // select an existing pack.
        presets().setBrowserFolder(KXPresetManager::Pack, -1);
        pump();
        header().browserFolderChanged();
    }

    // Opens an editor through its edit button, types, and ends with Return or Escape.
    static void edit(KXDrawableButton& button, juce::TextEditor& editor, const juce::String& text,
                     bool commit)
    {
        button.onClick();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(editor.isVisible());
        editor.setText(text, true);
        if (commit)
            editor.onReturnKey();
        else
            editor.onEscapeKey();
        EXPECT_FALSE(editor.isVisible());
    }

    std::vector<juce::String> packNames()
    {
        std::vector<juce::String> names;
        // The names are copied under the content lock, so callers can compare the result without
        // holding it.
        const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
        for (const auto& p : presets().packList)
            names.push_back(p->name);
        return names;
    }
};
} // namespace

TEST_F(PackHeaderTest, ANewPackTakesTheTrimmedNameAndAsksForItsAuthor)
{
    showNewPackForm();
    auto& h = header();
    EXPECT_TRUE(h.nameEditor.isEmpty());
    EXPECT_TRUE(h.authorEditor.isEmpty()) << "the author is asked for, not taken from the login";
    EXPECT_TRUE(h.addPictureButton.isVisible());
    EXPECT_FALSE(h.removePictureButton.isVisible());

    // No pack exists yet, so the description waits in the form. Committing the name creates the
    // pack, which takes the description along, as the last check shows.
    edit(h.editDescriptionButton, h.descriptionEditor, "Dusty kits", true);
    edit(h.editNameButton, h.nameEditor, "  Dusty Drums  ", true);
    ASSERT_EQ(packNames(), (std::vector<juce::String>{"Dusty Drums"}));
    // The new pack is selected at once: the index goes from -1 to 0.
    EXPECT_EQ(presets().browserPackIndex, 0);
    EXPECT_TRUE(h.authorEditor.isVisible()) << "the author editor opens for the new pack";
    // The editor is already open, so the text is typed straight into it rather than through
    // edit(), which would first click the edit button.
    h.authorEditor.setText("Ann", true);
    h.authorEditor.onReturnKey();
    const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
    EXPECT_EQ(presets().packList[0]->author, "Ann");
    EXPECT_EQ(presets().packList[0]->description, "Dusty kits");
}

TEST_F(PackHeaderTest, ANameClashRaisesItsPopupAndCreatesNothing)
{
    addPack("Drums", {});
    showNewPackForm();
    edit(header().editNameButton, header().nameEditor, "Drums", true);
    EXPECT_EQ(packNames(), (std::vector<juce::String>{"Drums"}));
    EXPECT_EQ(popupTypes(), (std::vector<KXPopupType>{KXPopupType::packNameExists}));
    // After the clash the form is empty again instead of keeping the refused name.
    EXPECT_TRUE(header().nameEditor.isEmpty());

    // An empty name with no pack does nothing at all.
    dismissPopups();
    // Blanks trim to an empty name. The earlier popup was dismissed first, so an empty list means
    // that this attempt raised none.
    edit(header().editNameButton, header().nameEditor, "   ", true);
    EXPECT_EQ(packNames().size(), 1u);
    EXPECT_TRUE(popupTypes().empty());
}

TEST_F(PackHeaderTest, RenamesThatChangeNothingShowTheOldNameAgain)
{
    addPack("Drums", {});
    addPack("Keys", {});
    presets().setBrowserFolder(KXPresetManager::Pack, 0);
    pump();
    header().browserFolderChanged();
    auto& h = header();
    ASSERT_EQ(h.nameEditor.getText(), "Drums");
    // Empty, blank and unchanged names all end with the old name shown. None raises a popup
    // either, or the exact one-entry list checked after the loop would fail.
    for (const auto* text : {"", "  ", "Drums"})
    {
        edit(h.editNameButton, h.nameEditor, text, true);
        EXPECT_EQ(h.nameEditor.getText(), "Drums") << text;
    }
    // The clash check ignores case: "keys" collides with "Keys", and the pack keeps its name.
    edit(h.editNameButton, h.nameEditor, "keys", true);
    EXPECT_EQ(popupTypes(), (std::vector<KXPopupType>{KXPopupType::packNameExists}));
    EXPECT_EQ(h.nameEditor.getText(), "Drums");
    // A valid rename is trimmed and changes the pack in place, so it stays first in the list.
    edit(h.editNameButton, h.nameEditor, " Beats ", true);
    EXPECT_EQ(packNames(), (std::vector<juce::String>{"Beats", "Keys"}));
}

TEST_F(PackHeaderTest, EscapePutsTheAuthorBack)
{
    showNewPackForm();
    auto& h = header();
    // With no pack, a committed author lives only in the form. Escape goes back to that last
    // committed text, not to the empty field the form began with.
    edit(h.editAuthorButton, h.authorEditor, "Ann", true);
    edit(h.editAuthorButton, h.authorEditor, "Bob", false);
    EXPECT_EQ(h.authorEditor.getText(), "Ann");

    addPack("Drums", {});
    presets().setBrowserFolder(KXPresetManager::Pack, 0);
    pump();
    // The same with a pack selected: Return writes the author to the pack, and the text dropped
    // with Escape reaches neither the editor nor the pack.
    edit(h.editAuthorButton, h.authorEditor, "Cy", true);
    edit(h.editAuthorButton, h.authorEditor, "Dee", false);
    EXPECT_EQ(h.authorEditor.getText(), "Cy");
    const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
    EXPECT_EQ(presets().packList[0]->author, "Cy");
}

TEST_F(PackHeaderTest, LeavingAnOpenEditorCommitsIt)
{
    addPack("Drums", {});
    presets().setBrowserFolder(KXPresetManager::Pack, 0);
    pump();
    auto& h = header();
    // The steps are written out because edit() can end only with Return or Escape, while this test
    // ends the edit by losing focus.
    h.editDescriptionButton.onClick();
    h.descriptionEditor.setText("Kept", true);
    h.descriptionEditor.onFocusLost();
    EXPECT_FALSE(h.descriptionEditor.isVisible());
    const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
    EXPECT_EQ(presets().packList[0]->description, "Kept");
}
