/*
 * Checks that the preset library's records and the files behind them stay in step through renames,
 * removals, moves between packs and image changes. Most tests begin with makeLibrary(), act
 * through presets(), then call reload(), so the final checks read what reached the disk and not
 * what memory still held. Keys tie the parts together: user presets, pack contents, favourites,
 * smart marks and the current preset all hold the same key strings, so one change has to reach
 * each holder.
 */
#include "PackTestSupport.h"

#include <gtest/gtest.h>

using namespace library_testing;

namespace
{
class PackRecords : public PackFixture
{
protected:
    // User presets A, B and C, an imported pack "Drums" holding X and Y plus the user preset A, and
    // marks on some of them.
    void makeLibrary()
    {
        const auto user = presetsFolder().getChildFile("User");
        for (auto name : {"A", "B", "C"})
            writePresetWithSamples(user.getChildFile(juce::String(name) + ".kxp"), {}, {4, 0, 0}, 1);
        const auto drums = presetsFolder().getChildFile("Imported/Drums");
        for (auto name : {"X", "Y"})
            writePresetWithSamples(drums.getChildFile(juce::String(name) + ".kxp"), {}, {6, 0, 0}, 4);
        // An empty file is enough here, because the tests only ask whether it still exists.
        music.getChildFile("Imported Samples/Drums/kick.wav").create();
        // The presets were written straight to disk, so a scan has to pick them up before a pack
        // and marks refer to them.
        presets().updateContent();

        auto pack = std::make_unique<KXPackRecord>();
        pack->name = "Drums";
        // A pack can list a preset it doesn't hold: UA stays in the User folder and outlives the
        // pack.
        pack->presets = {"IDrums/X", "IDrums/Y", "UA"};
        ASSERT_TRUE(presets().addPack(std::move(pack)));
        presets().setFavorite("UA", true);
        presets().setFavorite("IDrums/X", true);
        presets().setSmart("IDrums/Y", true);
        // Leaves no save pending, so a test starts from a settled library on disk.
        ASSERT_TRUE(presets().waitForLibrarySaves());
    }

    // Reads the library again from disk, as a fresh start would.
    void reload()
    {
        // Pending saves must land before the teardown, or the rebuilt library would read older
        // records. Fetch presets() again after this call, since references taken earlier belong to
        // the old manager.
        ASSERT_TRUE(presets().waitForLibrarySaves());
        destroy();
        build();
    }

    // Index and disk are asked separately, as a key can linger in one after it has left the other.
    bool indexed(const juce::String& key) { return presets().getPresetInfo(key).has_value(); }
    bool onDisk(const juce::String& key) { return presets().getPresetFile(key).existsAsFile(); }
};
} // namespace

TEST_F(PackRecords, RenameAndRemovalStayConsistentAfterReload)
{
    makeLibrary();
    // UA becomes the current preset, so its rename also has to change the current key.
    presets().loadPreset("UA", LoadingMode::Everything);
    events.take();

    EXPECT_TRUE(presets().renamePreset("UA", "UAlpha"));
    EXPECT_EQ(presets().getCurrentPresetKey(), "UAlpha");
    EXPECT_TRUE(presets().renamePreset("IDrums/X", "IDrums/Xylo"));
    presets().removePreset("UB", false, true);
    presets().removePreset("IDrums/Y", false, true);

    reload();
    auto& p = presets();
    EXPECT_EQ(p.userPresets, (KXPresetKeySet{"UAlpha", "UC"}));
    ASSERT_EQ(p.packList.size(), 1u);
    // Started as X, Y and UA: X and UA follow their renames, and Y drops out with its file.
    EXPECT_EQ(p.packList[0]->presets, (KXPresetKeySet{"IDrums/Xylo", "UAlpha"}));
    EXPECT_EQ(p.favoritePresets, (KXPresetKeySet{"IDrums/Xylo", "UAlpha"}));
    // Y was the only smart preset, so removing it has to empty the set.
    EXPECT_TRUE(p.smartPresets.empty());
    for (auto key : {"UAlpha", "UC", "IDrums/Xylo"})
    {
        EXPECT_TRUE(onDisk(key)) << key;
        EXPECT_TRUE(indexed(key)) << key;
    }
    for (auto key : {"UA", "UB", "IDrums/X", "IDrums/Y"})
    {
        EXPECT_FALSE(onDisk(key)) << key;
        EXPECT_FALSE(indexed(key)) << key;
    }
}

