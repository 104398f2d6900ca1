/*
 * Builds the fixed lists for scales, note names, generator ranges, lanes, genres and icons, and
 * holds two lookups. Each make function returns a fresh table in which position carries the
 * meaning, so reordering entries changes what a given index selects. scaleById maps ids that start
 * at 1 onto the scale table. complexityRow spreads a percentage over however many rows a range
 * table has, so adding or removing a row also moves the percentages at which the other rows are
 * chosen.
 */
#include "support/tables/KXMusicalTables.h"

#include <algorithm>
#include <cmath>

namespace kx
{
namespace detail
{
std::array<KXScale, NumScales> makeScaleTable()
{
    // Stored as it has always been, including the unusual sixth chords ("Major 6th" holds 8, not 9)
    // and "Double Harmonic" sharing its set with "Spanish - Gypsy": stored generator states rely on it.
    const std::array<std::pair<const char*, std::set<uint8_t>>, NumScales> rows{{
        {"Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"Blues", {0, 3, 5, 6, 7, 10}},
        {"Major", {0, 2, 4, 5, 7, 9, 11}},
        {"Minor", {0, 2, 3, 5, 7, 8, 10}},
        {"Dorian", {0, 2, 3, 5, 7, 9, 10}},
        {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {"Phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {"Lydian", {0, 2, 4, 6, 7, 9, 11}},
        {"Locrian", {0, 1, 3, 5, 6, 8, 10}},
        {"Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
        {"Melodic Minor", {0, 2, 3, 5, 7, 9, 11}},
        {"Pentatonic Neutral", {0, 2, 5, 7, 10}},
        {"Pentatonic Minor", {0, 3, 5, 7, 10}},
        {"Pentatonic Major", {0, 2, 4, 7, 9}},
        {"Dim Half", {0, 1, 3, 4, 6, 7, 10}},
        {"Dim Whole", {0, 2, 3, 5, 6, 8, 9, 11}},
        {"Augmented", {0, 3, 4, 6, 8, 11}},
        {"Roumanian Minor", {0, 2, 3, 6, 7, 9, 10}},
        {"Spanish - Gypsy", {0, 1, 4, 5, 7, 8, 10}},
        {"Diatonic", {0, 2, 4, 5, 7, 9}},
        {"Double Harmonic", {0, 1, 4, 5, 7, 8, 10}},
        {"Eight-Tone Spanish", {0, 1, 3, 4, 5, 6, 8, 10}},
        {"Enigmatic", {0, 1, 4, 6, 8, 10, 11}},
        {"Algerian", {0, 2, 3, 5, 6, 7, 8, 11}},
        {"Arabian A", {0, 2, 3, 5, 6, 8, 9, 11}},
        {"Arabian B", {0, 2, 4, 5, 6, 8, 10}},
        {"Balinese", {0, 1, 3, 7, 8}},
        {"Byzantine", {0, 1, 4, 5, 7, 8, 11}},
        {"Chinese", {0, 4, 6, 7, 11}},
        {"Egyptian", {0, 2, 5, 7, 10}},
        {"Hindu", {0, 2, 4, 5, 7, 8, 10}},
        {"Hirajoshi", {0, 2, 3, 7, 8}},
        {"Hungarian Gypsy", {0, 2, 3, 6, 7, 8, 11}},
        {"H.Gypsy - Persian", {0, 1, 4, 5, 7, 8, 11}},
        {"Japanese A", {0, 1, 5, 7, 8}},
        {"Japanese B", {0, 2, 5, 7, 8}},
        {"Persian", {0, 1, 4, 5, 6, 8, 11}},
        {"Prometheus", {0, 2, 4, 6, 9, 10}},
        {"Six-Tone Symetrical", {0, 1, 4, 5, 8, 9}},
        {"Super Locrian", {0, 1, 3, 4, 6, 8, 10}},
        {"Wholetone", {0, 2, 4, 6, 8, 10}},
        {"Major triad", {0, 4, 7}},
        {"Minor triad", {0, 3, 7}},
        {"Major 7th", {0, 4, 7, 11}},
        {"Minor 7th", {0, 3, 7, 10}},
        {"Major Dominant", {0, 4, 7, 10}},
        {"Minor Major 7th", {0, 3, 7, 11}},
        {"Diminished", {0, 3, 6, 9}},
        {"Half Diminished", {0, 3, 6, 10}},
        {"Major 6th", {0, 4, 7, 8}},
        {"Minor 6th", {0, 3, 7, 8}},
        {"Major 9th", {0, 2, 4, 7, 11}},
        {"Minor 9th", {0, 2, 3, 7, 10}},
        {"Major Add 9", {0, 2, 4, 7}},
        {"Minor Add 9", {0, 2, 3, 7}},
        {"Major Augmented", {0, 4, 8, 11}},
        {"Minor Augmented", {0, 3, 8, 10}},
        {"Phrygian Dominant", {0, 1, 4, 5, 7, 8}},
        {"Hexatonic", {0, 2, 4, 6, 8, 10}},
        {"Tritone", {0, 1, 4, 6, 7, 10}},
        {"Two-Semitone Tritone", {0, 1, 2, 6, 7, 8}},
        {"Ultraphrygian", {0, 1, 3, 4, 7, 8, 9}},
        {"Kung", {0, 2, 4, 6, 9}},
        {"Raga Chitthakarshini", {0, 1, 3, 5, 8}},
        {"Mixolimic", {0, 3, 5, 8, 11}},
        {"Phradimic", {0, 2, 3, 5, 8, 10}},
        {"Epacrian", {0, 3, 5, 7, 8, 9, 10}},
    }};

    std::array<KXScale, NumScales> table;
    // The id is the position plus one, which leaves 0 free to mean no scale: "Major", the third
    // row, gets id 3. Inserting a row in the middle would renumber all the scales after it.
    for (size_t i = 0; i < rows.size(); ++i)
        table[i] = KXScale{juce::String(rows[i].first), rows[i].second, static_cast<uint16_t>(i + 1)};
    return table;
}

// Copies the first row field by field, id included. With the rows of makeScaleTable that is
// "Chromatic" with id 1. The table must already be filled when this runs.
KXScale makeDefaultScale(const std::array<KXScale, NumScales>& table)
{
    const auto& first = table.front();
    KXScale scale;
    scale.name = first.name;
    scale.degrees.insert(first.degrees.begin(), first.degrees.end());
    scale.id = first.id;
    return scale;
}

juce::StringArray makeRootNoteNames()
{
    // A flat name sits twelve places after the sharp for the same key: "C#" is at 1 and "Db" at
    // 13, "A#" at 10 and "Bb" at 22. The entries between the flats keep that distance, so none of
    // them can be dropped.
    return {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
            "",  "Db", "",  "Eb", "",  "",  "Gb", "",  "Ab", "",  "Bb"};
}

juce::StringArray makeNoteLengthNames()
{
    // From "1/2" on, the plain lengths sit at odd indexes and their T forms at the even index that
    // follows. "1/1" and "1/64" have no T form.
    return {"1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64"};
}

ComplexityRanges makeStepsComplexityRanges()
{
    // Eleven rows give complexityRow one row for each of its levels 0 to 10: 45 percent rounds up
    // to level 5 and selects {2, 6}.
    return {{0, 0}, {0, 2}, {0, 3}, {1, 3}, {1, 5}, {2, 6}, {2, 8}, {3, 10}, {3, 12}, {5, 15}, {6, 16}};
}

ComplexityRanges makeDensityComplexityRanges()
{
    // The repeated last rows count. With eight rows, 50 percent selects row 5 * 7 / 10 = 3, {0,
    // 4}; merging the four equal rows would leave five, and the same 50 percent would select row
    // 2, {0, 3}.
    return {{0, 0}, {0, 1}, {0, 3}, {0, 4}, {0, 5}, {0, 5}, {0, 5}, {0, 5}};
}

ComplexityRanges makePitchComplexityRanges()
{
    // With six rows, everything up to 10 percent stays on the single value 60, since level 1 gives
    // 1 * 5 / 10 = 0. The full span 0 to 127 needs more than 90 percent.
    return {{60, 60}, {48, 72}, {36, 84}, {24, 84}, {12, 96}, {0, 127}};
}

ComplexityRanges makeVolumeComplexityRanges()
{
    // The first row pins the value to 100. Nine rows put 50 percent on row 5 * 8 / 10 = 4, {60,
    // 120}.
    return {{100, 100}, {80, 100}, {70, 105}, {70, 110}, {60, 120},
            {40, 120},  {20, 125}, {10, 125}, {0, 127}};
}

ComplexityRanges makePanComplexityRanges()
{
    ComplexityRanges ranges;
    // Each row widens the span by 5 on both sides of the centre, from {0, 0} to {-50, 50}. Eleven
    // rows again match the levels one to one, so 30 percent gives {-15, 15}.
    for (int row = 0; row <= 10; ++row)
        ranges.emplace_back(-5 * row, 5 * row);
    return ranges;
}

std::vector<uint8_t> makeDensityStepCounts()
{
    // Has eight entries, as many as the density ranges have rows. The counts keep rising from 2 to
    // 5 over the last four positions, where those ranges stay at {0, 5}.
    return {1, 1, 1, 2, 2, 3, 4, 5};
}

juce::StringArray makeSequencerModeNames()
{
    // Same order as the rows of makeLaneControlNames, so one lane index fits both lists; move
    // entries in both together.
    return {"STEPS", "DENSITY", "PITCH", "VOLUME", "PAN"};
}

std::vector<LaneControlRow> makeLaneControlNames()
{
    using namespace ControlId;
    // Columns are dice, reset, active, editor and bypass. Just density and pan have a bypass
    // control; the other lanes leave that field empty, so check it before use.
    return {
        {StepsDice, StepsReset, StepsActive, StepsEditor, {}},
        {DensityDice, DensityReset, DensityActive, DensityEditor, DensityBypass},
        {PitchDice, PitchReset, PitchActive, PitchEditor, {}},
        {VolumeDice, VolumeReset, VolumeActive, VolumeEditor, {}},
        {PanDice, PanReset, PanActive, PanEditor, PanBypass},
    };
}

std::array<juce::String, NumGenres> makeGenreNames()
{
    // Not strictly alphabetical ("Dubstep" before "Disco"): the ids are in stored presets.
    return {"-",           "Afro",      "Ambient",     "Americana",    "Balkan Music", "Bass",
            "Bit Music",   "Bluegrass", "Blues",       "Bossa Nova",   "Breakbeat",    "Breaks",
            "Broken Beat", "Caribbean", "Chill Out",   "Classical",    "Country",      "Dance",
            "Dubstep",     "Disco",     "Downtempo",   "Drone",        "Drum & Bass",  "Dub",
            "EDM",         "Electro",   "Electronica", "Experimental", "Flamenco",     "Folk",
            "Funk",        "Future",    "Garage",      "Glitch",       "Gospel",       "Grime",
            "Hardcore",    "Hip Hop",   "House",       "IDM",          "Indie",        "Industrial",
            "Jazz",        "Jungle",    "Latin",       "Lo-Fi",        "Metal",        "Minimal",
            "Neuro",       "New Age",   "Pop",         "Progressive",  "Psytrance",    "Punk",
            "R&B",         "Reggae",    "Rock",        "Ska",          "Soul",         "Soundtrack",
            "Techno",      "Trance",    "Trap",        "Tribal",       "Trip Hop",     "Tropical",
            "Urban",       "World"};
}

std::array<juce::String, NumTracks> makeDefaultTrackIcons()
{
    // Indexed by track from 0. The third and fourth tracks share an icon, so an icon name does not
    // identify a track.
    return {"nounbassdrum1201764",           "nounsnare1917617", "nounhihatcymbal393108",
            "nounhihatcymbal393108",         "noundrum886859",   "nountambourine2600570",
            "nounmusicsoundwaveline1309232", "nounspark667684"};
}
} // namespace detail

// Returns a pointer into the shared table, which the caller does not own, or null for an id
// outside 1 to NumScales. Id 3 gives element 2, "Major"; id 0 gives null.
const KXScale* scaleById(int id) noexcept
{
    if (id < 1 || id > NumScales)
        return nullptr;
    return &ScaleTable[static_cast<size_t>(id - 1)];
}

// Rounds the percentage up to a level from 0 to 10, then scales that level down to a row. The
// result refers into the table passed in, so that table must outlive it; a temporary would leave
// the reference dangling.
const juce::Range<int>& complexityRow(int percent, const ComplexityRanges& table) noexcept
{
    jassert(!table.empty());
    // Pins values outside the scale, so -5 acts as 0 and 150 as 100. This also keeps the row from
    // passing the end of the table.
    percent = std::clamp(percent, 0, 100);

    // Single precision and the multiply-before-divide order are part of the behaviour: they decide
    // which row the percentages that are multiples of ten select.
    const auto level = static_cast<uint8_t>(std::ceil(static_cast<float>(percent) * 10.0f / 100.0f));
    // The narrow type limits a table to 256 rows; with more, the last index would wrap.
    const auto lastRow = static_cast<uint8_t>(table.size() - 1);
    // Integer division rounds down, so the last row of a table with several rows needs level 10,
    // that is 91 percent or more. The product is computed as int and cannot overflow the narrow
    // types.
    const auto row = (level * lastRow) / 10;
    return table[static_cast<size_t>(row)];
}
} // namespace kx
