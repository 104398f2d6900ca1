#pragma once

#include <juce_core/juce_core.h>

// What the sequencer makes of files dragged from the desktop.
namespace kxdrop
{
// True when the file's extension, compared whole and ignoring case, is one of the wildcard's
// ("*.wav;*.aiff" ...). A file without an extension is never audio.
bool hasAudioExtension(const juce::String& path, const juce::String& audioWildcard);

// The extensions of an audio wildcard, read once, for testing many paths against it.
class AudioExtensions
{
public:
    explicit AudioExtensions(const juce::String& audioWildcard);
    // The same test as hasAudioExtension.
    bool matches(const juce::String& path) const;

private:
    juce::StringArray extensions; // with their dots
};

// True when the file may be imported as a standard MIDI file: not larger than the import reads, and
// either parsed in full (files up to fullParseLimit bytes) or starting with a MIDI file header
// (larger ones, which are parsed when they are imported).
bool isImportableMidiFile(const juce::File& file, int64_t fullParseLimit);
} // namespace kxdrop
