/*
 * Lists the presets of the browser's folder as a flat tree and keeps the rows in step with the
 * preset manager. A rebuild first makes a plan of filtered keys and flags; if the plan matches the
 * rows on show they are updated in place, otherwise a new root replaces the old one. Rebuilds
 * asked for during a row callback are queued and merged into one. A rebuild may delete rows, so
 * code that loads or removes a preset works from a copy of the key, not from the row.
 */
#include "ui/browser/KXPresetList.h"

#include "library/KXPresetKeys.h"
#include "state/KXManager.h"
#include "support/gui/ViewportDragScroller.h"
#include "ui/browser/KXPresetRow.h"

KXPresetList::KXPresetList(KXManager& m, KXTagSelectorPanel* tags)
    : manager(m), presets(m.getPresetManager()), popups(m.getPopupController()), tagSelector(tags)
{
    plainButtonLook.backgroundColourOn = juce::Colour(0xff343548);
    plainButtonLook.backgroundColour = juce::Colour(0xff343548);
    plainButtonLook.fontHeightPercent = 42;
    plainButtonLook.cornerRadiusPercent = 15;
    tagButtonLook.drawOutline = true;
    tagButtonLook.drawArrow = true;
    tagButtonLook.fontHeightPercent = 60.0f;

    setOpaque(true);
    setRootItemVisible(false);
    setOpenCloseButtonsVisible(false);
    setMultiSelectEnabled(true);
    setColour(juce::TreeView::backgroundColourId, juce::Colour(0xff252533));
    if (auto* viewport = getViewport())
    {
        viewport->setScrollBarsShown(true, false, false, false);
        viewport->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff9398b7));
        dragScroller = std::make_unique<vek::ViewportDragScroller>(*viewport);
    }
    presets.addListener(this);
}

KXPresetList::~KXPresetList()
{
    // A queued rebuild must not run on a dying list. The tree view holds only a plain pointer to
    // the root, so the root is detached before it is freed.
    cancelPendingUpdate();
    presets.removeListener(this);
    setRootItem(nullptr);
    root.reset();
}

// Returns copies of the keys, so the caller can go through them after the content lock is
// released.
std::vector<juce::String> KXPresetList::collectFolderKeys() const
{
    std::vector<juce::String> keys;
    const auto append = [&keys](const KXPresetKeySet& set) { keys.insert(keys.end(), set.begin(), set.end()); };

    // A pack import rebuilds the sets on a pool thread.
    const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
    switch (presets.browserFolder)
    {
    case KXPresetManager::Favorite: append(presets.favoritePresets); break;
    case KXPresetManager::Smart: append(presets.smartPresets); break;
    case KXPresetManager::Pack:
    {
        // An index outside the pack list gives an empty list of rows.
        const int pack = presets.browserPackIndex;
        if (pack >= 0 && pack < (int)presets.packList.size())
            append(presets.packList[(size_t)pack]->presets);
        break;
    }
    case KXPresetManager::Factory: append(presets.factoryPresets); break;
    case KXPresetManager::User: append(presets.userPresets); break;
    case KXPresetManager::All:
    default:
        append(presets.factoryPresets);
        append(presets.userPresets);
        // A pack may also hold factory and user presets: those are listed above already.
        for (const auto& pack : presets.packList)
            for (const auto& key : pack->presets)
                if (KXPresetKeys::isImportedKey(key))
                    keys.push_back(key);
        break;
    }
    return keys;
}

// One row as it should appear, worked out before any row is touched, so it can be compared with
// the rows on show.
struct KXPresetList::PlannedRow
{
    juce::String key;
    PresetItem::Flags flags;
};

std::vector<KXPresetList::PlannedRow> KXPresetList::planRows() const
{
    const auto folder = presets.browserFolder;
    const auto current = presets.getCurrentPresetKey();
    const auto previewed = presets.getPreviewedPresetKey();
    std::vector<PlannedRow> plan;
    // The filter reads the index, not the files.
    for (auto& key : collectFolderKeys())
    {
        if (!presets.passesFilter(key))
            continue;
        // In the Favourite and SMART folders the flag is set from the folder itself; elsewhere it
        // comes from the sets below.
        PresetItem::Flags flags{key == current, key == previewed, folder == KXPresetManager::Favorite,
                                folder == KXPresetManager::Smart};
        {
            // The lock is taken for each key in turn and is not held by this method while the
            // filter runs.
            const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
            flags.isFavorite = flags.isFavorite || presets.favoritePresets.count(key) != 0;
            flags.isSmart = flags.isSmart || presets.smartPresets.count(key) != 0;
        }
        plan.push_back({std::move(key), flags});
    }
    return plan;
}

