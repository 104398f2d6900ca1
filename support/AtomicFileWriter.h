#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vek
{
// A fresh hidden file beside target whose name does not grow with target's name, so that a target
// whose name is near the file system's limit can still be written through it.
juce::File shortTemporarySibling(const juce::File& target);

// Replaces a file only when its new content was written completely: the content goes to a
// temporary file beside the target, reaches the disk, and is then renamed over the old file.
// On any failure the old file stays as it was and the temporary file is removed.
class AtomicFileWriter
{
public:
    // writeContent returns false to abandon the write (e.g. the document writer reported a failure).
    static bool write(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContent);
    static bool write(const juce::File& target, const void* data, size_t numBytes);
    static bool write(const juce::File& target, const juce::MemoryBlock& data);
};
} // namespace vek
