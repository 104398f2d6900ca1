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
    void clicked() override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    const bool isSamplesHeader;
    std::function<void()> onDoubleClick;
};

// A row of the presets-and-packs tree: a preset folder (kinds 0..4), a pack (5), the invisible root
// (16), "Packs" (17), "Create New Pack +" (18), the pack import row (19) or the factory download
// row (20). Choosing a row sets the preset browser's folder or runs its action.
class KXLibraryPanel::BrowserPresetItem : public juce::TreeViewItem
{
public:
    BrowserPresetItem(KXLibraryPanel& panel, int kind, juce::String name, juce::String icon, bool folder,
                      int packIndex = -1);

    bool mightContainSubItems() override { return isFolder; }
    bool canBeSelected() const override { return kind != 16 && kind != 17; }
    int getItemHeight() const override;
    juce::String getUniqueName() const override { return juce::String(kind) + "/" + name; }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;
    void itemClicked(const juce::MouseEvent&) override;

    KXLibraryPanel& panel;
    const int kind;
    juce::String name;
    juce::String icon;
    const bool isFolder;
    const int packIndex;
};

// A row of the samples tree: a library folder (kinds 0..5), a user folder (6), "Add Folder +"
// (4097) or the invisible root (4096). Choosing a row sets the sample browser's folder.
class KXLibraryPanel::BrowserSampleItem : public juce::TreeViewItem
{
public:
    BrowserSampleItem(KXLibraryPanel& panel, int kind, uint8_t depth, vek::File folder, juce::String name,
                      juce::String icon);

    bool mightContainSubItems() override { return false; }
    bool canBeSelected() const override { return kind != 4096; }
    int getItemHeight() const override;
    juce::String getUniqueName() const override { return juce::String(kind) + "/" + folder.file.getFullPathName(); }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;
    void itemClicked(const juce::MouseEvent&) override;

    KXLibraryPanel& panel;
    const int kind;
    const uint8_t depth;
    const vek::File folder;
    juce::String name;
    juce::String icon;
};

// "Browse More Packs" under the presets tree.
class KXLibraryPanel::BrowsePackButton : public juce::Button
{
public:
    explicit BrowsePackButton(KXLibraryPanel& panel);
    void paintButton(juce::Graphics&, bool, bool) override;

    KXLibraryPanel& panel;
};
