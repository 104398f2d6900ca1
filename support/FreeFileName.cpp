#include "support/FreeFileName.h"

namespace vek
{
juce::File firstFreeFile(const juce::File& folder, const juce::String& stem, const juce::String& extension)
{
    auto file = folder.getChildFile(stem + extension);
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile(stem + " (" + juce::String(n) + ")" + extension);
    return file;
}
} // namespace vek
