/*
 * Probes the disk for an unused file name and a volume's name length limit; it creates nothing, so
 * a returned name is not reserved.
 */
#include "support/FreeFileName.h"

#include <unistd.h>

namespace vek
{
juce::File firstFreeFile(const juce::File& folder, const juce::String& stem, const juce::String& extension)
{
    return firstFreeFile(folder, stem, extension, [](const juce::File&) { return false; });
}

juce::File firstFreeFile(const juce::File& folder, const juce::String& stem, const juce::String& extension,
                         const std::function<bool(const juce::File&)>& isTaken)
{
    auto file = folder.getChildFile(stem + extension);
    // An existing folder blocks a name too; with "a.wav" and "a (2).wav" present, the result is "a
    // (3).wav".
    for (int n = 2; file.exists() || isTaken(file); ++n)
        file = folder.getChildFile(stem + " (" + juce::String(n) + ")" + extension);
    return file;
}

size_t maxFileNameBytes(const juce::File& folder)
{
    constexpr size_t usual = 255; // what the common Linux file systems take
    auto existing = folder;
    // The root is its own parent, so the last comparison ends the climb there.
    while (existing.getFullPathName().isNotEmpty() && !existing.isDirectory() &&
           existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    const long limit =
        existing.isDirectory() ? ::pathconf(existing.getFullPathName().toRawUTF8(), _PC_NAME_MAX) : -1;
    // pathconf gives -1 on an error or when there is no limit; both fall back to 255.
    return limit > 0 ? (size_t)limit : usual;
}
} // namespace vek
