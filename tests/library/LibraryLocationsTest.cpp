/*
 * Checks the paths that the one shared KXLibraryLocations instance hands out, and that the
 * instance can be used from several threads. Sample and loop folders follow the library folder,
 * while presets, image cache and index follow the application data folder. Because the instance
 * outlives each test, the tests steer it through scoped overrides, which put the former folders
 * back when they go. An override therefore has to be in place before setLibraryFolder() is called,
 * or the change would reach later tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "library/KXLibraryLocations.h"
#include "support/ApplicationDataFolder.h"
#include "testing/TempFolder.h"

namespace
{
class LibraryLocations : public ::testing::Test
{
protected:
    ~LibraryLocations() override { base.deleteRecursively(); }

    juce::File base = testing_support::makeUniqueTempFolder("brevonix-library-test");
    // Built from base, so it must stay declared after it: members are initialised in the order of
    // declaration. Both this and appData are only paths; neither folder is created here.
    juce::File music = base.getChildFile("Music");
    juce::File appData = base.getChildFile("AppData");
};
} // namespace

// The two threads compete to build the instance only if nothing earlier in the process has called
// get().
TEST_F(LibraryLocations, FirstUseFromTwoThreadsBuildsOneInstance)
{
    std::atomic<KXLibraryLocations*> seen[2] = {};
    std::thread a([&] { seen[0] = &KXLibraryLocations::get(); });
    std::thread b([&] { seen[1] = &KXLibraryLocations::get(); });
    // Both joins come before the loads, so each slot has been filled by then.
    a.join();
    b.join();
    EXPECT_EQ(seen[0].load(), seen[1].load());
    EXPECT_EQ(seen[0].load(), &KXLibraryLocations::get());
}

TEST_F(LibraryLocations, FoldersAreBuiltFromTheMusicAndApplicationDataFolders)
{
    EXPECT_EQ(KXLibraryLocations::defaultLibraryFolderBelow(music),
              music.getChildFile("Halvorsteen").getChildFile("Brevonix 4"));
    // An unknown music folder gives an empty File, not a relative or root path.
    EXPECT_EQ(KXLibraryLocations::defaultLibraryFolderBelow({}), juce::File());

    const auto library = KXLibraryLocations::defaultLibraryFolderBelow(music);
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride(library);
    const vek::ScopedApplicationDataFolderOverride appDataOverride(appData);
    auto& l = KXLibraryLocations::get();

    EXPECT_EQ(l.getDefaultLibraryFolder(), library);
    EXPECT_EQ(l.getLibraryFolder(), library);
    EXPECT_EQ(l.getFactorySamplesFolder(), library.getChildFile("Factory Samples"));
    EXPECT_EQ(l.getImportedSamplesFolder(), library.getChildFile("Imported Samples"));
    EXPECT_EQ(l.getExportedLoopsFolder(), library.getChildFile("Exported Loops"));

    const auto presets = appData.getChildFile("Presets");
    EXPECT_EQ(l.getPresetsFolder(), presets);
    EXPECT_EQ(l.getFactoryPresetsFolder(), presets.getChildFile("Factory"));
    EXPECT_EQ(l.getUserPresetsFolder(), presets.getChildFile("User"));
    EXPECT_EQ(l.getImportedPresetsFolder(), presets.getChildFile("Imported"));
    EXPECT_EQ(l.getImageCacheFolder(), presets.getChildFile("ImageCache"));
    EXPECT_EQ(l.getPresetLibraryIndexFile(), presets.getChildFile("library.kxb"));

    // Asking for paths creates nothing.
    EXPECT_FALSE(music.exists());
    EXPECT_FALSE(appData.exists());
}

TEST_F(LibraryLocations, UnknownFoldersGiveNoPathsBelowTheRoot)
{
    // Adding a name to an empty juce::File can give a path right below the root, such as /Presets.
    // The getters must return an empty File instead, so that nobody writes there.
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride({});
    const vek::ScopedApplicationDataFolderOverride appDataOverride({});
    auto& l = KXLibraryLocations::get();
    EXPECT_EQ(l.getFactorySamplesFolder(), juce::File());
    EXPECT_EQ(l.getPresetsFolder(), juce::File());
    EXPECT_EQ(l.getPresetLibraryIndexFile(), juce::File());
}

TEST_F(LibraryLocations, MovingTheLibraryMovesItsSubFoldersButNotTheDefault)
{
    const auto library = music.getChildFile("Library");
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride(library);
    auto& l = KXLibraryLocations::get();

    const auto moved = base.getChildFile("Elsewhere");
    // Moves only the current folder; the default stays at what the override set.
    l.setLibraryFolder(moved);
    EXPECT_EQ(l.getLibraryFolder(), moved);
    EXPECT_EQ(l.getDefaultLibraryFolder(), library);
    EXPECT_EQ(l.getImportedSamplesFolder(), moved.getChildFile("Imported Samples"));

    {
        // Overrides nest and put back both folders as they were.
        const KXLibraryLocations::ScopedDefaultLibraryFolderOverride inner(base.getChildFile("Inner"));
        EXPECT_EQ(l.getLibraryFolder(), base.getChildFile("Inner"));
    }
    // The inner override set both folders, so it has to remember two values: restoring only the
    // default would leave the current folder at Inner or Library instead of Elsewhere.
    EXPECT_EQ(l.getLibraryFolder(), moved);
    EXPECT_EQ(l.getDefaultLibraryFolder(), library);
}

TEST_F(LibraryLocations, ReadersSeeTheOldOrTheNewFolderNeverAMixture)
{
    const auto first = base.getChildFile("A-rather-long-folder-name-so-that-a-torn-copy-would-show");
    const auto second = base.getChildFile("B");
    // Starts at first, so a reader that runs before the first move already sees one of the two
    // permitted folders.
    const KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride(first);
    auto& l = KXLibraryLocations::get();

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int n = 0; n < 3; ++n)
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    const auto f = l.getLibraryFolder();
                    // The names differ greatly in length, so a path mixed from both would equal
                    // neither and be counted.
                    if (f != first && f != second)
                        ++wrong;
                }
            });
    for (int n = 0; n < 20000; ++n)
        l.setLibraryFolder(n % 2 == 0 ? second : first);
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
