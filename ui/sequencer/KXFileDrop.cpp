/*
 * Decides which dropped files count as audio, by extension, and which as MIDI, by content. The
 * wildcard is turned once into a list of dotted extensions, against which paths are compared.
 */
#include "ui/sequencer/KXFileDrop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "state/KXMidiFileImport.h"

namespace kxdrop
{
bool hasAudioExtension(const juce::String& path, const juce::String& audioWildcard)
{
    return AudioExtensions(audioWildcard).matches(path);
}

AudioExtensions::AudioExtensions(const juce::String& audioWildcard)
{
    for (auto pattern : juce::StringArray::fromTokens(audioWildcard, ";,", {}))
    {
        pattern = pattern.trim();
        // "*.wav" becomes ".wav"; a bare "*" becomes empty, and the length test below drops it.
        if (pattern.startsWithChar('*'))
            pattern = pattern.substring(1);
        if (pattern.length() >= 2 && pattern.startsWithChar('.'))
            extensions.addIfNotAlreadyThere(pattern, true);
    }
}

bool AudioExtensions::matches(const juce::String& path) const
{
    const auto extension = juce::File::createFileWithoutCheckingPath(path).getFileExtension();
    // A name ending in a dot gives ".", which is no extension.
    if (extension.length() < 2)
        return false;
    for (const auto& e : extensions)
        if (e.equalsIgnoreCase(extension))
            return true;
    return false;
}

bool isImportableMidiFile(const juce::File& file, int64_t fullParseLimit)
{
    const auto size = file.getSize();
    if (!file.existsAsFile() || size <= 0 || size > KXMidiFileImport::maxFileSize)
        return false;
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return false;
    // Above the limit four bytes are read instead of the whole file, so a large file costs little
    // to test.
    if (size > fullParseLimit)
    {
        char magic[4] = {};
        return stream.read(magic, 4) == 4 && (juce::String(magic, 4) == "MThd" || juce::String(magic, 4) == "RIFF");
    }
    juce::MidiFile midi;
    return midi.readFrom(stream, true);
}
} // namespace kxdrop
