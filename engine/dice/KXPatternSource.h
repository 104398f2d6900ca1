#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

#include "support/RecursiveMutex.h"

// What the pattern picker needs of a preset library: the generator index (complexity level ->
// genre -> preset keys), the genres selected to steer generation, the SMART presets, and the file
// of a preset. The preset library implements it; tests use a small one of their own.
class KXPatternSource
{
public:
    virtual ~KXPatternSource() = default;

    // Every change of the index, the genre selection or the SMART marks holds this lock, so the
    // picker holds it while it reads them and no change can overlap a pick.
    virtual vek::RecursiveMutex& getIndexLock() const = 0;

    // The rest of the index reads are made with the index lock held.
    virtual bool isIndexEmpty() const = 0;
    // Changes whenever a preset enters or leaves the index (or a genre selection changes), so that
    // candidate lists cached from an older index are never used.
    virtual uint64_t getIndexVersion() const = 0;
    // The levels that hold presets, ascending.
    virtual void getIndexLevels(std::vector<int>& levels) const = 0;
    // The genres selected for A.I. generation.
    virtual void getSelectedGenres(std::vector<uint8_t>& genres) const = 0;
    // Appends the keys filed under the genre at the level; false when the level has no such genre.
    virtual bool appendGenreKeys(int level, uint8_t genre, std::vector<juce::String>& keys) const = 0;
    // Appends the keys of every genre of the level, genre by genre.
    virtual void appendLevelKeys(int level, std::vector<juce::String>& keys) const = 0;
    // Appends the SMART presets, in any order.
    virtual void appendSmartPresets(std::vector<juce::String>& keys) const = 0;

    // Any thread, no lock needed.
    virtual juce::File getPresetFile(const juce::String& key) const = 0;
    virtual juce::String getPresetDisplayName(const juce::String& key) const = 0;
};
