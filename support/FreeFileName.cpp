#include "support/FreeFileName.h"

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
    for (int n = 2; file.exists() || isTaken(file); ++n)
        file = folder.getChildFile(stem + " (" + juce::String(n) + ")" + extension);
    return file;
}
} // namespace vek