TEST_F(PackRecords, RenameRefusesTakenHiddenAndCaseOnlyNames)
{
    makeLibrary();
    struct Case
    {
        const char* from;
        const char* to;
        KXPopupType popup;
    };
    // A name that is already taken gives presetNameExists, whatever its letter case and even if a
    // factory preset holds it; a name that can't be stored, or that leads to another folder, gives
    // presetSaveError.
    const Case cases[] = {
        {"UA", "UB", KXPopupType::presetNameExists},
        {"UA", "Ub", KXPopupType::presetNameExists},     // differs only in letter case
        {"UA", "Ua", KXPopupType::presetNameExists},     // its own name in other letters
        {"UA", "UEMPTY", KXPopupType::presetNameExists}, // a factory name
        {"IDrums/X", "IDrums/y", KXPopupType::presetNameExists},
        {"UA", "U.hidden", KXPopupType::presetSaveError},
        {"UA", "U../A", KXPopupType::presetSaveError},
        {"IDrums/X", "IOther/X", KXPopupType::presetSaveError}, // leaving the pack is not a rename
    };
    // Sizes and content hashes are compared at the end, so a half-done rename or a rewritten file
    // would show as well as a missing one.
    const auto before = snapshot(presetsFolder());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + " -> " + c.to);
        EXPECT_FALSE(presets().renamePreset(c.from, c.to));
        // The popup arrives through the message queue, so it has to be delivered before it can be
        // read.
        deliverQueued();
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{c.popup});
        // Clears the list, so that the next row sees its own popup alone.
        dismissPopups();
    }
    EXPECT_EQ(snapshot(presetsFolder()), before);
}

TEST_F(PackRecords, PackRenameMovesFolderAndKeys)
{
    makeLibrary();
    presets().loadPreset("IDrums/X", LoadingMode::Everything);
    // setCurrentPackName() takes no index: it acts on the pack opened here. X was loaded first so
    // that the current key has to follow the folder.
    presets().setBrowserFolder(KXPresetManager::Pack, 0);

    EXPECT_FALSE(presets().setCurrentPackName("drums")); // only the letter case differs
    EXPECT_FALSE(presets().setCurrentPackName("../Up"));
    ASSERT_TRUE(presets().setCurrentPackName("Beats"));
    EXPECT_EQ(presets().getCurrentPresetKey(), "IBeats/X");
    EXPECT_TRUE(presetsFolder().getChildFile("Imported/Beats/X.kxp").existsAsFile());
    EXPECT_FALSE(presetsFolder().getChildFile("Imported/Drums").exists());
    // No save is requested after these two edits; the wait inside reload() has to be enough for
    // them to reach the disk.
    presets().setCurrentPackAuthor("Me");
    presets().setCurrentPackDescription("Loud");

    reload();
    auto& p = presets();
    ASSERT_EQ(p.packList.size(), 1u);
    EXPECT_EQ(p.packList[0]->name, "Beats");
    EXPECT_EQ(p.packList[0]->author, "Me");
    EXPECT_EQ(p.packList[0]->description, "Loud");
    // Only keys below the pack's folder change. UA lives in User and keeps its key.
    EXPECT_EQ(p.packList[0]->presets, (KXPresetKeySet{"IBeats/X", "IBeats/Y", "UA"}));
    EXPECT_EQ(p.favoritePresets, (KXPresetKeySet{"IBeats/X", "UA"}));
    EXPECT_EQ(p.smartPresets, (KXPresetKeySet{"IBeats/Y"}));
    EXPECT_TRUE(indexed("IBeats/X"));
    EXPECT_FALSE(indexed("IDrums/X"));
}

