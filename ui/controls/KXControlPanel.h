#pragma once

#include <memory>

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "ui/controls/KXControlPanelButton.h"
#include "ui/controls/KXControlPanelLooks.h"
#include "ui/controls/KXInfinityComponent.h"
#include "ui/controls/KXModeSwitch.h"
#include "ui/controls/KXShadow.h"
#include "ui/shell/KXComplexitySlider.h"
#include "ui/shell/KXGradientLayer.h"

namespace vek
{
class Animator;
}

// The control strip of the window, in three bands: the round generate button with the dice modes and
// INSTANT around it, the playback and performance modes and EXPORT at the sides; the generation
// selection, complexity, MIXER, the step-lock pair and the infinity control; the lane tabs and the
// reset-all button. It holds no pattern state: its buttons call the model and its toggles follow the
// model's notifications. The editor reads the bands to place the export page and the mixer.
class KXControlPanel : public juce::Component,
                       public juce::DragAndDropContainer,
                       private KXManager::Listener,
                       private juce::Button::Listener,
                       private KXTrack::Listener,
                       private KXPlayhead::Listener
{
public:
    KXControlPanel(KXManager& manager, vek::Animator& animator, const juce::ColourGradient& gradient);
    ~KXControlPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    KXManager& manager;
    vek::Animator& animator;
    const juce::ColourGradient& gradient;
    KXDiceButtonLAF diceButtonLAF;

public:
    // The children in z-order, later ones on top.
    KXShadow generateShadow{juce::Colour(0x00000000)};
    KXDrawableButton generateButton{juce::Colour(0x00000000)};
    KXControlPanelButton remixButton{true};
    KXControlPanelButton randomButton{true};
    KXControlPanelButton smartButton{true};
    KXControlPanelButton instantButton{true};
    KXDrawableButton performanceModeButton{juce::Colour(0x00000000)};
    KXDrawableButton playbackModeButton{juce::Colour(0x00000000)};
    KXDrawableButton resetAllButton{juce::Colour(0x00000000)};
    KXModeSwitch modeSwitch{manager, animator};
    KXControlPanelButton mixerButton{false};
    KXControlPanelButton exportButton{false};
    KXControlPanelButton allButton{true};
    KXControlPanelButton patternButton{true};
    KXControlPanelButton soundsButton{true};
    std::unique_ptr<KXComplexitySlider> complexitySlider;
    KXTextButton resetLockButton{juce::Colour(0x00000000)};
    KXDrawableButton lockButton{juce::Colour(0x00000000)};
    KXInfinityComponent infinityComponent{manager};

    // Layout bands, in panel coordinates; valid after the first layout.
    juce::Rectangle<int> mainArea, optionsArea, modeArea;

    // The component id of the playback-mode button; the performance-mode button carries the learnable
    // "Change performance mode".
    static inline const juce::String playbackModeId{"Change playback mode"};

private:
    // KXManager::Listener
    void generationSelectionChanged(KXGenerationSelection) override;
    void selectedTrackChanged(uint8_t) override;
    void diceModeChanged(KXDiceMode) override;
    void globalComplexityChanged(uint8_t percent) override;
    // KXTrack::Listener
    void lockStepsModeChanged(uint8_t, bool on) override;
    void temporarilyRandomChanged(uint8_t trackNumber, bool on) override;
    // KXPlayhead::Listener
    void manualTriggerChanged(bool on) override;
    // juce::Button::Listener
    void buttonClicked(juce::Button*) override;

    juce::ColourGradient bandGradient() const;
    void paintBands(juce::Graphics&, const juce::ColourGradient& fill) const;
    void setPerformanceMode(bool manualTrigger);
    void showInstantState(bool on);

    // The painted bands, rebuilt when the layout, the display scale or the gradient changes.
    KXGradientLayer background;
};
