/*
 * Pins the fixed music tables (scales, note names, note lengths, complexity ranges, lane captions,
 * genres, track icons) to exact sizes and sample rows. The tables are read by position, so the
 * checks centre on the link between an index and its row: scale id to slot, note index to pitch
 * class, enum value to label, percentage to range row. A row that is added, dropped or moved shows
 * up as a wrong size or as wrong content at a known index. The tests share no fixture, so each one
 * can be read alone.
 */
#include <gtest/gtest.h>

#include "support/tables/KXMusicalTables.h"

#include <iterator>

using namespace kx;

namespace
{
// The result is a set, so order and repeats in the list do not matter and a case equals a scale by
// membership alone.
std::set<uint8_t> degrees(std::initializer_list<uint8_t> d)
{
    return std::set<uint8_t>(d);
}
} // namespace

// Ids are one-based positions: slot 0 has id 1 and slot 66 has id 67.
TEST(KXScaleTable, IdsFollowPositionsAndEveryScaleHoldsTheRoot)
{
    ASSERT_EQ(ScaleTable.size(), 67u);
    for (size_t i = 0; i < ScaleTable.size(); ++i)
    {
        EXPECT_EQ(ScaleTable[i].id, i + 1);
        // Must stop the test here, because dereferencing begin() or rbegin() of an empty set is
        // undefined.
        ASSERT_FALSE(ScaleTable[i].degrees.empty()) << ScaleTable[i].name;
        // The set is sorted, so its first and last elements bound the rest: root 0 at the bottom,
        // at most 11 at the top.
        EXPECT_EQ(*ScaleTable[i].degrees.begin(), 0) << ScaleTable[i].name;
        EXPECT_LE(*ScaleTable[i].degrees.rbegin(), 11) << ScaleTable[i].name;
    }
}

TEST(KXScaleTable, SpotRecords)
{
    struct Case
    {
        int id;
        const char* name;
        std::set<uint8_t> degrees;
    };
    const Case cases[] = {
        {2, "Blues", degrees({0, 3, 5, 6, 7, 10})},
        {16, "Dim Whole", degrees({0, 2, 3, 5, 6, 8, 9, 11})},
        {19, "Spanish - Gypsy", degrees({0, 1, 4, 5, 7, 8, 10})},
        {39, "Six-Tone Symetrical", degrees({0, 1, 4, 5, 8, 9})},
        {42, "Major triad", degrees({0, 4, 7})},
        {50, "Major 6th", degrees({0, 4, 7, 8})}, // kept as stored, not {0, 4, 7, 9}
        {51, "Minor 6th", degrees({0, 3, 7, 8})},
        {64, "Raga Chitthakarshini", degrees({0, 1, 3, 5, 8})},
        {67, "Epacrian", degrees({0, 3, 5, 7, 8, 9, 10})},
    };
    for (const auto& c : cases)
    {
        const auto* scale = scaleById(c.id);
        // Ends the test before a null result is dereferenced below.
        ASSERT_NE(scale, nullptr) << c.id;
        EXPECT_EQ(scale->name, c.name) << c.id;
        EXPECT_EQ(scale->degrees, c.degrees) << c.name;
        EXPECT_EQ(scale->id, c.id);
    }
    EXPECT_EQ(scaleById(21)->degrees, scaleById(19)->degrees); // "Double Harmonic" shares the set
}

TEST(KXScaleTable, LookupOutsideTheIdsFindsNothing)
{
    EXPECT_EQ(scaleById(0), nullptr);
    EXPECT_EQ(scaleById(68), nullptr);
    EXPECT_EQ(scaleById(-1), nullptr);
    // 65537 has 1 in its low 16 bits, so a narrowed id would wrongly find the first scale.
    EXPECT_EQ(scaleById(65536 + 1), nullptr); // not truncated to 16 bits
    // Compares addresses: the lookup hands out the table's own record, not a copy.
    EXPECT_EQ(scaleById(1), &ScaleTable.front());
}

TEST(KXScaleTable, DefaultScaleIsAnOwnCopyOfChromatic)
{
    EXPECT_EQ(DefaultScale.name, "Chromatic");
    EXPECT_EQ(DefaultScale.id, 1);
    EXPECT_EQ(DefaultScale.degrees.size(), 12u);
    EXPECT_EQ(DefaultScale.degrees, ScaleTable.front().degrees);
    // Equal contents in two separate set objects, so DefaultScale does not alias the table's first
    // record.
    EXPECT_NE(&DefaultScale.degrees, &ScaleTable.front().degrees);
}