TEST_F(PackRecords, AddPresetToPackMovesImportedFilesAndEveryKeyHolder)
{
    makeLibrary();
    auto other = std::make_unique<KXPackRecord>();
    other->name = "Alpha";
    ASSERT_TRUE(presets().addPack(std::move(other))); // goes before Drums
    ASSERT_EQ(presets().packList[1]->name, "Drums");

    // The key is passed as a variable because the call writes the new one back: "IDrums/X" becomes
    // "IAlpha/X" when the file moves, while "UA" stays, as a user preset is listed without being
    // moved.
    juce::String key = "IDrums/X";
    ASSERT_TRUE(presets().addPresetToPack(key, 0));
    EXPECT_EQ(key, "IAlpha/X");
    juce::String user = "UA";
    ASSERT_TRUE(presets().addPresetToPack(user, 0));
    EXPECT_EQ(user, "UA");

    // A second X may not replace the first.
    writePresetWithSamples(presetsFolder().getChildFile("Imported/Drums/X.kxp"), {});
    // Puts the key into the record by hand to stage the clash; it is erased again below so that
    // the final lists show only the real moves.
    presets().packList[1]->presets.insert("IDrums/X");
    juce::String clash = "IDrums/X";
    EXPECT_FALSE(presets().addPresetToPack(clash, 0));
    EXPECT_EQ(clash, "IDrums/X");
    presets().packList[1]->presets.erase("IDrums/X");
    presetsFolder().getChildFile("Imported/Drums/X.kxp").deleteFile();

    // The record was edited directly above, so the save is requested explicitly.
    presets().saveLibrary();
    reload();
    auto& p = presets();
    ASSERT_EQ(p.packList.size(), 2u);
    EXPECT_EQ(p.packList[0]->presets, (KXPresetKeySet{"IAlpha/X", "UA"}));
    // Drums loses UA as well as X: adding a user preset to one pack takes it out of the other.
    EXPECT_EQ(p.packList[1]->presets, (KXPresetKeySet{"IDrums/Y"}));
    EXPECT_EQ(p.favoritePresets, (KXPresetKeySet{"IAlpha/X", "UA"}));
    EXPECT_TRUE(indexed("IAlpha/X"));
}

TEST_F(PackRecords, RemovePackDeletesOnlyInsideItsFolders)
{
    makeLibrary();
    const auto image = presets().getImageCacheFolder().getChildFile("drums.png");
    image.create();
    // The image is stored as a name without its extension, so "drums" stands for drums.png in the
    // cache.
    presets().packList[0]->image.first = "drums";
    presets().packList[0]->folderName = "Drums";

    // A damaged index naming other folders deletes nothing outside the pack's own.
    auto evil = std::make_unique<KXPackRecord>();
    evil->name = "Evil";
    evil->folderName = "..";
    evil->image.first = "../../../important";
    ASSERT_TRUE(presets().addPack(std::move(evil)));
    const auto important = presetsFolder().getParentDirectory().getParentDirectory().getChildFile("important.png");
    important.create();
    // Evil sorts after Drums and so has index 1; Drums stays at 0 for the second half of the test.
    presets().removePack(1, true, true);
    EXPECT_TRUE(important.existsAsFile());
    EXPECT_TRUE(music.getChildFile("Imported Samples/Drums/kick.wav").existsAsFile());
    important.deleteFile();

    presets().setBrowserFolder(KXPresetManager::Pack, 0);
    // Even this mild form deletes the imported presets and the cached image. The user preset and
    // the imported samples stay.
    presets().removePack(0, false, false); // "REMOVE ONLY PACK"
    // The removed pack was open in the browser, so its index must not go on pointing into the
    // list.
    EXPECT_EQ(presets().browserPackIndex, -1);
    EXPECT_FALSE(presetsFolder().getChildFile("Imported/Drums").exists());
    EXPECT_FALSE(image.exists());
    EXPECT_TRUE(onDisk("UA"));
    EXPECT_TRUE(music.getChildFile("Imported Samples/Drums/kick.wav").existsAsFile());

    reload();
    EXPECT_TRUE(presets().packList.empty());
    EXPECT_EQ(presets().userPresets, (KXPresetKeySet{"UA", "UB", "UC"}));
    // The mark on IDrums/X goes with its file, while the one on UA stays.
    EXPECT_EQ(presets().favoritePresets, (KXPresetKeySet{"UA"}));
    EXPECT_FALSE(indexed("IDrums/X"));
}