// Returns false with the rows untouched when the plan differs in length, keys or order; the checks
// all come before the first change. On success the row objects survive.
bool KXPresetList::refreshRowsInPlace(const std::vector<PlannedRow>& plan, bool keepSelection)
{
    if (root == nullptr || getNumRows() != (int)plan.size())
        return false;
    for (size_t i = 0; i < plan.size(); ++i)
        if (auto* row = getRow((int)i); row == nullptr || row->key != plan[i].key)
            return false;

    // What a fresh build would leave: the first selected row (open as it was) when keeping the
    // selection, no selection and every row closed otherwise.
    bool kept = false;
    for (size_t i = 0; i < plan.size(); ++i)
    {
        auto* row = getRow((int)i);
        // With rows 2 and 5 selected, keeping the selection leaves row 2 and deselects row 5;
        // otherwise both are deselected.
        if (row->isSelected() && (!keepSelection || kept))
            row->setSelected(false, false, juce::sendNotification);
        else if (row->isSelected())
            kept = true;
        // Also catches a row still animating, which would otherwise go on moving after losing its
        // selection.
        if (!row->isSelected() && (row->isOpen() || row->isAnimating()))
            row->closeWithoutAnimation();
        row->setFlags(plan[i].flags);
    }
    return true;
}

void KXPresetList::rebuild(bool keepSelection)
{
    // Rebuilding can delete the very row whose callback is still running, so it waits until the
    // message loop comes round.
    if (rowCallbackDepth > 0)
        return rebuildLater(keepSelection);
    if (isUpdatePending())
    {
        // This rebuild does what the queued one would.
        keepSelection = keepSelection && pendingKeepSelection;
        cancelPendingUpdate();
        // True is the neutral start for the next merge, as requests are combined with "and".
        pendingKeepSelection = true;
    }

    auto* viewport = getViewport();
    // Read before the rows change, since swapping the root can move the view; it is put back at
    // the end on both paths.
    const int viewY = viewport != nullptr ? viewport->getViewPositionY() : 0;
    const auto plan = planRows();
    if (refreshRowsInPlace(plan, keepSelection))
    {
        layOutRows();
        if (viewport != nullptr)
            viewport->setViewPosition(viewport->getViewPositionX(), viewY);
        return;
    }

    // Only the key and open state of the first selected row are carried over, because the row
    // itself is about to be deleted.
    juce::String selectedKey;
    bool selectedWasOpen = false;
    if (keepSelection)
        if (auto* selected = dynamic_cast<PresetItem*>(getSelectedItem(0)))
        {
            selectedKey = selected->key;
            selectedWasOpen = selected->isOpen();
        }

    auto newRoot = std::make_unique<RootItem>();
    PresetItem* reselect = nullptr;
    for (const auto& planned : plan)
    {
        auto* row = new PresetItem(*this, planned.key, planned.flags);
        // The root takes ownership of the row.
        newRoot->addSubItem(row);
        // The same imported key can be listed by more than one pack; the first match is taken.
        if (reselect == nullptr && selectedKey.isNotEmpty() && planned.key == selectedKey)
            reselect = row;
    }

    // The old root must stay alive until the tree view has switched to the new one, because the
    // view still refers to it during the change.
    auto oldRoot = std::move(root);
    root = std::move(newRoot);
    // The new rows are laid out at the current height, so the next layout pass need not attach the
    // root again.
    laidOutReferenceHeight = rowReferenceHeight;
    setRootItem(root.get());
    oldRoot.reset();

    if (reselect != nullptr)
    {
        reselect->setSelected(true, false, juce::sendNotification);
        if (selectedWasOpen)
            reselect->openWithoutAnimation();
    }

    if (viewport != nullptr)
        viewport->setViewPosition(viewport->getViewPositionX(), viewY);
}

void KXPresetList::rebuildLater(bool keepSelection)
{
    // One request to drop the selection wins over the others: keep, drop, keep ends as drop. With
    // nothing queued, the new request decides alone.
    pendingKeepSelection = (isUpdatePending() ? pendingKeepSelection : true) && keepSelection;
    triggerAsyncUpdate();
}

void KXPresetList::handleAsyncUpdate()
{
    // Copied and reset first, because the rebuild may queue another one, which must start from a
    // fresh flag.
    const bool keep = pendingKeepSelection;
    pendingKeepSelection = true;
    rebuild(keep);
}

void KXPresetList::layOutRows()
{
    if (root == nullptr || laidOutReferenceHeight == rowReferenceHeight)
        return;
    // The tree keeps the row heights it last laid out; given the root again it takes the new ones
    // at once, before a resize makes row components for rows it still thinks are visible.
    laidOutReferenceHeight = rowReferenceHeight;
    // Setting the same root again would do nothing, so it is taken out first.
    setRootItem(nullptr);
    setRootItem(root.get());
}

