#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "library/KXPresetManager.h"

class KXManager;

// The presets of the preset browser's current folder, filtered by its search text and genre filter,
// one row per preset under an invisible root. It also steps to the preset before or after the
// current one for the previous/next commands. Message thread only.
class KXPresetList : public juce::TreeView, public KXPresetManager::Listener
{
public:
    explicit KXPresetList(KXManager& manager);
    ~KXPresetList() override;

    // Builds every row again. With keepSelection the first selected row stays selected.
    void rebuild(bool keepSelection);
    // Makes the row of key the only selected row and scrolls it into view.
    void scrollToPreset(const juce::String& key);
    // Loads the preset delta rows before or after the current one, wrapping around; the first row's
    // when the current preset is not listed. Nothing without rows.
    void selectRelative(int8_t delta);

    // The keys of the rows, in list order.
    std::vector<juce::String> getRowKeys() const;

    // Row heights are fractions of this (pixels); set by the owner's layout, 0 until then.
    int rowReferenceHeight = 0;

    // Nothing dragged over the list is taken, so it shows no insertion marker and doesn't scroll.
    void fileDragMove(const juce::StringArray&, int, int) override {}
    void itemDragMove(const SourceDetails&) override {}

    // KXPresetManager::Listener
    void browserFolderChanged() override;
    void favoritesChanged() override;
    void smartChanged() override;
    void presetFilterChanged() override;
    void currentPresetChanged(juce::String key) override;

private:
    class RootItem;
    class PresetItem;

    // The keys of the browser folder in list order, before the filter.
    std::vector<juce::String> collectFolderKeys() const;
    PresetItem* getRow(int index) const;

    KXPresetManager& presets;
    std::unique_ptr<RootItem> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXPresetList)
};
