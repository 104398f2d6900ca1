#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "support/RecursiveMutex.h"

class KXManager;

// The preset library. For now it holds what the instrument state needs: the current preset, the
// preview in progress and the genres selected for A.I. generation.
class KXPresetManager
{
public:
    static constexpr size_t maxGenreRandomTags = 3;

    explicit KXPresetManager(KXManager& manager);

    // Key of the current preset; empty when none.
    juce::String getCurrentPreset() const;
    // Makes the key the current preset and ends a preview.
    void restoreLoadedPreset(const juce::String& key);

    // Audio thread: a preset preview runs, so the transport does not follow the host.
    bool isPreviewing() const { return previewing.load(std::memory_order_acquire); }

    // Selects or clears a genre for A.I. generation. A fourth selection first clears the one made
    // last; the first selection switches the A.I. switch on (and so the dice mode to Random).
    void toggleGenreRandomTag(uint8_t genre, bool selected);
    bool hasGenreRandomTags() const;
    // The selected genres in ascending id order.
    std::vector<uint8_t> getSelectedGenreRandomTags() const;
    // Replaces the selection by a stored one (same replacement rule), leaving the A.I. switch and
    // the dice mode alone: a restored instrument keeps the modes it was saved with.
    void restoreGenreRandomTags(const std::vector<uint8_t>& genres);

private:
    void select(uint8_t genre);

    KXManager& manager;
    mutable vek::RecursiveMutex contentMutex;
    juce::String currentPreset;
    juce::String previewedPreset;
    std::atomic<bool> previewing{false};
    std::map<uint8_t, bool> genreRandomTags;
    std::vector<uint8_t> selectionOrder; // the selected genres, oldest first

    JUCE_DECLARE_NON_COPYABLE(KXPresetManager)
};
