#pragma once

#include "ui/browser/KXPresetList.h"
#include "ui/shell/KXButton.h"
#include "ui/shell/KXTitledPanel.h"

class KXManager;
class KXTagSelectorPanel;

// The library page: the preset (or sample) browser and the save-preset panel. It asks to be closed
// by clicking its own close trigger, which the editor listens to.
class KXLibraryPanel : public KXTitledPanel, private KXPresetManager::Listener
{
public:
    KXLibraryPanel(KXManager& manager, const juce::ColourGradient& gradient, KXTagSelectorPanel& tagSelector);
    ~KXLibraryPanel() override;

    // true: the samples browser, false: the presets browser.
    void showBrowser(bool samples);
    bool isShowingSamples() const { return showingSamples; }
    void showSavePresetPanel(bool show);
    bool isSavePresetPanelVisible() const { return savePanel.isVisible(); }

    KXPresetList& getPresetList() { return presetList; }

    void paint(juce::Graphics&) override;
    void resized() override;

    KXTextButton closeTrigger{juce::Colours::transparentBlack};

private:
    // The list follows a library that was read again.
    void contentUpdated() override { presetList.rebuild(true); }

    KXManager& manager;
    KXTagSelectorPanel& tagSelector;
    KXPresetList presetList;
    juce::TextEditor savePanel;
    bool showingSamples = false;
};
