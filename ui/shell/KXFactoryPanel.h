#pragma once

#include "ui/shell/KXButton.h"
#include "ui/shell/KXTitledPanel.h"

class KXPresetManager;
class KXLibraryPanel;

// The prompt shown over the window while the factory sound set is missing.
class KXFactoryPanel : public KXTitledPanel
{
public:
    KXFactoryPanel(KXPresetManager& presets, KXLibraryPanel& library, const juce::ColourGradient& gradient);

    void paint(juce::Graphics&) override;
    void resized() override;

    KXTextButton laterButton{juce::Colours::transparentBlack};

private:
    KXPresetManager& presets;
};
