#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "library/KXSampleManager.h"
#include "support/VekFile.h"
#include "ui/browser/KXSampleFolderScan.h"

class KXManager;
class KXDrawableButton;

namespace vek
{
class ViewportDragScroller;
}

// The samples browser: one row per audio file of the sample manager's browser folder whose name
// holds the search text. A row previews its sample while its play button is held, marks it as a
// favourite, shows it in the file manager, leaves the user samples (User Samples view), loads it into
// the selected track on a double-click and drags out as "sf" + its path.
//
// The folders are read on the pool, once per folder, never on the message thread: a folder change
// starts a scan and the rows appear when it ends. The search text and changes of the user samples
// or favourites filter the files already read.
class KXSampleList : public juce::TreeView, private KXSampleManager::Listener
{
public:
    class RootItem;
    class SampleItem;

    explicit KXSampleList(KXManager& manager);
    ~KXSampleList() override;

    // Lists the browser folder's files again. Folders already read for the same browser folder are
    // not read again; a different folder starts a scan and the rows follow when it ends.
    void rebuild(bool keepSelection);
    // Forgets what was read and reads the browser folder again (the library page opening).
    void rescan();
    bool isScanning() const { return scan != nullptr; }

    int getNumRows() const;
    SampleItem* getRow(int index) const;
    // The row's component while the row is in view; brought into view on the way.
    juce::Component* getRowComponent(int index);

    bool keyPressed(const juce::KeyPress&) override;
    void paintOverChildren(juce::Graphics&) override;
    // No insertion marker is ever drawn: nothing can be dropped on the list.
    void fileDragMove(const juce::StringArray&, int, int) override {}
    void itemDragMove(const SourceDetails&) override {}

    juce::String searchText;
    std::function<void()> onSampleDoubleClicked;

    KXManager& manager;
    KXSampleManager& samples;

private:
    friend class SampleItem;
public:
    struct Scan; // shared with the pool job that reads the folders

private:
    struct Key
    {
        int folder = -1;
        juce::String location, library;
        bool operator==(const Key& o) const
        {
            return folder == o.folder && location == o.location && library == o.library;
        }
    };

    Key currentKey() const;
    void startScan(const Key& key, bool keepSelection);
    void scanFinished(const std::shared_ptr<Scan>& finished);
    void fillRows(bool keepSelection);

    void browserFolderChanged() override;
    void userSamplesChanged() override;
    void favoritesChanged() override;

    std::unique_ptr<vek::ViewportDragScroller> dragScroller;
    std::unique_ptr<RootItem> root;
    Key scannedKey;
    kxsamplescan::Result scanned; // the folders of scannedKey
    std::shared_ptr<Scan> scan;   // the scan running now
    bool keepSelectionAfterScan = false;
    juce::String selectionAfterScan; // the selected file when a scan started

public:
    // Pointer state of the rows: presses held and whether a drag or a two-finger scroll runs.
    uint8_t pressCount = 0;
    bool gestureActive = false;
};

class KXSampleList::RootItem : public juce::TreeViewItem
{
public:
    bool mightContainSubItems() override { return true; }
};

class KXSampleList::SampleItem : public juce::TreeViewItem
{
public:
    class SampleComponent;

    SampleItem(KXSampleList& list, juce::File file, juce::String stem, bool isFavorite);

    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return list.getWidth(); }
    int getItemHeight() const override { return (int)(list.getHeight() * 0.07); }
    bool canBeSelected() const override { return true; }
    void itemDoubleClicked(const juce::MouseEvent&) override {}
    juce::String getUniqueName() const override { return file.getFullPathName(); }
    std::unique_ptr<juce::Component> createItemComponent() override;

    // Erases the sample from the user samples (the erase button and the Delete key).
    void erase();
    // The double-click: into the selected track.
    void loadIntoSelectedTrack();

    KXSampleList& list;
    const juce::File file; // made into a vek::File only when used: long lists stay cheap
    const juce::String stem;
    bool isFavorite;
};

class KXSampleList::SampleItem::SampleComponent : public juce::Button
{
public:
    SampleComponent(SampleItem& item, bool withEraseButton);
    ~SampleComponent() override;

    void paintButton(juce::Graphics&, bool, bool) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    // The text a row shows for a name: whole up to 37 characters, else 36 and "..".
    static juce::String shownName(const juce::String& name);
    juce::Rectangle<int> getTextArea() const;

    SampleItem& item;
    const juce::String name;
    std::unique_ptr<KXDrawableButton> playButton, favoriteButton, locateButton, eraseButton;

private:
    void startSampleDrag(const juce::MouseEvent&);
};
