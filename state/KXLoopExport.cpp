#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "state/KXMidiFileWriter.h"
#include "state/KXOfflineProcessor.h"
#include "support/AtomicFileWriter.h"

juce::File KXManager::uniqueFile(const juce::File& folder, const juce::String& stem,
                                 const juce::String& extension)
{
    auto file = folder.getChildFile(stem + extension);
    for (int counter = 2; file.exists(); ++counter)
        file = folder.getChildFile(stem + "_" + juce::String(counter) + extension);
    return file;
}

juce::File KXManager::nextExportedLoopFile(juce::Time when)
{
    return uniqueFile(KXLibraryLocations::get().getExportedLoopsFolder(),
                      when.formatted("loop_%Y-%m-%d_%H-%M-%S"), ".wav");
}

juce::File KXManager::nextExportedSequenceFile(juce::Time when)
{
    return uniqueFile(juce::File::getSpecialLocation(juce::File::tempDirectory),
                      when.formatted("seq_%Y-%m-%d_%H-%M"), ".mid");
}

bool KXManager::exportAudio(uint8_t track, const juce::File& file, std::function<void()> onFinished)
{
    auto target = file;
    if (target == juce::File())
    {
        target = nextExportedLoopFile();
        // A library folder that has lost its exports folder gets it back; a failure shows at the write.
        target.getParentDirectory().createDirectory();
    }
    // The renderer copies the tracks under the callback lock itself and replaces the file only when
    // the render has finished.
    return offlineProcessor->renderToFile(track, target, std::move(onFinished));
}

bool KXManager::exportMidi(const juce::File& file, uint8_t track)
{
    if (track > NumTracks)
        return false;

    juce::MidiMessageSequence sequence;
    {
        // The patterns are read in one consistent state; the file is written after the lock is gone,
        // so no audio block waits for the disk.
        const auto* callbackLock = getCallbackLock();
        const juce::CriticalSection noModelLock;
        const juce::ScopedLock modelLock(callbackLock != nullptr ? *callbackLock : noModelLock);

        sequence.addEvent(KXMidiFileWriter::tempoEvent(playhead->tempo));
        if (track != 0)
            tracks[(size_t)(track - 1)]->writeMidiPattern(sequence);
        else
        {
            juce::MidiMessageSequence scratch;
            for (auto& t : tracks)
            {
                if (t->isMute())
                    continue;
                t->writeMidiPattern(scratch);
                sequence.addSequence(scratch, 0.0);
                // Two tracks on one channel and key: each note is closed before the next one starts.
                sequence.updateMatchedPairs();
                scratch.clear();
            }
        }
    }

    const auto target = file == juce::File() ? nextExportedSequenceFile() : file;
    const auto bytes = KXMidiFileWriter::write(sequence, track == 0 ? 1 : 0);
    if (vek::AtomicFileWriter::write(target, bytes))
        return true;
    popupController->addPopupMessage(KXPopupType::audioMidiExportError, {});
    return false;
}
