#include "ui/browser/KXPresetList.h"

#include "library/KXPresetKeys.h"
#include "state/KXManager.h"

namespace
{
constexpr int closedHeightPercent = 7;
// Until the owner's layout sets the reference height.
constexpr int fallbackRowHeight = 24;

const juce::Colour listBackground{0xff252533};
const juce::Colour rowText{0xff9398b7};
const juce::Colour currentRowText{0xffebebeb};
const juce::Colour selectedRow{0xff343548};
} // namespace

class KXPresetList::RootItem : public juce::TreeViewItem
{
public:
    bool mightContainSubItems() override { return true; }
};

class KXPresetList::PresetItem : public juce::TreeViewItem
{
public:
    PresetItem(KXPresetList& l, const juce::String& k)
        : list(l), key(k), displayName(KXPresetKeys::displayNameOf(k))
    {
    }

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return key; }
    int getItemWidth() const override { return list.getWidth(); }
    int getItemHeight() const override
    {
        return list.rowReferenceHeight > 0 ? (int)(list.rowReferenceHeight * closedHeightPercent * 0.01)
                                           : fallbackRowHeight;
    }
    bool canBeSelected() const override { return true; }

    void paintItem(juce::Graphics& g, int width, int height) override
    {
        if (isSelected())
            g.fillAll(selectedRow);
        const bool current = key == list.presets.getCurrentPresetKey();
        g.setColour(current ? currentRowText : rowText);
        g.setFont((float)height * 0.5f);
        g.drawFittedText(displayName, 8, 0, juce::jmax(0, width - 16), height,
                         juce::Justification::centredLeft, 1);
    }

    KXPresetList& list;
    const juce::String key;
    const juce::String displayName;
};

KXPresetList::KXPresetList(KXManager& m) : presets(m.getPresetManager())
{
    setOpaque(true);
    setRootItemVisible(false);
    setOpenCloseButtonsVisible(false);
    setMultiSelectEnabled(true);
    setColour(juce::TreeView::backgroundColourId, listBackground);
    if (auto* viewport = getViewport())
    {
        viewport->setScrollBarsShown(true, false, false, false);
        viewport->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, rowText);
    }
    presets.addListener(this);
}

KXPresetList::~KXPresetList()
{
    presets.removeListener(this);
    setRootItem(nullptr);
    root.reset();
}

std::vector<juce::String> KXPresetList::collectFolderKeys() const
{
    std::vector<juce::String> keys;
    const auto append = [&keys](const KXPresetKeySet& set)
    { keys.insert(keys.end(), set.begin(), set.end()); };

    // A pack import rebuilds the sets on a pool thread.
    const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
    switch (presets.browserFolder)
    {
    case KXPresetManager::Favorite:
        append(presets.favoritePresets);
        break;
    case KXPresetManager::Smart:
        append(presets.smartPresets);
        break;
    case KXPresetManager::Pack:
    {
        const int pack = presets.browserPackIndex;
        if (pack >= 0 && pack < (int)presets.packList.size())
            append(presets.packList[(size_t)pack]->presets);
        break;
    }
    case KXPresetManager::Factory:
        append(presets.factoryPresets);
        break;
    case KXPresetManager::User:
        append(presets.userPresets);
        break;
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

void KXPresetList::rebuild(bool keepSelection)
{
    juce::String selectedKey;
    if (keepSelection)
        if (auto* selected = dynamic_cast<PresetItem*>(getSelectedItem(0)))
            selectedKey = selected->key;

    auto* viewport = getViewport();
    const int viewY = viewport != nullptr ? viewport->getViewPositionY() : 0;

    auto newRoot = std::make_unique<RootItem>();
    std::vector<PresetItem*> reselect;
    // The filter may read preset files: done outside the content lock.
    for (const auto& key : collectFolderKeys())
    {
        if (!presets.passesFilter(key))
            continue;
        auto* row = new PresetItem(*this, key);
        newRoot->addSubItem(row);
        if (selectedKey.isNotEmpty() && key == selectedKey)
            reselect.push_back(row);
    }

    auto oldRoot = std::move(root);
    root = std::move(newRoot);
    setRootItem(root.get());
    oldRoot.reset();

    for (auto* row : reselect)
        row->setSelected(true, false, juce::sendNotification);

    if (viewport != nullptr)
        viewport->setViewPosition(viewport->getViewPositionX(), viewY);
}

KXPresetList::PresetItem* KXPresetList::getRow(int index) const
{
    return root != nullptr ? dynamic_cast<PresetItem*>(root->getSubItem(index)) : nullptr;
}

std::vector<juce::String> KXPresetList::getRowKeys() const
{
    std::vector<juce::String> keys;
    for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
        if (auto* row = getRow(i))
            keys.push_back(row->key);
    return keys;
}

void KXPresetList::scrollToPreset(const juce::String& key)
{
    if (key.isEmpty() || root == nullptr)
        return;
    for (int i = 0; i < root->getNumSubItems(); ++i)
    {
        auto* row = getRow(i);
        if (row != nullptr && row->key == key)
        {
            row->setSelected(true, true, juce::sendNotification);
            scrollToKeepItemVisible(row);
            return;
        }
    }
}

void KXPresetList::selectRelative(int8_t delta)
{
    const int n = root != nullptr ? root->getNumSubItems() : 0;
    if (n == 0)
        return;

    const auto current = presets.getCurrentPresetKey();
    int target = 0; // the first row when the current preset is not listed
    for (int i = 0; i < n; ++i)
    {
        auto* row = getRow(i);
        if (row != nullptr && row->key == current)
        {
            target = ((i + delta) % n + n) % n;
            break;
        }
    }

    // Copied: loading may make the owner rebuild the rows.
    if (auto* row = getRow(target))
    {
        const juce::String key = row->key;
        presets.loadPreset(key, LoadingMode::Everything);
    }
}

void KXPresetList::browserFolderChanged()
{
    rebuild(false);
    scrollToPreset(presets.getCurrentPresetKey());
}

void KXPresetList::favoritesChanged()
{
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
    if (isVisible())
        rebuild(true);
}

void KXPresetList::currentPresetChanged(juce::String)
{
    // The rows mark the current preset.
    repaint();
}