// Sharps fill 0 to 11 and flats sit twelve places above their sharp twins, so both spellings
// reduce to one pitch class: "C#" at 1 and "Db" at 13 both give 1. A missing name makes indexOf
// return -1, which also fails the modulo checks.
TEST(KXRootNoteNames, IndexModuloTwelveIsThePitchClass)
{
    ASSERT_EQ(RootNoteNames.size(), 23);
    EXPECT_EQ(RootNoteNames[0], "C");
    EXPECT_EQ(RootNoteNames[1], "C#");
    EXPECT_EQ(RootNoteNames[11], "B");
    EXPECT_EQ(RootNoteNames[13], "Db");
    EXPECT_EQ(RootNoteNames.indexOf("Db") % 12, 1);
    EXPECT_EQ(RootNoteNames.indexOf("Eb") % 12, 3);
    EXPECT_EQ(RootNoteNames.indexOf("Gb") % 12, 6);
    EXPECT_EQ(RootNoteNames.indexOf("Ab") % 12, 8);
    EXPECT_EQ(RootNoteNames.indexOf("Bb") % 12, 10);
    EXPECT_EQ(RootNoteNames[22], "Bb");
    // The second octave keeps blank slots where there is no flat name; removing them would shift
    // the flats and break the modulo rule.
    for (int empty : {12, 14, 16, 17, 19, 21})
        EXPECT_TRUE(RootNoteNames[empty].isEmpty()) << empty;
}

TEST(KXNoteLengthNames, LabelsFollowTheEnum)
{
    ASSERT_EQ(NoteLengthNames.size(), NumNoteLengths);
    EXPECT_EQ(NoteLengthNames[NoteLength1_1], "1/1");
    EXPECT_EQ(NoteLengthNames[NoteLength1_2T], "1/2T");
    EXPECT_EQ(NoteLengthNames[NoteLength1_16], "1/16");
    EXPECT_EQ(NoteLengthNames[NoteLength1_32T], "1/32T");
    EXPECT_EQ(NoteLengthNames[NoteLength1_64], "1/64");
    // Ties the label suffix to isTripletNoteLength for each enum value, so neither can change
    // without the other.
    for (int i = 0; i < NumNoteLengths; ++i)
        EXPECT_EQ(NoteLengthNames[i].endsWithChar('T'), isTripletNoteLength(i)) << i;
}

TEST(KXComplexityRanges, TablesHaveTheirRowCountsAndEnds)
{
    EXPECT_EQ(StepsComplexityRanges.size(), 11u);
    EXPECT_EQ(DensityComplexityRanges.size(), 8u);
    EXPECT_EQ(PitchComplexityRanges.size(), 6u);
    EXPECT_EQ(VolumeComplexityRanges.size(), 9u);
    EXPECT_EQ(PanComplexityRanges.size(), 11u);
    // The two tables run in parallel, so a row index valid for one must be valid for the other.
    EXPECT_EQ(DensityStepCounts.size(), DensityComplexityRanges.size());

    EXPECT_EQ(StepsComplexityRanges[3], juce::Range<int>(1, 3));
    EXPECT_EQ(StepsComplexityRanges[9], juce::Range<int>(5, 15));
    EXPECT_EQ(PitchComplexityRanges[3], juce::Range<int>(24, 84));
    EXPECT_EQ(VolumeComplexityRanges[2], juce::Range<int>(70, 105));
    EXPECT_EQ(PanComplexityRanges[7], juce::Range<int>(-35, 35));
    EXPECT_EQ(DensityStepCounts[3], 2);
    EXPECT_EQ(DensityStepCounts[7], 5);
}

