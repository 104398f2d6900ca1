#pragma once

#include <cstdint>

// Small value types shared by every subsystem. Their numeric values are stored in documents.

constexpr int NumTracks = 8;
constexpr int NumSteps = 32;
constexpr int NumTripletSteps = 24;

// The five pattern lanes.
enum class KXSequencerMode : uint8_t
{
    Steps = 0,
    Density = 1,
    Pitch = 2,
    Volume = 3,
    Pan = 4
};
constexpr int NumSequencerModes = 5;

// Length of one step; the triplet lengths are 2, 4, 6, 8 and 10.
enum KXNoteLength : uint8_t
{
    NoteLength1_1 = 0,
    NoteLength1_2 = 1,
    NoteLength1_2T = 2,
    NoteLength1_4 = 3,
    NoteLength1_4T = 4,
    NoteLength1_8 = 5,
    NoteLength1_8T = 6,
    NoteLength1_16 = 7,
    NoteLength1_16T = 8,
    NoteLength1_32 = 9,
    NoteLength1_32T = 10,
    NoteLength1_64 = 11
};
constexpr int NumNoteLengths = 12;

constexpr bool isTripletNoteLength(int length)
{
    return length == 2 || length == 4 || length == 6 || length == 8 || length == 10;
}

enum class KXDiceMode : uint8_t
{
    Random = 0,
    Remix = 1,
    Smart = 2
};

enum class KXGenerationSelection : uint8_t
{
    All = 0,
    Pattern = 1,
    Sounds = 2
};

// Which part of a loaded document is applied.
enum class LoadingMode : uint8_t
{
    Everything = 0,
    SoundsOnly = 1,
    PatternOnly = 2,
    // Applied like Everything; the preset becomes the previewed one instead of the current one.
    Preview = 3
};
