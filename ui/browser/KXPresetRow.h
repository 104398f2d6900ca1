#pragma once

#include <array>
#include <memory>

#include "support/VekFile.h"
#include "ui/browser/KXPresetList.h"
#include "ui/shell/KXButton.h"

namespace vek
{
class SamplePlayer;
}

class KXPresetList::RootItem : public juce::TreeViewItem
{
public:
    bool mightContainSubItems() override { return true; }
};

// One row of the preset list: its key and flags, its height (which grows and shrinks in steps while
// the row opens or closes), and the component the tree shows for it.
class KXPresetList::PresetItem : public juce::TreeViewItem, private juce::Timer
{
public:
    class PresetComponent;

    // The flags as the list found them when it built the row.
    struct Flags
    {
        bool isCurrent = false, isPreviewed = false, isFavorite = false, isSmart = false;
    };
    PresetItem(KXPresetList& list, const juce::String& key, Flags flags);

    // "I" keys show the part after the last "/", other keys the text after the prefix.
    static juce::String displayNameOf(const juce::String& key);
    void setKey(const juce::String& newKey);

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return key; }
    int getItemWidth() const override { return list.getWidth(); }
    int getItemHeight() const override;
    bool canBeSelected() const override { return true; }
    void itemDoubleClicked(const juce::MouseEvent&) override {}
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemOpennessChanged(bool isNowOpen) override;

    // Shown open at once, without the growing steps (a rebuild reopening the selected row).
    void openWithoutAnimation();
    // Shown closed at once (a rebuild that keeps the rows but not their openness).
    void closeWithoutAnimation();
    // Takes the flags a rebuild found; the row's component, if the tree made one, shows them.
    void setFlags(Flags flags);
    bool isAnimating() const { return isTimerRunning(); }
    // Selects this row alone, with notification.
    void selectOnly() { setSelected(true, true, juce::sendNotification); }

    KXPresetList& list;
    KXPresetManager& presets;
    KXPopupController& popups;
    juce::String key;
    juce::String displayName;
    bool isFactory = false;
    bool isCurrent = false;
    bool isPreviewed = false;
    bool isFavorite = false;
    bool isSmart = false;
    std::function<void(bool)> onOpennessChanged;

    static constexpr int closedHeightPercent = 7;
    static constexpr int openHeightPercent = 52;
    static constexpr int heightStepPercent = 5;
    int heightPercent = closedHeightPercent;
    int targetHeightPercent = closedHeightPercent;

private:
    void timerCallback() override;
};

// The component of one row: preview button, name (with its rename editor), erase, edit, favourite,
// SMART and open buttons in the band; the genre tags, partial loads and the samples of each track
// below it while open. It handles the list's selection gestures and the drag of the selected rows.
class KXPresetList::PresetItem::PresetComponent : public juce::Component,
                                                  public KXPresetManager::Listener,
                                                  private juce::Timer
{
public:
    class SampleButton;

    explicit PresetComponent(PresetItem& item);
    ~PresetComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    // The row's actions, as its buttons and editor run them.
    void togglePreview();
    void startRename();
    void commitRename();
    void cancelRename();
    void askToDelete();
    void setFavorite(bool on);
    void setSmart(bool on);
    void setOpen(bool open);
    void editTag(int slot);
    void assignTag(int slot, uint8_t genre);

    // The drag of the selected rows, and what its release does to the shown pack.
    void startRowDrag();
    void releaseRowDrag(juce::Point<int> screenPosition);

    // KXPresetManager::Listener
    void currentPresetChanged(juce::String key) override;
    void previewedPresetChanged(juce::String key) override;
    void preloadedPresetChanged(juce::String key) override;

    // Shows the row's flags on its buttons and name.
    void showFlags();

    PresetItem& item;
    KXDrawableButton playButton{juce::Colours::transparentBlack};
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<KXDrawableButton> editButton, eraseButton;
    KXDrawableButton favoriteButton{juce::Colours::transparentBlack};
    KXDrawableButton smartButton{juce::Colours::transparentBlack};
    KXDrawableButton openButton{juce::Colours::transparentBlack};
    std::array<juce::TextButton, 3> tagButtons;
    juce::TextButton loadSoundsButton{"LOAD SOUNDS"}, loadPatternButton{"LOAD PATTERN"};
    std::array<std::unique_ptr<SampleButton>, 8> sampleButtons;

private:
    void timerCallback() override;
    // Closed band height in pixels.
    int bandHeight() const;

    KXFileNameFilter nameFilter;
    juce::Point<int> pressPosition;
};

// One track's sample of an open row: a press on its left part previews the sample until the
// release; a drag elsewhere drags the file ("sf" + path). It never loads anything itself.
class KXPresetList::PresetItem::PresetComponent::SampleButton : public juce::TextButton
{
public:
    explicit SampleButton(vek::SamplePlayer& player);

    void setFile(const vek::File& f);
    const vek::File& getFile() const { return file; }
    bool isPreviewing() const { return isPlaying; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool, bool) override;

    // The name shown: the file name without extension, cut to 28 characters and ".." past 29.
    static juce::String shownName(const juce::String& name);

private:
    void startSampleDrag();

    vek::SamplePlayer& player;
    vek::File file;
    bool isPlaying = false;
    bool dragStarted = false;
};