// Rows each level selects; level L covers percentages 10L-9 .. 10L (level 0 only 0 %).
TEST(KXComplexityRanges, RowForEveryLevelMatchesTheTable)
{
    // Each list equals level * (rows - 1) / 10 in integer division. Density has 8 rows, so level 4
    // gives 28 / 10 = row 2; with 11 rows the level is the row, which is why pan reuses the steps
    // list.
    const int steps[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int density[] = {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 7};
    const int pitch[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
    const int volume[] = {0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8};

    for (int percent = 0; percent <= 100; ++percent)
    {
        // Rounds up to the next ten: 0 gives 0, 1 and 10 give 1, 11 gives 2, 100 gives 10.
        const int level = (percent + 9) / 10;
        SCOPED_TRACE(percent);
        // Addresses are compared so that a wrong row fails even if it holds an equal range.
        EXPECT_EQ(&complexityRow(percent, StepsComplexityRanges), &StepsComplexityRanges[steps[level]]);
        EXPECT_EQ(&complexityRow(percent, DensityComplexityRanges), &DensityComplexityRanges[density[level]]);
        EXPECT_EQ(&complexityRow(percent, PitchComplexityRanges), &PitchComplexityRanges[pitch[level]]);
        EXPECT_EQ(&complexityRow(percent, VolumeComplexityRanges), &VolumeComplexityRanges[volume[level]]);
        EXPECT_EQ(&complexityRow(percent, PanComplexityRanges), &PanComplexityRanges[steps[level]]);
    }
}

TEST(KXComplexityRanges, EdgePercentages)
{
    using R = juce::Range<int>;
    struct Case
    {
        int percent;
        R steps, density, pitch, volume, pan;
    };
    // At 1 % the level is 1: steps and pan already move to row 1, while the shorter tables stay on
    // row 0. At 40 % the rows are 4 for steps and pan, 2 for density and pitch, 3 for volume.
    const Case cases[] = {
        {0, R(0, 0), R(0, 0), R(60, 60), R(100, 100), R(0, 0)},
        {1, R(0, 2), R(0, 0), R(60, 60), R(100, 100), R(-5, 5)},
        {40, R(1, 5), R(0, 3), R(36, 84), R(70, 110), R(-20, 20)},
        {100, R(6, 16), R(0, 5), R(0, 127), R(0, 127), R(-50, 50)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(complexityRow(c.percent, StepsComplexityRanges), c.steps);
        EXPECT_EQ(complexityRow(c.percent, DensityComplexityRanges), c.density);
        EXPECT_EQ(complexityRow(c.percent, PitchComplexityRanges), c.pitch);
        EXPECT_EQ(complexityRow(c.percent, VolumeComplexityRanges), c.volume);
        EXPECT_EQ(complexityRow(c.percent, PanComplexityRanges), c.pan);
    }
}

// Values above 100 select the last row and negative ones the first.
TEST(KXComplexityRanges, PercentagesOutsideTheScaleStayInsideTheTable)
{
    EXPECT_EQ(&complexityRow(255, PitchComplexityRanges), &PitchComplexityRanges.back());
    EXPECT_EQ(&complexityRow(101, StepsComplexityRanges), &StepsComplexityRanges.back());
    EXPECT_EQ(&complexityRow(-3, VolumeComplexityRanges), &VolumeComplexityRanges.front());
}

TEST(KXLaneNames, CaptionsAndControlNamesFollowTheLanes)
{
    ASSERT_EQ(SequencerModeNames.size(), NumSequencerModes);
    EXPECT_EQ(SequencerModeNames[static_cast<int>(KXSequencerMode::Steps)], "STEPS");
    EXPECT_EQ(SequencerModeNames[static_cast<int>(KXSequencerMode::Pitch)], "PITCH");
    EXPECT_EQ(SequencerModeNames[static_cast<int>(KXSequencerMode::Pan)], "PAN");

    ASSERT_EQ(LaneControlNames.size(), 5u);
    // The outer index is the lane, the inner one the control: dice, reset, active, editor, bypass.
    const auto& density = LaneControlNames[static_cast<size_t>(KXSequencerMode::Density)];
    EXPECT_EQ(density[0], "Density Dice");
    EXPECT_EQ(density[1], "Density Reset");
    EXPECT_EQ(density[2], "Density Active");
    EXPECT_EQ(density[3], "Density Editor");
    EXPECT_EQ(density[4], "Density Bypass");
    EXPECT_EQ(LaneControlNames[static_cast<size_t>(KXSequencerMode::Volume)][0], "Volume Dice");
    EXPECT_EQ(LaneControlNames[static_cast<size_t>(KXSequencerMode::Pan)][4], "Pan Bypass");
    // These lanes have no bypass control; the blank keeps slot 4 present for them too.
    for (auto lane : {KXSequencerMode::Steps, KXSequencerMode::Pitch, KXSequencerMode::Volume})
        EXPECT_TRUE(LaneControlNames[static_cast<size_t>(lane)][4].isEmpty());
}

TEST(KXGenreNames, IdsAreFixed)
{
    ASSERT_EQ(GenreNames.size(), 68u);
    EXPECT_EQ(GenreNames[0], "-");
    EXPECT_EQ(GenreNames[1], "Afro");
    EXPECT_EQ(GenreNames[18], "Dubstep");
    EXPECT_EQ(GenreNames[19], "Disco");
    EXPECT_EQ(GenreNames[22], "Drum & Bass");
    EXPECT_EQ(GenreNames[45], "Lo-Fi");
    EXPECT_EQ(GenreNames[54], "R&B");
    EXPECT_EQ(GenreNames[67], "World");
    // Repeated names are skipped on insertion, so the count reaches 68 only if all names differ.
    juce::StringArray unique;
    for (const auto& name : GenreNames)
        unique.addIfNotAlreadyThere(name);
    EXPECT_EQ(unique.size(), 68);
}

TEST(KXTrackTables, TrackIndicesAndDefaultIcons)
{
    // Copied to a vector so that one comparison covers values, order and length.
    std::vector<int> indices(allTrackIndices.begin(), allTrackIndices.end());
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    ASSERT_EQ(DefaultTrackIcons.size(), 8u);
    EXPECT_EQ(DefaultTrackIcons[0], "nounbassdrum1201764");
    EXPECT_EQ(DefaultTrackIcons[1], "nounsnare1917617");
    EXPECT_EQ(DefaultTrackIcons[2], DefaultTrackIcons[3]);
    EXPECT_EQ(DefaultTrackIcons[4], "noundrum886859");
    EXPECT_EQ(DefaultTrackIcons[6], "nounmusicsoundwaveline1309232");
    EXPECT_EQ(DefaultTrackIcons[7], "nounspark667684");
}
