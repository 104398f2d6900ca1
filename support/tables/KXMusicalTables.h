#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <forward_list>
#include <set>
#include <vector>

#include "support/KXTypes.h"
#include "support/tables/KXTextTables.h" // LaneControlNames is built from the control ids

// The musical vocabulary shared by the generator, the views and the MIDI code. Every table is built
// during static initialisation and never written afterwards, so any thread (the audio thread too)
// reads it without a lock. Each table is an inline variable: a file that includes this header sees it
// initialised before its own globals.

namespace kx
{
struct KXScale
{
    juce::String name;
    std::set<uint8_t> degrees; // semitone offsets above the root, 0..11, always holding 0
    uint16_t id = 0;           // stored in documents; position in ScaleTable + 1
};

constexpr int NumScales = 67;
constexpr int NumGenres = 68; // id 0 is "no genre"
constexpr int NumRootNoteNames = 23;
constexpr int NumLaneControls = 5;

using ComplexityRanges = std::vector<juce::Range<int>>;
using LaneControlRow = std::array<juce::String, NumLaneControls>; // Dice, Reset, Active, Editor, Bypass

namespace detail
{
std::array<KXScale, NumScales> makeScaleTable();
KXScale makeDefaultScale(const std::array<KXScale, NumScales>& table);
juce::StringArray makeRootNoteNames();
juce::StringArray makeNoteLengthNames();
ComplexityRanges makeStepsComplexityRanges();
ComplexityRanges makeDensityComplexityRanges();
ComplexityRanges makePitchComplexityRanges();
ComplexityRanges makeVolumeComplexityRanges();
ComplexityRanges makePanComplexityRanges();
std::vector<uint8_t> makeDensityStepCounts();
juce::StringArray makeSequencerModeNames();
std::vector<LaneControlRow> makeLaneControlNames();
std::array<juce::String, NumGenres> makeGenreNames();
std::array<juce::String, NumTracks> makeDefaultTrackIcons();
} // namespace detail

// The 67 scales, in the order whose ids the generator stores.
inline const std::array<KXScale, NumScales> ScaleTable = detail::makeScaleTable();

// Its own copy of the first record ("Chromatic", id 1): the scale of every new generator.
inline const KXScale DefaultScale = detail::makeDefaultScale(ScaleTable);

// 23 entries whose index modulo 12 is the pitch class: sharp names 0..11, flat names 12..22 with
// empty strings where a pitch class has no flat name.
inline const juce::StringArray RootNoteNames = detail::makeRootNoteNames();

// Labels of the twelve KXNoteLength values, index = enum value.
inline const juce::StringArray NoteLengthNames = detail::makeNoteLengthNames();

// Per-lane complexity ranges, row 0 the simplest. Read through complexityRow.
inline const ComplexityRanges StepsComplexityRanges = detail::makeStepsComplexityRanges();
inline const ComplexityRanges DensityComplexityRanges = detail::makeDensityComplexityRanges();
inline const ComplexityRanges PitchComplexityRanges = detail::makePitchComplexityRanges();
inline const ComplexityRanges VolumeComplexityRanges = detail::makeVolumeComplexityRanges();
inline const ComplexityRanges PanComplexityRanges = detail::makePanComplexityRanges();

// How many steps the density generator gives a value, indexed like DensityComplexityRanges.
inline const std::vector<uint8_t> DensityStepCounts = detail::makeDensityStepCounts();

// Lane captions in KXSequencerMode order.
inline const juce::StringArray SequencerModeNames = detail::makeSequencerModeNames();

// Component ids of each lane's Dice, Reset, Active, Editor and Bypass controls (empty: no control).
inline const std::vector<LaneControlRow> LaneControlNames = detail::makeLaneControlNames();

// Index = genre id; the ids are stored in presets, so the order never changes.
inline const std::array<juce::String, NumGenres> GenreNames = detail::makeGenreNames();

inline const std::forward_list<uint8_t> allTrackIndices{0, 1, 2, 3, 4, 5, 6, 7};

// Embedded icon that track n shows when nothing else names one.
inline const std::array<juce::String, NumTracks> DefaultTrackIcons = detail::makeDefaultTrackIcons();

// The record with that id, or nullptr for an id outside 1..67.
const KXScale* scaleById(int id) noexcept;

// The row of a complexity table for a complexity percentage. Percentages outside 0..100 (only a
// damaged document brings them) are clamped, so the row is always inside the table.
const juce::Range<int>& complexityRow(int percent, const ComplexityRanges& table) noexcept;
} // namespace kx
