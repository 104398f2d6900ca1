#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "library/KXPresetManager.h"
#include "ui/browser/KXPlainButtonLAF.h"
#include "ui/browser/KXPresetRowLooks.h"

class KXManager;
class KXPopupController;
class KXTagSelectorPanel;

namespace vek
{
class ViewportDragScroller;
}

// The presets of the preset browser's current folder, filtered by its search text and genre filter,
// one row per preset under an invisible root. A row opens to show its genre tags, partial loads and
// samples. The list also steps to the preset before or after the current one for the previous/next
// commands. Message thread only.
class KXPresetList : public juce::TreeView, public KXPresetManager::Listener, private juce::AsyncUpdater
{
public:
    class RootItem;
    class PresetItem;

    KXPresetList(KXManager& manager, KXTagSelectorPanel* tagSelector);
    ~KXPresetList() override;

    // Builds the rows again. With keepSelection the first selected row stays selected (and open).
    // Rows that would come out the same are kept (their flags brought up to date), otherwise every
    // row is made anew. Asked from inside a row's own callback, it runs right after that callback
    // instead, since it may destroy the row.
    void rebuild(bool keepSelection);
    // The same after the current event in every case.
    void rebuildLater(bool keepSelection);
    bool isRebuildPending() const { return isUpdatePending(); }

    // Makes the row of key the only selected row and scrolls it into view.
    void scrollToPreset(const juce::String& key);
    // Loads the preset delta rows before or after the current one, wrapping around; the first row's
    // when the current preset is not listed. Nothing without rows.
    void selectRelative(int8_t delta);

    // The keys of the rows and of the selected rows, in list order.
    std::vector<juce::String> getRowKeys() const;
    std::vector<juce::String> getSelectedKeys() const;
    PresetItem* getRow(int index) const;
    PresetItem* findRow(const juce::String& key) const;
    int getNumRows() const;

    // Asks to delete the first selected row's preset (with confirmation); factory rows are kept.
    void deleteSelectedPreset();

    std::function<void()> onPresetDoubleClicked;
    // Row heights are percentages of this (pixels); set by the owner's layout, 0 until then (rows
    // then take a nominal height). The rows follow a change when the list is resized or rebuilt.
    int rowReferenceHeight = 0;
    static constexpr int nominalReferenceHeight = 600;
    int getRowReferenceHeight() const { return rowReferenceHeight > 0 ? rowReferenceHeight : nominalReferenceHeight; }

    // Shared by the rows.
    KXManager& manager;
    KXPresetManager& presets;
    KXPopupController& popups;
    KXPlainButtonLAF plainButtonLook;
    KXPresetTagComboLAF tagButtonLook;
    KXTagSelectorPanel* tagSelector;
    std::unique_ptr<vek::ViewportDragScroller> dragScroller;
    bool isDraggingRows = false;

    // Rows wrap their own event handlers in this, so a rebuild they cause waits until they return.
    struct RowCallbackScope
    {
        explicit RowCallbackScope(KXPresetList& l) : list(l) { ++list.rowCallbackDepth; }
        ~RowCallbackScope() { --list.rowCallbackDepth; }
        KXPresetList& list;
    };

    // Nothing dragged over the list is taken, so it shows no insertion marker and doesn't scroll.
    void fileDragMove(const juce::StringArray&, int, int) override {}
    void itemDragMove(const SourceDetails&) override {}
    // Delete erases the selected row's preset, never another one.
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;

    // KXPresetManager::Listener
    void browserFolderChanged() override;
    void favoritesChanged() override;
    void smartChanged() override;
    void presetFilterChanged() override;
    void contentRescanned() override;

    // Sorts the rows again by key (after a rename), keeping them and their components.
    void sortRows();

private:
    void handleAsyncUpdate() override;
    // The keys of the browser folder in list order, before the filter; favourite/smart flags
    // are implied by the folder.
    std::vector<juce::String> collectFolderKeys() const;
    // The rows the folder and filter give now, with their flags.
    struct PlannedRow;
    std::vector<PlannedRow> planRows() const;
    // Brings the rows up to date in place when they hold exactly the planned keys; false otherwise.
    bool refreshRowsInPlace(const std::vector<PlannedRow>& plan, bool keepSelection);

    // Lays the rows out again when the reference height changed since they were laid out.
    void layOutRows();

    std::unique_ptr<RootItem> root;
    int laidOutReferenceHeight = 0;
    int rowCallbackDepth = 0;
    bool pendingKeepSelection = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXPresetList)
};
