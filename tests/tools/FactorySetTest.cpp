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

bool sameTree(const juce::File& a, const juce::File& b, juce::String& difference)
{
    const auto files = a.findChildFiles(juce::File::findFiles, true);
    if (files.size() != b.findChildFiles(juce::File::findFiles, true).size())
    {
        difference = "file count";
        return false;
    }
    for (const auto& f : files)
    {
        juce::MemoryBlock x, y;
        const auto other = b.getChildFile(f.getRelativePathFrom(a));
        if (!f.loadFileAsData(x) || !other.loadFileAsData(y) || x != y)
        {
            difference = f.getRelativePathFrom(a);
            return false;
        }
    }
    return true;
}
} // namespace

TEST(FactorySet, BuildsTheSameBytesFromTheSameSeed)
{
    const auto home = testing_support::makeUniqueTempFolder("FactoryAgain");
    const auto out = home.getChildFile("out");
    const auto result = KXFactorySoundset::build(home.getChildFile("work"), out, KXFactorySoundset::defaultSeed);
    ASSERT_TRUE(result.ok) << result.error;

    juce::String difference;
    EXPECT_TRUE(sameTree(builtFactoryFolder().getChildFile(kx::FactorySamplesFolderName),
                         out.getChildFile(kx::FactorySamplesFolderName), difference))
        << difference;
    EXPECT_TRUE(sameTree(builtFactoryFolder().getChildFile(kx::FactoryPresetsFolderName),
                         out.getChildFile(kx::FactoryPresetsFolderName), difference))
        << difference;
    home.deleteRecursively();
}

TEST(FactorySet, TemplatesAreWholeBarsOfKnownSounds)
{
    juce::String error;
    EXPECT_TRUE(KXFactoryPresets::checkTemplates(error)) << error;
}

using FactoryLibrary = FactoryLibraryFixture;

TEST_F(FactoryLibrary, EveryGenreHasPresetsAtEveryLevelRandomCanAskFor)
{
    const std::lock_guard<vek::RecursiveMutex> l(presets().getIndexLock());
    std::vector<int> levels;
    presets().getIndexLevels(levels);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5}));

    for (int genre = 1; genre < kx::NumGenres; ++genre)
    {
        const auto name = kx::GenreNames[(size_t)genre];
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
        EXPECT_EQ(kx::GenreNames[info->genreTags[0]], juce::String(name).upToLastOccurrenceOf(" ", false, false));

        presets().loadPreset(key, LoadingMode::Everything);
        const bool swung = juce::String(name).startsWith("Hip Hop") || juce::String(name).startsWith("Jazz") ||
                           juce::String(name).startsWith("Lo-Fi");
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_EQ(track(t).getShuffle() > 20.0, swung) << name << " track " << t;
    }
}
