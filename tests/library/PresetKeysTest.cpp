/*
 * Checks how preset keys become display names and relative paths, and how presets are filed for
 * the generator by level and genre. The key and tag tests call stateless helpers on literal input.
 * The last test runs one index and one genre map through a series of adds and removes, so each
 * expectation there depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "library/KXGeneratorIndex.h"
#include "library/KXPresetKeys.h"

namespace
{
// Copies in the set's own order, so comparing with a vector checks sorting as well as content.
std::vector<juce::String> keysOf(const KXGenreKeySet& set)
{
    return {set.begin(), set.end()};
}
} // namespace

TEST(PresetKeys, KeySetsUseNaturalOrderIgnoringCase)
{
    // "Udrum 9" equals "UDrum 9" when case is ignored, so the set keeps the spelling inserted
    // first.
    KXPresetKeySet keys{"UDrum 10", "UDrum 9", "Udrum 9", "UAlpha"};
    const std::vector<juce::String> ordered(keys.begin(), keys.end());
    EXPECT_EQ(ordered, (std::vector<juce::String>{"UAlpha", "UDrum 9", "UDrum 10"}));
    EXPECT_EQ(keys.count("UDRUM 10"), 1u);
}

TEST(PresetKeys, DisplayNames)
{
    EXPECT_EQ(KXPresetKeys::displayNameOf("IMy Pack/Groove"), "Groove");
    EXPECT_EQ(KXPresetKeys::displayNameOf("UGroove"), "Groove");
    EXPECT_EQ(KXPresetKeys::displayNameOf("FEmpty"), "Empty");
    EXPECT_EQ(KXPresetKeys::displayNameOf(""), "");
    // Without a slash there is no pack to strip, and the key comes back whole, prefix included.
    EXPECT_EQ(KXPresetKeys::displayNameOf("INoSlash"), "INoSlash");
}

TEST(PresetKeys, NamesAreSinglePathComponents)
{
    struct Case
    {
        const char* key;
        const char* relativePath; // "" = refused
    };
    const Case cases[] = {
        {"UGroove", "Groove"},
        {"U..", ""},
        {"U.", ""},
        {"U", ""},
        {"", ""},
        {"Ua/b", ""},
        {"U../x", ""},
        {"Ua\\b", ""},
        {"Ua\tb", ""},
        {"U...dots", ""}, // hidden files are never listed, so such a preset would vanish
        {"U.hidden", ""},
        {"Udots...", "dots..."},
        {"IPack/Groove", "Pack/Groove"},
        {"IPack/../Groove", ""},
        {"I../Groove", ""},
        {"I/Groove", ""},
        {"IPack/", ""},
        {"INoSlash", ""},
        {"Ia/b/c", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXPresetKeys::relativePathOf(c.key), juce::String(c.relativePath)) << c.key;
}

TEST(PresetKeys, UnknownGenreIdsReadAsNoGenre)
{
    // A refused id becomes 0 in its own slot; the others don't move.
    EXPECT_EQ(KXPresetKeys::sanitizeGenres({67, 68, 200}), (KXGenreTags{67, 0, 0}));
    EXPECT_EQ(KXPresetKeys::sanitizeGenres({0, 1, 255}), (KXGenreTags{0, 1, 0}));
    // Unlike sanitizeGenres, this keeps 255: as 0, it would let {0, 0, 255} be filed under genre
    // 0.
    EXPECT_EQ(KXPresetKeys::indexGenres({99, 1, 255}), (KXGenreTags{0, 1, 255})); // still never filed
    EXPECT_TRUE(KXPresetKeys::isRearrangement({5, 9, 0}, {9, 0, 5}));
    // Repeats count: the second list has 5 twice and no 0.
    EXPECT_FALSE(KXPresetKeys::isRearrangement({5, 9, 0}, {9, 5, 5}));
}

TEST(GeneratorIndex, FilesByLevelAndGenre)
{
    struct Case
    {
        KXGenreTags tags;
        std::vector<uint8_t> genres;
    };
    // Real genres push out 0 and 255. Without one, {255, 255, 0} files under 0 and {0, 0, 255}
    // nowhere.
    const Case cases[] = {
        {{0, 0, 0}, {0}},    {{12, 0, 0}, {12}},     {{0, 0, 255}, {}},    {{0, 0, 7}, {7}},
        {{3, 7, 0}, {3, 7}}, {{3, 7, 9}, {3, 7, 9}}, {{255, 255, 0}, {0}}, {{255, 4, 255}, {4}},
    };
    for (const auto& c : cases)
    {
        const auto g = KXGeneratorIndexing::genresOf(c.tags);
        EXPECT_EQ(std::vector<uint8_t>(g.begin(), g.end()), c.genres)
            << int(c.tags[0]) << "," << int(c.tags[1]) << "," << int(c.tags[2]);
    }

    KXGeneratorIndex index;
    KXGenreRandomTags genres;
    KXGeneratorIndexing::add(index, genres, "UB", 3, {0, 0, 0});
    KXGeneratorIndexing::add(index, genres, "UA", 3, {12, 0, 0});
    KXGeneratorIndexing::add(index, genres, "UC", 3, {12, 0, 0});
    KXGeneratorIndexing::add(index, genres, "UC", 3, {12, 0, 0});  // once
    KXGeneratorIndexing::add(index, genres, "UZ", 0, {12, 0, 0});  // level 0 files nothing
    KXGeneratorIndexing::add(index, genres, "UN", 2, {0, 0, 255}); // never filed

    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(keysOf(index[3][12]), (std::vector<juce::String>{"UA", "UC"}));
    EXPECT_EQ(keysOf(index[3][0]), (std::vector<juce::String>{"UB"}));
    EXPECT_EQ(genres, (KXGenreRandomTags{{0, false}, {12, false}}));

    // The last preset of genre 12 leaves: so does the genre, even when selected.
    genres[12] = true;
    // Genre 12 now stands at levels 3 and 5, so emptying level 3 must not drop it from genres.
    KXGeneratorIndexing::add(index, genres, "UD", 5, {12, 0, 0});
    KXGeneratorIndexing::remove(index, genres, "UA", 3, {12, 0, 0});
    KXGeneratorIndexing::remove(index, genres, "UC", 3, {12, 0, 0});
    EXPECT_EQ(genres.count(12), 1u); // still at level 5
    KXGeneratorIndexing::remove(index, genres, "UD", 5, {12, 0, 0});
    EXPECT_EQ(genres.count(12), 0u);
    // An emptied level loses its entry too.
    EXPECT_EQ(index.count(5), 0u);
    // UB, at level 3 under genre 0, is left.
    EXPECT_EQ(KXGeneratorIndexing::countEntries(index), 1u);
}
