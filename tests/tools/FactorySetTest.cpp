// The factory set as a whole: made reproducibly, and covering every genre at every level.

#include "tools/FactoryTestSupport.h"
#include "tools/factory/KXFactoryPresets.h"
#include "tools/factory/KXFactorySoundset.h"

using namespace factory_testing;

namespace
{
// The twenty genres the set serves most richly.
const std::set<juce::String> commonGenres{"Afro",  "Breakbeat", "Dance", "Dubstep", "Disco", "Drum & Bass", "EDM",
                                          "Funk",  "Hip Hop",   "House", "Jazz",    "Latin", "Lo-Fi",       "Pop",
                                          "R&B",   "Reggae",    "Rock",  "Techno",  "Trance", "Trap"};

} // namespace

// Builds the set a second time in a work and output folder of its own and compares whole archives.
// This holds only while the build itself uses defaultSeed, and while nothing that varies between
// runs, such as the time, gets into the pack.
TEST(FactorySet, BuildsTheSameBytesFromTheSameSeed)
{
    const auto home = testing_support::makeUniqueTempFolder("FactoryAgain");
    const auto out = home.getChildFile("out");
    const auto result = KXFactorySoundset::build(home.getChildFile("work"), out, KXFactorySoundset::defaultSeed);
    ASSERT_TRUE(result.ok) << result.error;

    juce::MemoryBlock built, again;
    ASSERT_TRUE(builtFactoryPack().loadFileAsData(built));
    ASSERT_TRUE(out.getChildFile(kx::FactoryPackFileName).loadFileAsData(again));
    // Two equal but nearly empty archives would satisfy the comparison, so the size is checked as
    // well.
    EXPECT_GT(built.getSize(), 1000000u);
    EXPECT_TRUE(built == again) << "the pack differs from the one the build made";
    home.deleteRecursively();
}

TEST(FactorySet, TemplatesAreWholeBarsOfKnownSounds)
{
    juce::String error;
    EXPECT_TRUE(KXFactoryPresets::checkTemplates(error)) << error;
}

using FactoryLibrary = FactoryLibraryFixture;

TEST_F(FactoryLibrary, TheShippedPackInstallsTheWholeSet)
{
    EXPECT_EQ(music.getChildFile(kx::FactorySamplesFolderName).getNumberOfChildFiles(juce::File::findFiles, "*.wav"),
              162);
    EXPECT_EQ(presets().factoryPresets.size(), 971u) << "970 presets and the default one";
    EXPECT_EQ(presets().factoryPresets.count("F" + kx::EmptyPresetName), 1u);
    // Although it arrives as a pack archive, the factory set must not show up as a pack in the
    // user's list.
    EXPECT_TRUE(presets().packList.empty());
    EXPECT_TRUE(presets().isFactoryContentInstalled());
    EXPECT_FALSE(appData.getChildFile(kx::FactoryPackFileName).exists()) << "the download is gone";
}

TEST_F(FactoryLibrary, EveryGenreHasPresetsAtEveryLevelRandomCanAskFor)
{
    // Held to the end of the test, so the levels and the keys looked up for them are read under
    // one lock.
    const std::lock_guard<vek::RecursiveMutex> l(presets().getIndexLock());
    std::vector<int> levels;
    presets().getIndexLevels(levels);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5}));

    // Ids start at 1, because 0 means no genre, as in genreId.
    for (int genre = 1; genre < kx::NumGenres; ++genre)
    {
        const auto name = kx::GenreNames[(size_t)genre];
        // The minimum applies to each level separately: House needs 5 presets at level 1 and 5
        // more at level 2, while a genre outside commonGenres needs 2 at each.
        const size_t wanted = commonGenres.count(name) != 0 ? 5 : 2;
        for (int level : levels)
        {
            std::vector<juce::String> keys;
            presets().appendGenreKeys(level, (uint8_t)genre, keys);
            EXPECT_GE(keys.size(), wanted) << name << " at level " << level;
        }
    }
}

TEST_F(FactoryLibrary, PresetsCarryTheirGenreAndTheSwingOfSwungGenres)
{
    for (const char* name : {"Hip Hop 3-1", "Jazz 2-2", "Lo-Fi 5-1", "House 3-1", "Rock 4-2"})
    {
        const auto key = juce::String("F") + name;
        const auto info = presets().getPresetInfo(key);
        ASSERT_TRUE(info.has_value()) << name;
        // Cutting the name at its last space leaves the genre, even one of two words: "Hip Hop
        // 3-1" becomes "Hip Hop".
        EXPECT_EQ(kx::GenreNames[info->genreTags[0]], juce::String(name).upToLastOccurrenceOf(" ", false, false));

        presets().loadPreset(key, LoadingMode::Everything);
        const bool swung = juce::String(name).startsWith("Hip Hop") || juce::String(name).startsWith("Jazz") ||
                           juce::String(name).startsWith("Lo-Fi");
        // The comparison works both ways: every track of a swung preset must have a shuffle above
        // 20, and every track of a straight one must stay at 20 or below. One track out of line
        // fails.
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_EQ(track(t).getShuffle() > 20.0, swung) << name << " track " << t;
    }
}
