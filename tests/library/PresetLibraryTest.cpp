// The preset library in a fresh home: folders, the factory default preset, the index file, the
// generator index and the browser filter.
#include "library/LibraryTestSupport.h"

#include "library/KXLibraryIndexFile.h"
#include "support/AtomicFileWriter.h"
#include "support/documents/Documents.h"

using namespace library_testing;

namespace
{
std::vector<juce::String> keysOf(const KXGenreKeySet& set)
{
    return {set.begin(), set.end()};
}

uint8_t byteAt(const juce::File& f, size_t offset)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return offset < b.getSize() ? static_cast<const uint8_t*>(b.getData())[offset] : uint8_t(0xEE);
}
} // namespace

class PresetLibrary : public LibraryFixture
{
};

TEST_F(PresetLibrary, AFreshHomeGetsItsFoldersAndTheFactoryDefaultPreset)
{
    for (const char* name : {"Factory", "User", "Imported", "ImageCache"})
        EXPECT_TRUE(presetsFolder().getChildFile(name).isDirectory()) << name;
    EXPECT_TRUE(music.getChildFile("Imported Samples").isDirectory());
    EXPECT_TRUE(music.getChildFile("Exported Loops").isDirectory());

    EXPECT_FALSE(presetsFolder().getChildFile("library.kxb").exists()); // written on the first change
    EXPECT_TRUE(presets().shouldDownloadFactory);
    EXPECT_EQ(presets().factoryPresets.count("FEmpty"), 1u);
    EXPECT_EQ(presets().getCurrentPresetKey(), "FEmpty");
    EXPECT_TRUE(popupTypes().empty());

    juce::MemoryBlock bytes;
    ASSERT_TRUE(presetsFolder().getChildFile("Factory/Empty.kxp").loadFileAsData(bytes));
    ASSERT_GT(bytes.getSize(), 39u);
    const auto* b = static_cast<const uint8_t*>(bytes.getData());

    // clang-format off
    const uint8_t head[] = {
        'k', 'x', 's', 't',
        0, 0, 0, 0, 0,                               // root id 0, object
    };
    const uint8_t metadata[] = {
        0xC9, 0xD5, 0x30, 0x06, 17, 3, 0, 0, 0, 19,  // genreTags: raw bytes, 3
        0, 0, 0,                                     // no genres
        0x09, 0xF4, 0xBE, 0xE3, 16, 1, 2,            // complexity: unsigned byte
        0,                                           // empty tracks rate 0
    };
    // clang-format on
    EXPECT_EQ(std::memcmp(b, head, sizeof(head)), 0);
    const auto rootSize = vek::SerializationV2Detail::loadLE(b + 9, 8);
    EXPECT_EQ(rootSize, bytes.getSize() - 18);
    EXPECT_EQ(b[17], vek::SerializationV2Detail::headerChecksum(0, 0, rootSize));
    EXPECT_EQ(std::memcmp(b + 18, metadata, sizeof(metadata)), 0);

    // The instrument state follows, with its eight tracks.
    juce::MemoryInputStream in(bytes, false);
    vek::Reader reader(in);
    for (unsigned t = 0; t < 8; ++t)
        EXPECT_NO_THROW(reader.object(vek::indexedKey("track", t))) << t;

    // Level 0 is never drawn by the generator.
    EXPECT_TRUE(presets().generatorIndex.empty());
}

TEST_F(PresetLibrary, SavingRatesTheTwoBusiestTracksAndFilesThePreset)
{
    makeBusy(track(4));
    ASSERT_TRUE(presets().savePreset("UGroove", {12, 0, 0}, false));

    const auto file = presetsFolder().getChildFile("User/Groove.kxp");
    EXPECT_EQ(byteAt(file, 38), 3); // (5 + 0 + 1) / 2
    EXPECT_EQ(presets().userPresets.count("UGroove"), 1u);
    EXPECT_EQ(keysOf(presets().generatorIndex[3][12]), (std::vector<juce::String>{"UGroove"}));
    EXPECT_EQ(presets().getCurrentPresetKey(), "UGroove");
    EXPECT_EQ(presets().getCurrentGenreTags(), (KXGenreTags{12, 0, 0}));
    EXPECT_EQ(presets().getPreloadedPresetKey(), "UGroove");

    makeBusy(track(6));
    ASSERT_TRUE(presets().savePreset("UGroove", {12, 0, 0}, true));
    EXPECT_EQ(byteAt(file, 38), 5);
    EXPECT_EQ(presets().generatorIndex.count(3), 0u); // moved, not copied
    EXPECT_EQ(keysOf(presets().generatorIndex[5][12]), (std::vector<juce::String>{"UGroove"}));
}

