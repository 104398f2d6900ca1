#pragma once

#include "library/KXPresetKeys.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>
#include <vector>

// One pack of the library: a named group of presets with an author, a description and an image.
struct KXPackRecord
{
    juce::String name;
    juce::String author;
    juce::String description;
    // Sub-folder of "Imported Samples" that holds the pack's samples; not stored in the index.
    juce::String folderName;
    // File stem of the pack image in the image cache, and the image loaded from it.
    std::pair<juce::String, juce::Image> image;
    KXPresetKeySet presets;
    // The sample files this pack's import created, as paths below "Imported Samples": removing the
    // pack with its samples deletes these and nothing else. None for a record read from an index
    // written before the list was kept.
    std::optional<std::vector<juce::String>> importedSamples = std::vector<juce::String>();
};
