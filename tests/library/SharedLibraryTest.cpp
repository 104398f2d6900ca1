// Two instances of the program on one library (the plug-ins of a project, or a plug-in and the
// standalone program): whatever each of them writes into the shared files, the next start finds
// all of it.

#include "PackTestSupport.h"

#include "midi/KXMidiLearnManager.h"
#include "state/KXAppSettings.h"

#include <gtest/gtest.h>

using namespace library_testing;

namespace
{
class SharedLibrary : public PackFixture
{
protected:
    // Two exported packs, each of one user preset playing one sample; made in the fixture's own home.
    void makeArchives()
    {
        for (const auto* name : {"P", "Q"})
        {
            const juce::String sample = juce::String("Factory Samples/") + name + ".wav";
            writeSample(music.getChildFile(sample), (int)name[0]);
            writePresetWithSamples(presetsFolder().getChildFile(juce::String("User/Groove ") + name + ".kxp"),
                                   {sample});
        }
        presets().updateContent();
        for (const auto* name : {"P", "Q"})
        {
            auto pack = std::make_unique<KXPackRecord>();
            pack->name = juce::String("Pack ") + name;
            pack->presets = {juce::String("UGroove ") + name};
            ASSERT_TRUE(presets().addPack(std::move(pack)));
        }
        ASSERT_TRUE(exportPackNow(0, archiveP, false));
        ASSERT_TRUE(exportPackNow(1, archiveQ, false));
        destroy();
    }