TEST_F(PresetLibrary, OverwritingWithRearrangedTagsLeavesTheIndexAlone)
{
    makeBusy(track(0));
    ASSERT_TRUE(presets().savePreset("UTagged", {5, 9, 0}, false));
    presets().preloadPreset("FEmpty");
    events.take();

    ASSERT_TRUE(presets().savePreset("UTagged", {9, 0, 5}, true));
    // The old file was preloaded first; the index did not move, so nothing more was read.
    EXPECT_EQ(presets().getPreloadedPresetKey(), "UTagged");
    EXPECT_EQ(presets().getPreloadedGenreTags(), (KXGenreTags{5, 9, 0}));
    EXPECT_EQ(keysOf(presets().generatorIndex[3][5]), (std::vector<juce::String>{"UTagged"}));
    EXPECT_EQ(keysOf(presets().generatorIndex[3][9]), (std::vector<juce::String>{"UTagged"}));

    ASSERT_TRUE(presets().savePreset("UTagged", {9, 7, 0}, true));
    EXPECT_EQ(presets().generatorIndex[3].count(5), 0u);
    EXPECT_EQ(presets().generatorIndex[3].count(7), 1u);
    EXPECT_EQ(presets().genreRandomTags.count(5), 0u);
    EXPECT_EQ(presets().getPreloadedGenreTags(), (KXGenreTags{9, 7, 0}));
}

TEST_F(PresetLibrary, RefusedSaves)
{
    const auto user = presetsFolder().getChildFile("User");
    EXPECT_FALSE(presets().savePreset("", {0, 0, 0}, false));
    EXPECT_FALSE(presets().savePreset("Uempty", {0, 0, 0}, false)); // a factory preset's name, in other case

    // Names go into paths: one component only, never a way out of the folder.
    for (const char* key : {"U../Escaped", "Ua/b", "U..", "U.", "U", "Ia/../../Escaped", "INoPack", "U..\\x"})
        EXPECT_FALSE(presets().savePreset(key, {0, 0, 0}, false)) << key;

    juce::Array<juce::File> written;
    home.findChildFiles(written, juce::File::findFiles, true, "*.kxp");
    EXPECT_EQ(written.size(), 1); // the factory default preset alone
    EXPECT_EQ(presets().getCurrentPresetKey(), "FEmpty");
    EXPECT_TRUE(user.findChildFiles(juce::File::findFilesAndDirectories, false).isEmpty());
}

TEST_F(PresetLibrary, AFailedSaveKeepsWhatWasThereAndSaysSo)
{
    ASSERT_TRUE(presets().savePreset("UKeep", {4, 0, 0}, false));
    makeBusy(track(1));
    ASSERT_TRUE(presets().savePreset("UKeep", {4, 0, 0}, true));
    events.take();

    // The target is a folder (with something in it): no write can replace it, even as root.
    const auto blocked = presetsFolder().getChildFile("User/Blocked.kxp");
    ASSERT_TRUE(blocked.getChildFile("inside.txt").create());
    EXPECT_FALSE(presets().savePreset("UBlocked", {1, 0, 0}, false));
    EXPECT_TRUE(blocked.getChildFile("inside.txt").existsAsFile());

    // The pack's folder is a plain file: nothing can be made below it.
    const auto packFile = presetsFolder().getChildFile("Imported/Pack");
    ASSERT_TRUE(packFile.replaceWithText("not a folder"));
    EXPECT_FALSE(presets().savePreset("IPack/Groove", {1, 0, 0}, false));
    EXPECT_EQ(packFile.loadFileAsString(), "not a folder");

    // Nothing of the failed saves reached the library; the preset saved before is as it was.
    EXPECT_EQ(presets().getCurrentPresetKey(), "UKeep");
    EXPECT_EQ(presets().userPresets.count("UBlocked"), 0u);
    EXPECT_FALSE(presets().getPresetInfo("UBlocked").has_value());
    EXPECT_TRUE(events.take().empty());
    EXPECT_EQ(byteAt(presetsFolder().getChildFile("User/Keep.kxp"), 38), 3);
    EXPECT_EQ(keysOf(presets().generatorIndex[3][4]), (std::vector<juce::String>{"UKeep"}));
}

