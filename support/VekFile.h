#pragma once

#include <juce_core/juce_core.h>

namespace vek
{
// A sample location: copied by value into jobs and records; only the file part is ever opened.
struct File
{
    juce::URL url;
    juce::File file;

    File() = default;
    explicit File(const juce::File& f) : url(f), file(f) {}

    bool isEmpty() const { return file == juce::File(); }
    bool operator==(const File& other) const { return file == other.file; }
    bool operator!=(const File& other) const { return !(*this == other); }
};
} // namespace vek
