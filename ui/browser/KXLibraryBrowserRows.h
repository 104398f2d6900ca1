#pragma once

#include <functional>

#include "support/VekFile.h"
#include "ui/browser/KXLibraryPanel.h"

// The two tabs above the trees: a click shows its browser, a double-click the other one.
class KXLibraryPanel::BrowserHeader : public juce::Button
{
public:
    explicit BrowserHeader(bool isSamplesHeader);

    void paintButton(juce::Graphics&, bool, bool) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    std::function<void()> onDoubleClick;
    const bool isSamplesHeader;
};

// A row of the presets-and-packs tree: a preset folder (kinds 0..4), a pack (5), the invisible root
// (16), "Packs" (17), "Create New Pack +" (18), the pack import row (19) or the factory download
// row (20). Choosing a row sets the preset browser's folder; the pack, import and download rows carry
// a component of their own.
class KXLibraryPanel::BrowserPresetItem : public juce::TreeViewItem
{
public:
    class PackComponent;
    class ImportButton;
    class ImportFactoryButton;

    BrowserPresetItem(KXLibraryPanel& panel, int kind, juce::String name, juce::String icon, bool folder,
                      int packIndex = -1);

    bool mightContainSubItems() override { return isFolder; }
    bool canBeSelected() const override { return !isFolder && kind != 19 && kind != 20; }
    int getItemHeight() const override;
    juce::String getUniqueName() const override { return juce::String(kind) + "/" + name; }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;
    void itemDoubleClicked(const juce::MouseEvent&) override {}
    std::unique_ptr<juce::Component> createItemComponent() override;

    // The text of a row: up to 27 characters whole, else the first 26 and "..".
    static juce::String shownName(const juce::String& name);

    KXLibraryPanel& panel;
    const int kind;
    juce::String name;
    juce::String icon;
    const bool isFolder;
    const int packIndex;
    bool dropHighlighted = false;
};

// A pack's row: export and erase buttons, and presets dropped on it join the pack.
class KXLibraryPanel::BrowserPresetItem::PackComponent : public juce::Component, public juce::DragAndDropTarget
{
public:
    explicit PackComponent(BrowserPresetItem& item);

    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

    // Opens the export chooser on a proposed file.
    void chooseTarget(const juce::File& proposed);
    // What the export chooser does with the chosen file (also reached by tests).
    void exportTo(const juce::File& chosen);
    // The file a pack is written to: the chosen one, with the pack extension added when it lacks it.
    static juce::File withPackExtension(const juce::File& chosen);
    void erase();

    BrowserPresetItem& item;
    KXPresetManager& presets;
    KXDrawableButton exportButton{juce::Colours::transparentBlack};
    KXDrawableButton eraseButton{juce::Colours::transparentBlack};
};

// "Import Pack +".
class KXLibraryPanel::BrowserPresetItem::ImportButton : public juce::Button
{
public:
    explicit ImportButton(KXLibraryPanel& panel);
    void paintButton(juce::Graphics&, bool, bool) override;
    void clicked() override { panel.importPack(); }

    KXLibraryPanel& panel;
    const juce::String text{"Import Pack +"};
};

// "Download Factory Soundset".
class KXLibraryPanel::BrowserPresetItem::ImportFactoryButton : public juce::Button
{
public:
    explicit ImportFactoryButton(KXLibraryPanel& panel);
    void paintButton(juce::Graphics&, bool, bool) override;
    void clicked() override;

    KXLibraryPanel& panel;
};

// A row of the samples tree: a library folder (kinds 0..5), a user folder or one of its subfolders
// (6), "Add Folder +" (4097) or the invisible root (4096). Choosing a row sets the sample browser's
// folder; opening a folder row lists its subfolders.
class KXLibraryPanel::BrowserSampleItem : public juce::TreeViewItem
{
public:
    class DirectoryComponent;
    class AddDirectoryButton;

    BrowserSampleItem(KXLibraryPanel& panel, int kind, uint8_t depth, vek::File folder, juce::String name,
                      juce::String icon);

    bool mightContainSubItems() override { return hasSubfolders; }
    bool canBeSelected() const override { return kind != 4097 && kind != 4096; }
    int getItemHeight() const override;
    juce::String getUniqueName() const override { return name; }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;
    void itemClicked(const juce::MouseEvent&) override;
    void itemOpennessChanged(bool isNowOpen) override;
    std::unique_ptr<juce::Component> createItemComponent() override;

    // The text of a row: up to 35 characters whole, else the first 12, ".." and the last 18.
    static juce::String shownName(const juce::String& name);

    const vek::File folder;
    const juce::String path;
    KXLibraryPanel& panel;
    const int kind;
    const uint8_t depth;
    juce::String name;
    juce::String icon;
    const bool hasSubfolders;
};

// A folder the user added: an erase button that takes it out of the library's list.
class KXLibraryPanel::BrowserSampleItem::DirectoryComponent : public juce::Component
{
public:
    explicit DirectoryComponent(BrowserSampleItem& item);

    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void erase();

    BrowserSampleItem& item;
    KXDrawableButton eraseButton{juce::Colours::transparentBlack};
};

// "Add Folder +".
class KXLibraryPanel::BrowserSampleItem::AddDirectoryButton : public juce::Button
{
public:
    explicit AddDirectoryButton(KXLibraryPanel& panel);
    void paintButton(juce::Graphics&, bool, bool) override;
    void clicked() override { panel.addDirectory(); }

    KXLibraryPanel& panel;
};

// "Browse More Packs" under the presets tree: the online pack store in the web browser. Without a
// store address it is shown disabled, its tooltip saying why.
class KXLibraryPanel::BrowsePackButton : public juce::Button
{
public:
    static constexpr const char* noStoreTooltip = "No online pack store is set up for this installation.";

    explicit BrowsePackButton(KXLibraryPanel& panel);
    void paintButton(juce::Graphics&, bool, bool) override;
    void clicked() override;
    void visibilityChanged() override;
    // Enabled exactly when the settings give a web address the store can be opened at.
    void followSettings();

    KXLibraryPanel& panel;
};
