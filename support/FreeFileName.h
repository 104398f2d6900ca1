#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vek
{
// The first name in folder that nothing uses yet: stem + extension, then "stem (2)" + extension,
// "stem (3)" + extension and so on. extension includes its dot (or is empty).
juce::File firstFreeFile(const juce::File& folder, const juce::String& stem, const juce::String& extension);
// The same, also passing over names isTaken claims (e.g. files about to be written there).
juce::File firstFreeFile(const juce::File& folder, const juce::String& stem, const juce::String& extension,
                         const std::function<bool(const juce::File&)>& isTaken);

// The longest file name, in bytes of UTF-8, that the volume holding folder takes (the folder need not
// exist yet: its nearest existing parent is asked).
size_t maxFileNameBytes(const juce::File& folder);
} // namespace vek