TEST_F(PresetLibrary, TheGeneratorIndexGroupsByLevelAndGenreAndFollowsTheFiles)
{
    const auto user = presetsFolder().getChildFile("User");
    writePresetFile(user.getChildFile("A.kxp"), {3, 7, 0}, 2);
    writePresetFile(user.getChildFile("B.kxp"), {3, 0, 0}, 2);
    writePresetFile(user.getChildFile("C.kxp"), {0, 0, 0}, 4);
    writePresetFile(user.getChildFile("D.kxp"), {99, 200, 0}, 4); // unknown genres: no genre
    writePresetFile(user.getChildFile("E.kxp"), {0, 0, 255}, 4);  // never filed
    writePresetFile(user.getChildFile("Zero.kxp"), {3, 0, 0}, 0);
    ASSERT_TRUE(user.getChildFile("Broken.kxp").replaceWithText("not a preset"));
    {
        // Cut short: its header promises more than the file holds.
        juce::MemoryBlock whole;
        writePresetFile(user.getChildFile("Cut.kxp"), {3, 0, 0}, 2).loadFileAsData(whole);
        ASSERT_TRUE(user.getChildFile("Cut.kxp").replaceWithData(whole.getData(), whole.getSize() - 10));
    }
    ASSERT_TRUE(user.getChildFile(".Hidden.kxp").replaceWithText("a save in progress"));
    events.take();

    presets().updateContent();

    const auto& index = presets().generatorIndex;
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(keysOf(index.at(2).at(3)), (std::vector<juce::String>{"UA", "UB"}));
    EXPECT_EQ(keysOf(index.at(2).at(7)), (std::vector<juce::String>{"UA"}));
    EXPECT_EQ(keysOf(index.at(4).at(0)), (std::vector<juce::String>{"UC", "UD"}));
    EXPECT_EQ(index.at(4).size(), 1u);
    EXPECT_EQ(presets().genreRandomTags, (KXGenreRandomTags{{0, false}, {3, false}, {7, false}}));
    EXPECT_EQ(events.take(), (std::vector<std::string>{"contentUpdated"}));

    // A damaged preset is listed but not drawn, and reported; a hidden file is no preset.
    EXPECT_EQ(presets().userPresets.count("UBroken"), 1u);
    EXPECT_EQ(presets().userPresets.count("UCut"), 1u);
    EXPECT_EQ(presets().userPresets.count("U.Hidden"), 0u);
    EXPECT_EQ(popupTypes(),
              (std::vector<KXPopupType>{KXPopupType::presetLoadError, KXPopupType::presetLoadError}));

    // Files deleted behind the library's back leave the index at the next rebuild.
    user.getChildFile("A.kxp").deleteFile();
    user.getChildFile("C.kxp").deleteFile();
    user.getChildFile("D.kxp").deleteFile();
    presets().toggleGenreRandomTag(7, true);
    presets().toggleGenreRandomTag(3, true);
    events.take();
    presets().updateContent();
    EXPECT_EQ(presets().generatorIndex.size(), 1u);
    EXPECT_EQ(keysOf(presets().generatorIndex.at(2).at(3)), (std::vector<juce::String>{"UB"}));
    EXPECT_EQ(presets().genreRandomTags, (KXGenreRandomTags{{3, true}})); // 7 is gone, 3 stays selected
    EXPECT_EQ(events.take(), (std::vector<std::string>{"contentUpdated"}));

    presets().updateContent(); // nothing changed: nothing told
    EXPECT_TRUE(events.take().empty());
}

TEST_F(PresetLibrary, TheIndexFileKeepsMarksAndPacks)
{
    const auto user = presetsFolder().getChildFile("User");
    writePresetFile(user.getChildFile("Drum 10.kxp"), {1, 0, 0}, 1);
    writePresetFile(user.getChildFile("Drum 9.kxp"), {1, 0, 0}, 1);
    writePresetFile(presetsFolder().getChildFile("Imported/Pack/Loop.kxp"), {2, 0, 0}, 2);
    presets().updateContent();
    events.take();
    EXPECT_EQ(std::vector<juce::String>(presets().userPresets.begin(), presets().userPresets.end()),
              (std::vector<juce::String>{"UDrum 9", "UDrum 10"}));

    presets().setFavorite("UDrum 9", true);
    presets().setFavorite("Udrum 9", true); // the same key: nothing to do
    presets().setSmart("UDrum 10", true);
    EXPECT_EQ(events.take(), (std::vector<std::string>{"favorites", "smart"}));
    ASSERT_TRUE(presets().waitForLibrarySaves());

    // Packs are written as the library holds them; one without presets on disk is dropped when read.
    KXLibraryIndexFile::Snapshot snapshot;
    snapshot.shouldDownloadFactory = false;
    snapshot.favorites = {"UDrum 9"};
    snapshot.smart = {"UDrum 10"};
    snapshot.packs = {{"b pack", "", "", "", {"IPack/Loop"}},
                      {"A Pack", "Me", "Text", "", {"UDrum 10"}},
                      {"Gone", "", "", "", {"IGone/x"}},
                      {"", "", "", "", {"UDrum 9"}}};
    ASSERT_TRUE(vek::AtomicFileWriter::write(presetsFolder().getChildFile("library.kxb"),
                                             [&](juce::OutputStream& out)
                                             { return KXLibraryIndexFile::write(out, snapshot); }));

    destroy();
    build();

    auto& p = presets();
    EXPECT_FALSE(p.shouldDownloadFactory);
    EXPECT_EQ(p.favoritePresets.count("UDrum 9"), 1u);
    EXPECT_EQ(p.smartPresets.count("UDrum 10"), 1u);
    ASSERT_EQ(p.packList.size(), 2u);
    EXPECT_EQ(p.packList[0]->name, "A Pack"); // name order ignoring case
    EXPECT_EQ(p.packList[0]->author, "Me");
    EXPECT_EQ(p.packList[0]->folderName, "A Pack");
    EXPECT_EQ(p.packList[1]->name, "b pack");
    EXPECT_EQ(keysOf(p.generatorIndex[2][2]), (std::vector<juce::String>{"IPack/Loop"}));

    // The next save writes what the library holds now.
    p.setFavorite("UDrum 9", false);
    ASSERT_TRUE(p.waitForLibrarySaves());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(presetsFolder().getChildFile("library.kxb").loadFileAsData(bytes));
    const auto stored = KXLibraryIndexFile::read(bytes.getData(), bytes.getSize());
    ASSERT_TRUE(stored.favorites && stored.packs);
    EXPECT_TRUE(stored.favorites->empty());
    EXPECT_EQ(stored.packs->size(), 2u);
}