    // Runs an instance's pool dry and writes what it queued.
    static void settle(KXManager& instance)
    {
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (instance.getPool().getNumJobs() > 0 && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        deliverQueued();
        EXPECT_TRUE(instance.getPresetManager().waitForLibrarySaves());
        EXPECT_TRUE(instance.getSampleManager().waitForSaves());
    }

    static std::vector<juce::String> packNames(const KXPresetManager& library)
    {
        std::vector<juce::String> names;
        for (const auto& pack : library.packList)
            names.push_back(pack->name);
        std::sort(names.begin(), names.end());
        return names;
    }

    static void map(KXManager& instance, int target, uint16_t controller)
    {
        KXMidiLearnManager::MidiMapping mapping;
        mapping.ccNumber = controller;
        instance.getMidiLearnManager().setMapping(target, mapping);
        instance.getMidiLearnManager().writeStateToFile();
    }

    juce::File archiveP = home.getChildFile("out/P.qzpack");
    juce::File archiveQ = home.getChildFile("out/Q.qzpack");
};
} // namespace

// Instance one is open; instance two imports a pack and quits; instance one, which never read the
// index again, imports another. Removals, renames, marks, tags, sample lists, MIDI mappings and
// settings are interleaved the same way: the next start lists all of both instances' work.
TEST_F(SharedLibrary, TheNextStartFindsTheWorkOfBothInstances)
{
    makeArchives();

    const auto shared = home.getChildFile("Shared");
    const vek::ScopedApplicationDataFolderOverride sharedAppData{shared.getChildFile("AppData")};
    const auto sharedMusic = shared.getChildFile("Music/Brevonix 4");
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride sharedLibrary{sharedMusic};
    const auto user = shared.getChildFile("AppData/Presets/User");
    const auto loose = shared.getChildFile("Loose");
    const auto mySample = writeSample(loose.getChildFile("mine.wav"), 11);
    const auto yourSample = writeSample(loose.getChildFile("yours.wav"), 12);
    const auto myFolder = loose.getChildFile("Kits");
    ASSERT_TRUE(myFolder.createDirectory());

    // The library both instances find at their start: three user presets and one pack.
    build();
    for (const auto* name : {"Mine", "Yours", "Old"})
        writePresetFile(user.getChildFile(juce::String(name) + ".kxp"), {3, 0, 0}, 2);
    presets().updateContent();
    {
        auto pack = std::make_unique<KXPackRecord>();
        pack->name = "Old Pack";
        pack->presets = {"UOld"};
        ASSERT_TRUE(presets().addPack(std::move(pack)));
    }
    settle(*manager);
    destroy();

    build(); // instance one
    KXPlayhead otherTransport;
    auto other = std::make_unique<KXManager>(otherTransport); // instance two
    auto& mine = presets();
    auto& yours = other->getPresetManager();
    ASSERT_EQ(packNames(yours), std::vector<juce::String>{"Old Pack"});
    KXAppSettings mySettings(KXAppSettings::defaultSettingsFile());
    KXAppSettings yourSettings(KXAppSettings::defaultSettingsFile());

    yours.importPack(juce::URL(archiveP), "", "");
    settle(*other);
    ASSERT_EQ(packNames(yours), (std::vector<juce::String>{"Old Pack", "Pack P"}));
    yours.setFavorite("UYours", true);
    yours.setSmart("IPack P/Groove P", true);
    other->getSampleManager().addToUserSamples(vek::File(yourSample));
    map(*other, 1, 21);
    yourSettings.autosaveRemix = true;
    ASSERT_TRUE(yourSettings.save());
    settle(*other);

    importArchive(archiveQ); // instance one, which has not read the index since its start
    ASSERT_EQ(mine.packList.size(), 2u);
    ASSERT_EQ(mine.packList[0]->name, "Old Pack");
    mine.removePack(0, false, false);
    mine.setFavorite("UMine", true);
    ASSERT_TRUE(mine.setPresetGenreTags("UMine", {7, 0, 0}));
    samples().setFavorite(vek::File(mySample), true);
    samples().addDirectory(vek::File(myFolder));
    map(*manager, 0, 20);
    mySettings.extraFontHeight = 10;
    ASSERT_TRUE(mySettings.save());
    settle(*manager);

    // Instance two still lists the removed pack and knows nothing of the other's marks.
    ASSERT_EQ(packNames(yours), (std::vector<juce::String>{"Old Pack", "Pack P"}));
    ASSERT_TRUE(yours.renamePreset("UYours", "UYours Renamed"));
    yours.setSmart("UMine", true);
    map(*other, 2, 22);
    yourSettings.packStoreAddress = "https://packs.example.com";
    ASSERT_TRUE(yourSettings.save());
    settle(*other);

    // An instance takes over what the other wrote: at its next read of the library, and at its next
    // save of the settings.
    mine.updateContent();
    EXPECT_EQ(packNames(mine), (std::vector<juce::String>{"Pack P", "Pack Q"}));
    EXPECT_TRUE(yourSettings.autosaveRemix && yourSettings.extraFontHeight == 10);

    other.reset();
    destroy();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    build(); // the next start
    auto& next = presets();
    EXPECT_EQ(packNames(next), (std::vector<juce::String>{"Pack P", "Pack Q"}));
    EXPECT_EQ(next.getPackIndexOfKey("IPack P/Groove P"), 0);
    EXPECT_TRUE(next.getPresetFile("IPack P/Groove P").existsAsFile());
    EXPECT_TRUE(sharedMusic.getChildFile("Imported Samples/Pack P/P.wav").existsAsFile());
    EXPECT_EQ(next.favoritePresets, (KXPresetKeySet{"UMine", "UYours Renamed"}));
    EXPECT_EQ(next.smartPresets, (KXPresetKeySet{"IPack P/Groove P", "UMine"}));
    ASSERT_TRUE(next.getPresetInfo("UMine").has_value());
    EXPECT_EQ(next.getPresetInfo("UMine")->genreTags, (KXGenreTags{7, 0, 0}));

    EXPECT_EQ(samples().favorites, KXSampleManager::FileSet{vek::File(mySample)});
    EXPECT_EQ(samples().userSamples, KXSampleManager::FileSet{vek::File(yourSample)});
    EXPECT_EQ(samples().directories, std::vector<vek::File>{vek::File(myFolder)});

    auto& learn = manager->getMidiLearnManager();
    EXPECT_EQ(learn.getMapping(0).ccNumber, 20);
    EXPECT_EQ(learn.getMapping(1).ccNumber, 21);
    EXPECT_EQ(learn.getMapping(2).ccNumber, 22);

    const KXAppSettings nextSettings(KXAppSettings::defaultSettingsFile());
    EXPECT_EQ(nextSettings.extraFontHeight, 10);
    EXPECT_TRUE(nextSettings.autosaveRemix);
    EXPECT_EQ(nextSettings.packStoreAddress, "https://packs.example.com");
    destroy();
}
