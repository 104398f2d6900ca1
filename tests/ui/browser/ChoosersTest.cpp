// The library page's file choosers as JUCE's own dialog shows them (no system dialog installed): the
// folder each starts in on a fresh home, a typed name or path taken by the import, the pack extension
// on every exported pack, an empty pack refused before a file is asked for, the picture chooser's title.
#include "BrowserTestSupport.h"

#include "testing/ChooserDialog.h"
#include "ui/browser/KXLibraryBrowserRows.h"
#include "ui/browser/KXLibrarySampleLane.h"
#include "ui/browser/KXPackHeader.h"

using namespace browser_testing;
using testing_support::ChooserDialog;
using testing_support::runMessagesUntil;

namespace
{
class ChoosersTest : public LibraryPanelFixture
{
protected:
    using PresetRow = KXLibraryPanel::BrowserPresetItem;

    void SetUp() override
    {
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a system file dialog is installed; these cases are about JUCE's own";
        LibraryPanelFixture::SetUp();
    }

    // The page again, as a new editor builds it (its remembered folders start afresh).
    void rebuildPanel()
    {
        panel = std::make_unique<KXLibraryPanel>(*manager, gradient, &tagSelector);
        panel->setSize(1000, 700);
        panel->setVisible(true);
        pump();
    }

    PresetRow& packRow(int i) { return *dynamic_cast<PresetRow*>(panel->packsItem->getSubItem(i)); }

    // A pack of the library named name holding one preset.
    void addGroovePack(const juce::String& name)
    {
        if (!presets().getPresetFile("UGroove").existsAsFile())
            savePresets({"UGroove"});
        addPack(name, {"UGroove"});
        panel->packsChanged();
    }

    // A pack archive of one preset written straight by the library.
    void writePackFile(const juce::String& name, const juce::File& file)
    {
        if (!presets().getPresetFile("UGroove").existsAsFile())
            savePresets({"UGroove"});
        KXPackRecord pack;
        pack.name = name;
        pack.presets.insert("UGroove");
        std::atomic<int> result{-1};
        presets().exportPackRecord(
            pack, file, [&](bool ok) { result = ok ? 1 : 0; }, false);
        ASSERT_TRUE(
            runMessagesUntil([&] { return result >= 0 && manager->getPool().getNumJobs() == 0; }, 20000));
        ASSERT_EQ(result, 1);
        pump();
    }

    int16_t packIndexOf(const juce::String& name)
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presets().getContentLock());
        for (size_t i = 0; i < presets().packList.size(); ++i)
            if (presets().packList[i]->name == name)
                return (int16_t)i;
        return -1;
    }

    bool packListed(const juce::String& name) { return packIndexOf(name) >= 0; }

    juce::String newestPopupText()
    {
        auto* p = manager->getPopupController().getNewestPopup();
        return p != nullptr ? p->message : juce::String();
    }
};
} // namespace

// A fresh Linux home has no Documents, Music or Pictures folder: every chooser opens in the home
// folder then, and its file field names no missing folder; a remembered folder that exists wins.
TEST_F(ChoosersTest, OnAFreshHomeEveryChooserStartsInAFolderThatExists)
{
    const auto freshHome = home.getChildFile("fresh");
    testing_support::ScopedHome scopedHome(freshHome);
    rebuildPanel();
    addGroovePack("Walk");
    PresetRow::PackComponent row(packRow(0));

    struct Case
    {
        const char* what;
        std::function<void()> open;
        juce::String fileField;
    };
    const Case cases[] = {
        {"pack import", [&] { panel->importPack(); }, ""},
        {"pack export", [&] { row.exportButton.onClick(); }, "Walk.qzpack"},
        {"pack picture", [&] { panel->packHeader->addPictureButton.onClick(); }, ""},
        {"user folder", [&] { panel->addDirectory(); }, ""},
        {"lane sample", [&] { panel->lanes[0]->chooseSample(); }, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.open();
        auto dialog = ChooserDialog::find();
        ASSERT_TRUE(dialog) << "no chooser on screen";
        EXPECT_EQ(dialog.browser->getRoot(), freshHome);
        EXPECT_EQ(dialog.fileField->getText(), c.fileField);
        dialog.cancel();
        EXPECT_FALSE(ChooserDialog::find());
    }

    const auto packs = freshHome.getChildFile("Packs");
    ASSERT_TRUE(packs.createDirectory());
    panel->packFolder = packs;
    panel->importPack();
    auto dialog = ChooserDialog::find();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog.browser->getRoot(), packs) << "the remembered folder";
    dialog.cancel();
}

// The import chooser's file field takes what is typed: a name in the folder shown, or a whole path.
TEST_F(ChoosersTest, TheImportChooserTakesATypedNameOrPath)
{
    const auto shown = home.getChildFile("Shown"), elsewhere = home.getChildFile("Elsewhere");
    writePackFile("Walk", shown.getChildFile("Walk.qzpack"));
    writePackFile("Run", elsewhere.getChildFile("Run.qzpack"));
    panel->packFolder = shown;

    struct Case
    {
        const char* typed;
        const char* pack;
        juce::File folderAfter;
    };
    // Typed as a name in the folder shown, then as the whole path (nullptr).
    const Case cases[] = {{"Walk.qzpack", "Walk", shown}, {nullptr, "Run", elsewhere}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pack);
        panel->importPack();
        auto dialog = ChooserDialog::find();
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog.fileField->isReadOnly());
        dialog.type(c.typed != nullptr ? juce::String(c.typed)
                                       : elsewhere.getChildFile("Run.qzpack").getFullPathName());
        ASSERT_TRUE(dialog.press("Open")) << "the typed file is not taken: " << dialog.fileField->getText();
        EXPECT_TRUE(runMessagesUntil([&] { return packListed(c.pack); }, 20000)) << "not imported";
        EXPECT_EQ(panel->packFolder, c.folderAfter);
    }
}

