#pragma once

#include "library/KXPresetManager.h"
#include "ui/shell/KXButton.h"

class KXManager;
class KXPresetList;

// The header's preset strip: the current preset's name with the library and save buttons, whose
// clicks the editor handles.
class KXPresetController : public juce::Component, private KXPresetManager::Listener
{
public:
    KXPresetController(KXManager& manager, KXPresetList& presetList);
    ~KXPresetController() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    KXTextButton libraryButton{juce::Colours::transparentBlack};
    KXTextButton saveButton{juce::Colours::transparentBlack};

private:
    void currentPresetChanged(juce::String) override { repaint(); }

    KXManager& manager;
    KXPresetList& presetList;
};