TEST_F(PresetLibrary, TheBrowserFilter)
{
    const auto user = presetsFolder().getChildFile("User");
    writePresetFile(user.getChildFile("Funk.kxp"), {0, 5, 0}, 2);
    writePresetFile(user.getChildFile("Plain.kxp"), {0, 0, 0}, 2);
    presets().updateContent();
    events.take();

    EXPECT_TRUE(presets().passesFilter("UPlain"));
    presets().setPresetFilterWildcard("f");
    presets().setPresetFilterWildcard("f");
    EXPECT_TRUE(presets().passesFilter("FEmpty")); // the prefix is searched too
    EXPECT_TRUE(presets().passesFilter("UFunk"));
    EXPECT_FALSE(presets().passesFilter("UPlain"));

    presets().setPresetFilterWildcard({});
    presets().setPresetFilterTags({5, 0, 0});
    EXPECT_TRUE(presets().passesFilter("UFunk"));
    EXPECT_FALSE(presets().passesFilter("UPlain"));
    EXPECT_FALSE(presets().passesFilter("UMissing"));
    EXPECT_EQ(events.take(), (std::vector<std::string>{"filter", "filter", "filter"}));

    presets().setBrowserFolder(KXPresetManager::Pack, 3);
    EXPECT_EQ(presets().browserPackIndex, -1);
    EXPECT_EQ(presets().browserFolder, KXPresetManager::Pack);
    EXPECT_EQ(events.take(), (std::vector<std::string>{"browserFolder"}));
}

TEST_F(PresetLibrary, TheGeneratorPicksFromTheLibraryAsItIsNow)
{
    const auto user = presetsFolder().getChildFile("User");
    writePresetFile(user.getChildFile("Fast.kxp"), {3, 0, 0}, 2);
    writePresetFile(user.getChildFile("Slow.kxp"), {7, 0, 0}, 2);
    presets().updateContent();

    auto& picker = manager->getControlsManager().getPatternPicker();
    picker.setComplexity(40); // level 2
    juce::Random random(1);
    picker.prepareRandomPatterns(4, false, false, 2, random);
    for (const auto& key : picker.getQueuedKeys())
        EXPECT_TRUE(key == "UFast" || key == "USlow") << key;
    EXPECT_EQ(picker.getQueuedKeys().size(), 4u);

    // With A.I. on, only the selected genre counts.
    presets().toggleGenreRandomTag(7, true);
    picker.prepareRandomPatterns(2, true, false, 2, random);
    EXPECT_EQ(picker.getQueuedKeys(), (std::vector<juce::String>{"USlow", "USlow"}));

    // A preset deleted behind the library's back is never drawn once the library is read again,
    // however the candidates were cached before.
    user.getChildFile("Slow.kxp").deleteFile();
    presets().updateContent();
    picker.prepareRandomPatterns(3, false, false, 2, random);
    EXPECT_EQ(picker.getQueuedKeys(), (std::vector<juce::String>{"UFast", "UFast", "UFast"}));

    // SMART presets in the library's order. Fast is a copy of the empty default preset: drawn, it
    // would clear the pattern, so it never is.
    presets().setSmart("UFast", true);
    EXPECT_EQ(picker.getRandomSmartPreset(random), "");
    makeBusy(track(0));
    ASSERT_TRUE(presets().savePreset("UBusy", {3, 0, 0}, false));
    presets().setSmart("UBusy", true);
    EXPECT_EQ(picker.getRandomSmartPreset(random), "UBusy");
}