// A name typed without the extension gets ".qzpack" (so that the import lists the file); one typed
// with it is not doubled; a pack file of the completed name is not overwritten before the chooser
// has asked about that name.
TEST_F(ChoosersTest, AnExportedPackAlwaysCarriesThePackExtension)
{
    const auto folder = home.getChildFile("Out");
    ASSERT_TRUE(folder.createDirectory());
    panel->packFolder = folder;
    addGroovePack("Walk");
    PresetRow::PackComponent row(packRow(0));
    const auto written = folder.getChildFile("WalkPack.qzpack");

    const auto exportTyping = [&](const juce::String& typed)
    {
        row.exportButton.onClick();
        auto dialog = ChooserDialog::find();
        ASSERT_TRUE(dialog);
        dialog.type(typed);
        ASSERT_TRUE(dialog.press("Save"));
    };
    const auto answerFlacAndWait = [&]
    {
        ASSERT_TRUE(answerPopup(KXPopupType::confirmConvertToFlac, 0));
        ASSERT_TRUE(runMessagesUntil([&] { return manager->getPool().getNumJobs() == 0; }, 20000));
        pump();
    };

    exportTyping("WalkPack");
    answerFlacAndWait();
    EXPECT_TRUE(written.existsAsFile());
    EXPECT_FALSE(folder.getChildFile("WalkPack").exists());
    EXPECT_EQ(
        KXLibraryPanel::BrowserPresetItem::PackComponent::withPackExtension(folder.getChildFile("a.QZPACK")),
        folder.getChildFile("a.QZPACK"));
    EXPECT_EQ(
        KXLibraryPanel::BrowserPresetItem::PackComponent::withPackExtension(folder.getChildFile("Walk.v2")),
        folder.getChildFile("Walk.v2.qzpack"));

    // Typed with the extension: not doubled.
    exportTyping("Other.qzpack");
    answerFlacAndWait();
    EXPECT_TRUE(folder.getChildFile("Other.qzpack").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("Other.qzpack.qzpack").exists());

    // Typed without the extension while a pack file of the completed name exists: nothing is written;
    // the chooser comes back with that name, where saving asks before overwriting.
    const auto before = written.getLastModificationTime();
    exportTyping("WalkPack");
    for (auto type : popupTypes())
        EXPECT_NE(type, KXPopupType::confirmConvertToFlac) << "exported without asking";
    auto again = ChooserDialog::find();
    ASSERT_TRUE(again) << "the chooser did not come back";
    EXPECT_EQ(again.fileField->getText(), "WalkPack.qzpack");
    again.cancel();
    EXPECT_EQ(written.getLastModificationTime(), before);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2);
}

// A pack without presets makes an archive no import accepts: its export is refused with that reason
// before a file is asked for, and a pack whose presets are all gone writes no archive.
TEST_F(ChoosersTest, AnEmptyPackIsRefusedAtExportWithTheReason)
{
    addPack("Hollow", {});
    panel->packsChanged();
    {
        PresetRow::PackComponent row(packRow(0));
        row.exportButton.onClick();
        EXPECT_FALSE(ChooserDialog::find()) << "a file was asked for";
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyError});
        EXPECT_TRUE(newestPopupText().contains("\"Hollow\"") &&
                    newestPopupText().contains("It holds no presets."))
            << newestPopupText();
        dismissPopups();
    }

    const auto target = home.getChildFile("Out/Gone.qzpack");
    savePresets({"UGone"});
    addPack("Gone", {"UGone"});
    ASSERT_TRUE(presets().getPresetFile("UGone").deleteFile());
    std::atomic<int> result{-1};
    presets().exportPack(
        packIndexOf("Gone"), target, [&](bool ok) { result = ok ? 1 : 0; }, false);
    ASSERT_TRUE(runMessagesUntil([&] { return result >= 0 && manager->getPool().getNumJobs() == 0; }, 20000));
    pump();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(target.exists());
    EXPECT_TRUE(newestPopupText().contains("None of its 1 presets could be read.")) << newestPopupText();
}

// The picture chooser of a pack that has no name yet speaks of the new pack, not of "pack []".
TEST_F(ChoosersTest, ThePictureChooserTitleReadsWell)
{
    presets().setBrowserFolder(KXPresetManager::Pack, -1);
    pump();
    auto& header = *panel->packHeader;
    header.browserFolderChanged();

    addPack("Dusty", {});
    struct Case
    {
        int pack;
        const char* title;
    };
    for (const auto& c :
         {Case{-1, "Load image for the new pack.."}, Case{0, "Load image for pack [Dusty].."}})
    {
        presets().setBrowserFolder(KXPresetManager::Pack, (int16_t)c.pack);
        pump();
        header.browserFolderChanged();
        header.addPictureButton.onClick();
        auto dialog = ChooserDialog::find();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.box->getName(), c.title);
        dialog.cancel();
    }
}