TEST_F(PackRecords, PresetNamesThatWouldVanishOrDoubleAreHandled)
{
    const auto user = presetsFolder().getChildFile("User");
    ASSERT_TRUE(presets().savePreset("UGroove", {1, 0, 0}, false));
    // The same name in other letters overwrites the one preset instead of adding a second file.
    ASSERT_TRUE(presets().savePreset("UGROOVE", {2, 0, 0}, true));
    // Counting the files catches a second one on file systems that tell letter cases apart; the
    // next two checks show that the first spelling is kept.
    EXPECT_EQ(user.getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_TRUE(user.getChildFile("Groove.kxp").existsAsFile());
    EXPECT_EQ(presets().getCurrentPresetKey(), "UGroove");

    // A hidden name would be saved and then never listed.
    EXPECT_FALSE(presets().savePreset("U.Secret", {}, false));
    EXPECT_FALSE(user.getChildFile(".Secret.kxp").exists());

    // A name near the file system's limit still saves: the temporary file's name stays short.
    const auto longName = juce::String::repeatedString("n", 245);
    // 245 letters plus ".kxp" make 249, close to the usual limit of 255 for one name, so a
    // temporary name that added more than six characters to it would fail.
    ASSERT_TRUE(presets().savePreset("U" + longName, {}, false));
    EXPECT_TRUE(user.getChildFile(longName + ".kxp").existsAsFile());
    // Groove and the long name: no temporary file is left behind.
    EXPECT_EQ(user.getNumberOfChildFiles(juce::File::findFiles), 2);

    reload();
    EXPECT_EQ(presets().userPresets, (KXPresetKeySet{"UGroove", "U" + longName}));
}

namespace
{
// Keeps the index of each image change in order of arrival, so a test can check both how many came
// and for which pack.
struct ImageEvents : KXPresetManager::Listener
{
    void packImageChanged(int16_t index) override { indexes.push_back(index); }
    std::vector<int> indexes;
};

juce::File writePicture(const juce::File& file, int w, int h)
{
    juce::Image image(juce::Image::RGB, w, h, true);
    file.getParentDirectory().createDirectory();
    // A FileOutputStream starts at the end of an existing file, so without this a second picture
    // would be appended to the first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (file.hasFileExtension("jpg"))
        juce::JPEGImageFormat().writeImageToStream(image, out);
    else
        juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}
} // namespace

TEST_F(PackRecords, PackImagesAreScaledIntoTheCacheAndLandSafely)
{
    makeLibrary();
    ImageEvents imageEvents;
    presets().addListener(&imageEvents);
    const auto cache = presets().getImageCacheFolder();

    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    // The longer side becomes 200 and the other follows, in both directions: 50x100 is doubled to
    // 100x200. 4000x2 would give a height of 0.1, which is held at 1 so that the image never has
    // an empty side.
    const Case cases[] = {{1000, 500, 200, 100}, {50, 100, 100, 200}, {4000, 2, 200, 1}, {1, 3000, 1, 200}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        presets().setPackImage(0, writePicture(home.getChildFile("pictures/cover.jpg"), c.w, c.h), {});
        // The scaling runs as a job, and the record changes only once its result is delivered.
        waitForJobs();
        const auto& image = presets().packList[0]->image;
        EXPECT_EQ(image.second.getWidth(), c.expectedW);
        EXPECT_EQ(image.second.getHeight(), c.expectedH);
        EXPECT_TRUE(cache.getChildFile(image.first + ".png").existsAsFile());
    }
    // Each round imports a cover.jpg, and a name already taken gets a number, so the fourth ends
    // as "cover (4)".
    EXPECT_EQ(presets().packList[0]->image.first, "cover (4)");
    EXPECT_EQ(imageEvents.indexes, (std::vector<int>{0, 0, 0, 0}));

    // The pack being created keeps its image in the manager; clearing it saves nothing.
    presets().setPackImage(-1, writePicture(home.getChildFile("pictures/new.png"), 20, 10), {});
    waitForJobs();
    EXPECT_EQ(presets().getNewPackImage().first, "new");
    EXPECT_EQ(presets().getNewPackImage().second.getWidth(), 200);
    // Clearing takes effect at once, so the check needs no wait.
    presets().setPackImage(-1, {}, {});
    EXPECT_TRUE(presets().getNewPackImage().first.isEmpty());

    // A result that arrives after its pack has gone changes nothing.
    presets().setPackImage(0, writePicture(home.getChildFile("pictures/late.png"), 30, 30), {});
    // Removed before the wait, so the result is delivered when index 0 no longer names a pack.
    presets().removePack(0, false, false);
    waitForJobs();
    EXPECT_TRUE(presets().packList.empty());

    // A file that is no picture is reported.
    home.getChildFile("pictures/broken.png").replaceWithText("not a picture");
    presets().setPackImage(-1, home.getChildFile("pictures/broken.png"), {});
    waitForJobs();
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::imageLoadError});
    // The listener is a local that the fixture's manager outlives, so it has to be taken off
    // before the test returns.
    presets().removeListener(&imageEvents);
}
