#pragma once

#include "state/KXManager.h"
#include "ui/controls/KXControlPanelButton.h"
#include "ui/controls/KXShadow.h"

#include <array>

namespace vek
{
class Animator;
}

// The control strip: the round generate button with the generation modes beside it, the export and
// mixer buttons, in three bands. The editor reads the bands to place the export page and the mixer.
class KXControlPanel : public juce::Component, private KXManager::Listener
{
public:
    KXControlPanel(KXManager& manager, vek::Animator& animator, const juce::ColourGradient& gradient);
    ~KXControlPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    KXShadow generateShadow{juce::Colours::transparentBlack};
    KXDrawableButton generateButton{juce::Colours::transparentBlack};
    KXControlPanelButton randomButton{true}, remixButton{true}, smartButton{true}, instantButton{true};
    KXControlPanelButton mixerButton{false}, exportButton{false};

    // Layout bands, in panel coordinates.
    juce::Rectangle<int> mainArea, optionsArea, modeArea;

private:
    void diceModeChanged(KXDiceMode) override { updateModeButtons(); }
    void updateModeButtons();

    KXManager& manager;
    vek::Animator& animator;
    const juce::ColourGradient& gradient;
};
