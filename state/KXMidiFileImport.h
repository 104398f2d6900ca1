#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <juce_core/juce_core.h>

#include <array>

#include "engine/track/KXTrackBase.h"

// Reads the drum hits of a standard MIDI file onto a grid of eight tracks of 32 sixteenth-note steps:
// a note-on goes to the track whose import note it plays, on the step its tick falls in, with its
// velocity as the step's volume. Only note-ons that a later event of their key and channel releases
// count; everything else in the file is ignored.
class KXMidiFileImport
{
public:
    using Grid = std::array<KXTrackBase::Steps, NumTracks>;

    // Fills grid from the file's bytes; an empty text on success, otherwise why the file is refused
    // (the grid is then left with default steps).
    static juce::String read(const juce::MemoryBlock& fileData,
                             const std::array<uint8_t, NumTracks>& importNotes, Grid& grid);

    // The same from a file, which is read only when it is not larger than maxFileSize; any thread.
    static juce::String readFile(const juce::File& file, const std::array<uint8_t, NumTracks>& importNotes,
                                 Grid& grid);

    // Files larger than this are refused unread.
    static constexpr int64_t maxFileSize = 16 * 1024 * 1024;
};
