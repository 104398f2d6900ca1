/*
 * Checks the colour tables by spot values and by the relations between them: sizes, opacity, order
 * of the shades and the rule behind the contrast shade.
 */
#include <gtest/gtest.h>

#include "support/tables/KXColourTables.h"

using namespace kx;

TEST(KXColourPalette, SpotEntriesAndTheOnlyTranslucentOne)
{
    // The fixed indices below go up to 129, so a shorter palette has to end the test here.
    ASSERT_EQ(ColourPalette.size(), 130u);
    EXPECT_EQ(ColourPalette[0].getARGB(), 0xFF252533u);
    EXPECT_EQ(ColourPalette[3].getARGB(), 0xFFFF3F71u);
    EXPECT_EQ(ColourPalette[27].getARGB(), 0xFFECFEADu);
    EXPECT_EQ(ColourPalette[89].getARGB(), 0xFFF55564u);
    EXPECT_EQ(ColourPalette[93].getARGB(), 0xFF000000u);
    EXPECT_EQ(ColourPalette[110].getARGB(), 0xFF3FFF9Eu);
    EXPECT_EQ(ColourPalette[128].getARGB(), 0xFF141423u);
    EXPECT_EQ(ColourPalette[129].getARGB(), 0x80000000u);

    // Stops one short of the end, as the last entry has alpha 0x80.
    for (size_t i = 0; i + 1 < ColourPalette.size(); ++i)
        EXPECT_TRUE(ColourPalette[i].isOpaque()) << i;
    EXPECT_FALSE(ColourPalette[129].isOpaque());
}

TEST(KXTrackColourTables, FirstTwoIndicesAreTheSameInEveryShade)
{
    ASSERT_EQ(TrackColourTables.size(), 6u);
    for (const auto& table : TrackColourTables)
    {
        EXPECT_EQ(table[0].getARGB(), 0xFF000000u);
        EXPECT_EQ(table[1].getARGB(), 0xFFFF6E81u);
    }
}

TEST(KXTrackColourTables, DefaultColoursOfNewTracks)
{
    // New tracks start at index 2, past the two entries that don't vary by shade: track 0 gets 2
    // and track 7 gets 9.
    EXPECT_EQ(defaultTrackColourIndex(0), 2);
    EXPECT_EQ(defaultTrackColourIndex(7), 9);
    EXPECT_EQ(trackColours[defaultTrackColourIndex(0)].getARGB(), 0xFFDB5288u);
    EXPECT_EQ(trackColours[defaultTrackColourIndex(7)].getARGB(), 0xFFD86CE4u);
}

TEST(KXTrackColourTables, ShadesAreInTheirOrder)
{
    // Comparing addresses shows that the names refer to the tables in the array and aren't copies.
    EXPECT_EQ(&trackColours, &TrackColourTables[0]);
    EXPECT_EQ(&trackColoursMuted, &TrackColourTables[5]);
    EXPECT_EQ(trackColoursMid[2].getARGB(), 0xFF974168u);
    EXPECT_EQ(trackColoursDark[9].getARGB(), 0xFF52375Fu);
    EXPECT_EQ(trackColoursTab[4].getARGB(), 0xFF61615Bu);
    EXPECT_EQ(trackColoursMuted[5].getARGB(), 0xFF5B8D82u);

    // The contrast shade is white except on the three light colours, which take the dark shade.
    for (int i = 2; i < NumTrackColours; ++i)
    {
        // Indices 4, 5 and 6 are the light ones.
        const bool light = i >= 4 && i <= 6;
        EXPECT_EQ(trackColoursContrast[i], light ? trackColoursDark[i] : juce::Colour(0xFFFFFFFF)) << i;
    }
}
