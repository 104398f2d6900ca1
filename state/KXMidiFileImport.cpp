/*
 * Turns the note-ons of a MIDI file into a grid of steps and places that grid on the manager's
 * tracks. Reading and applying are separate: readFile and read touch nothing but the grid they are
 * given and report trouble as a text, and applyMidiImport changes tracks only when that text is
 * empty. importMidiFile runs both steps in a row, passing the import notes along as a plain copy.
 */
#include "state/KXMidiFileImport.h"

#include <cmath>

#include "state/KXManager.h"

namespace
{
// Flags, one per event of a track, telling whether a note-on is released later by a note-off or
// another note-on of its key and channel. One pass from the end, so huge files take linear time.
std::vector<bool> pairedNoteOns(const juce::MidiMessageSequence& track)
{
    std::vector<bool> paired((size_t)track.getNumEvents(), false);
    // One flag for each of 16 channels and 128 keys, set once a later event of that key has been
    // seen.
    std::array<std::array<bool, 128>, 16> released{};
    for (int i = track.getNumEvents(); --i >= 0;)
    {
        const auto& m = track.getEventPointer(i)->message;
        // This test must precede the indexing below: JUCE reports channel 0 for events without a
        // channel, which would give the index -1.
        if (!m.isNoteOnOrOff())
            continue;
        auto& later = released[(size_t)(m.getChannel() - 1)][(size_t)m.getNoteNumber()];
        // The flag is read before this event sets it, or a note would count as its own release.
        // For on, on, off of one key both note-ons are paired; a note-on with nothing after it is
        // not. A note-on of velocity 0 counts as a note-off here.
        if (m.isNoteOn())
            paired[(size_t)i] = later;
        later = true;
    }
    return paired;
}
} // namespace

juce::String KXMidiFileImport::read(const juce::MemoryBlock& fileData,
                                    const std::array<uint8_t, NumTracks>& importNotes, Grid& grid)
{
    // Filled before the first possible failure, so a refused file leaves default steps and no
    // earlier content.
    for (auto& row : grid)
        row = KXTrackBase::defaultSteps();

    juce::MidiFile file;
    juce::MemoryInputStream stream(fileData, false);
    // With false JUCE does not match note-offs itself, which could insert extra events;
    // pairedNoteOns does the matching.
    if (!file.readFrom(stream, false))
        return "The file is damaged or is not a standard MIDI file.";

    const int ticksPerQuarter = file.getTimeFormat();
    if (ticksPerQuarter < 0)
        return "Files timed in SMPTE frames are not supported.";
    // A step is a sixteenth note, a whole number of ticks.
    if (ticksPerQuarter < 4)
        return "The file has fewer than 4 ticks per quarter note.";
    // The integer division drops any remainder: 480 ticks a quarter give steps of 120 ticks, 6
    // give steps of 1. Fewer than 4 would give 0 and a division by zero further down, hence the
    // check above.
    const double stepLength = (double)(ticksPerQuarter / 4);

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack(t);
        const auto paired = pairedNoteOns(track);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer(i)->message;
            if (!m.isNoteOn(false))
                continue;
            for (int target = 0; target < NumTracks; ++target)
            {
                if (m.getNoteNumber() != importNotes[(size_t)target])
                    continue;
                if (!paired[(size_t)i])
                    continue; // an unreleased hit: maybe a later track plays the same note
                // Hits fall back to the step they lie in and are not rounded to the nearest: with
                // steps of 120 ticks, tick 119 is step 0 and tick 250 is step 2. Hits past the
                // last step are dropped.
                const double step = std::floor(m.getTimeStamp() / stepLength);
                if (step >= 0.0 && step < NumSteps)
                {
                    // A later hit on the same step overwrites the volume, so the last one read
                    // counts, not the loudest.
                    auto& cell = grid[(size_t)target][(size_t)step];
                    cell.active = true;
                    cell.volume = m.getVelocity();
                }
                // The first track with a matching import note takes the hit; another track set to
                // the same note gets nothing.
                break;
            }
        }
    }
    return {};
}

juce::String KXMidiFileImport::readFile(const juce::File& file, const std::array<uint8_t, NumTracks>& importNotes,
                                        Grid& grid)
{
    // Needed here as well as in read, because the refusal below returns without calling it.
    for (auto& row : grid)
        row = KXTrackBase::defaultSteps();
    juce::MemoryBlock data;
    // An empty file is read as empty (and then refused as no MIDI file), not as unreadable.
    if (!file.existsAsFile() || file.getSize() > maxFileSize || (file.getSize() > 0 && !file.loadFileAsData(data)))
        return "The file cannot be read.";
    return read(data, importNotes, grid);
}

// Loads each atomic once into a plain array, so a setting changed during an import cannot affect
// the hits still to be read.
std::array<uint8_t, NumTracks> KXManager::getMidiImportNotes() const
{
    std::array<uint8_t, NumTracks> importNotes{};
    for (int t = 0; t < NumTracks; ++t)
        importNotes[(size_t)t] = midiManager.midiImportNotes[(size_t)t].load();
    return importNotes;
}

bool KXManager::importMidiFile(const juce::File& file)
{
    KXMidiFileImport::Grid grid;
    const auto problem = KXMidiFileImport::readFile(file, getMidiImportNotes(), grid);
    return applyMidiImport(file, problem, grid);
}

bool KXManager::applyMidiImport(const juce::File& file, const juce::String& problem,
                                const KXMidiFileImport::Grid& grid)
{
    if (problem.isNotEmpty())
    {
        popupController->addPopupMessage(KXPopupType::emptyError, "Failed to import MIDI file " +
                                                                      file.getFileName() + ":\r\n" + problem);
        return false;
    }

    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *tracks[(size_t)t];
        // A locked track keeps its steps, and its row of the grid is discarded.
        if (track.isLockTrack())
            continue;
        track.reset();
        const bool fixedPitch = lockMidiOutputNotes.load();
        // Used only while the output notes are locked. It is taken after the reset and limited to
        // the MIDI range 0 to 127.
        const auto pitch =
            (uint8_t)juce::jlimit(0, 127, (int)track.getDice().getFixedValue(KXSequencerMode::Pitch));
        for (uint8_t i = 0; i < NumSteps; ++i)
        {
            // Steps without a hit are written too, so the whole row comes from the grid. The fixed
            // pitch follows setStep so that it has the last word.
            track.setStep(i, grid[(size_t)t][i]);
            if (fixedPitch)
                track.setStepPitch(i, pitch);
        }
    }
    return true;
}
