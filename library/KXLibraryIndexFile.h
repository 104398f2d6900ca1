#pragma once

#include "library/KXPackRecord.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The preset library index "library.kxb": the download offer, the favourite and SMART marks, the
// packs and what the installed factory sound set left in the factory folder. The preset files themselves are found by scanning the preset folders.
namespace KXLibraryIndexFile
{
// What one write stores, copied from the library when the save is queued.
struct Snapshot
{
    struct Pack
    {
        juce::String name, author, description, image;
        std::vector<juce::String> presets;
        // The sample files the pack's import created, as paths below "Imported Samples"; none in a
        // record written before the list was kept.
        std::optional<std::vector<juce::String>> samples;
    };

    bool shouldDownloadFactory = true;
    std::vector<juce::String> favorites;
    std::vector<juce::String> smart;
    std::vector<Pack> packs;
    // Files the factory preset folder held when the factory sound set was installed; 0: never
    // installed. Written only when set.
    uint32_t factoryFileCount = 0;
};

// Writes the whole document; false when the stream refused bytes.
bool write(juce::OutputStream& out, const Snapshot& snapshot);

// What a read recovered. Reading stops at the first damaged element: the parts before it are set,
// the part it damaged holds what was read of it, the parts after it stay empty (left as they were).
struct Contents
{
    bool headerRead = false;
    std::optional<bool> shouldDownloadFactory;
    std::optional<KXPresetKeySet> favorites;
    std::optional<KXPresetKeySet> smart;
    std::optional<std::vector<Snapshot::Pack>> packs;
    std::optional<uint32_t> factoryFileCount;
};

Contents read(const void* data, size_t numBytes);
} // namespace KXLibraryIndexFile