void KXPresetList::resized()
{
    // Must come before the base class lays out the rows, which would otherwise work with the old
    // heights.
    layOutRows();
    juce::TreeView::resized();
}

int KXPresetList::getNumRows() const
{
    return root != nullptr ? root->getNumSubItems() : 0;
}

// Gives null when there is no root or the index is out of range.
KXPresetList::PresetItem* KXPresetList::getRow(int index) const
{
    return root != nullptr ? dynamic_cast<PresetItem*>(root->getSubItem(index)) : nullptr;
}

KXPresetList::PresetItem* KXPresetList::findRow(const juce::String& key) const
{
    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = getRow(i); row != nullptr && row->key == key)
            return row;
    return nullptr;
}

std::vector<juce::String> KXPresetList::getRowKeys() const
{
    std::vector<juce::String> keys;
    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = getRow(i))
            keys.push_back(row->key);
    return keys;
}

std::vector<juce::String> KXPresetList::getSelectedKeys() const
{
    std::vector<juce::String> keys;
    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = getRow(i); row != nullptr && row->isSelected())
            keys.push_back(row->key);
    return keys;
}

// An empty or unlisted key leaves the selection and scroll position alone.
void KXPresetList::scrollToPreset(const juce::String& key)
{
    if (key.isEmpty())
        return;
    if (auto* row = findRow(key))
    {
        row->selectOnly();
        scrollToKeepItemVisible(row);
    }
}

void KXPresetList::selectRelative(int8_t delta)
{
    const int n = getNumRows();
    if (n == 0)
        return;

    // Steps from the current preset, not from the selected row.
    const auto current = presets.getCurrentPresetKey();
    int target = 0; // the first row when the current preset is not listed
    for (int i = 0; i < n; ++i)
        if (auto* row = getRow(i); row != nullptr && row->key == current)
        {
            // Wraps at both ends. The remainder can be negative in C++, hence the added n: with 5
            // rows, stepping -1 from row 0 gives -1, then 4, the last row.
            target = ((i + delta) % n + n) % n;
            break;
        }

    // Copied: loading may make the owner rebuild the rows.
    if (auto* row = getRow(target))
    {
        const juce::String key = row->key;
        presets.loadPreset(key, LoadingMode::Everything);
    }
}

void KXPresetList::sortRows()
{
    if (root == nullptr)
        return;
    struct Order
    {
        static int compareElements(juce::TreeViewItem* a, juce::TreeViewItem* b)
        {
            // Natural order ignores case and compares digits as numbers, so "Kit 2" comes before
            // "kit 10".
            return a->getUniqueName().compareNatural(b->getUniqueName(), false);
        }
    } order;
    root->sortSubItems(order);
    root->treeHasChanged();
}

// Acts on the first selected row only, and does nothing if that is a factory preset.
void KXPresetList::deleteSelectedPreset()
{
    for (int i = 0; i < getNumRows(); ++i)
    {
        auto* row = getRow(i);
        if (row == nullptr || !row->isSelected())
            continue;
        if (row->isFactory)
            return;
        const auto key = row->key;
        auto* presetManager = &presets;
        // The answer arrives later, when the list may be gone, so it is held by a pointer that
        // turns null. The preset is removed either way; only the rebuild needs the list.
        juce::Component::SafePointer<KXPresetList> safeList(this);
        popups.addPopupMessage(KXPopupType::confirmDeletePreset, row->displayName,
                               [key, presetManager, safeList](int answer)
                               {
                                   if (answer == 0)
                                       return;
                                   presetManager->removePreset(key, false, true);
                                   if (safeList != nullptr)
                                       safeList->rebuild(false);
                               });
        return;
    }
}

bool KXPresetList::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::deleteKey)
    {
        // The delete key counts as handled even when nothing could be deleted.
        deleteSelectedPreset();
        return true;
    }
    return juce::TreeView::keyPressed(key);
}

void KXPresetList::browserFolderChanged()
{
    // The new folder's rows must exist before the current preset can be found and selected among
    // them.
    rebuild(false);
    scrollToPreset(presets.getCurrentPresetKey());
}

void KXPresetList::favoritesChanged()
{
    // In this folder the favourites decide which rows exist, so the list itself has to change.
    if (presets.browserFolder == KXPresetManager::Favorite)
        rebuild(true);
}

void KXPresetList::smartChanged()
{
    if (presets.browserFolder == KXPresetManager::Smart)
        rebuild(true);
}

void KXPresetList::presetFilterChanged()
{
    // A hidden list skips the work and keeps its old rows.
    if (isVisible())
        rebuild(true);
}

void KXPresetList::contentRescanned()
{
    if (isVisible())
        rebuild(true);
}
