#pragma once

#include <array>
#include <functional>
#include <memory>

#include "state/KXManager.h"
#include "ui/shell/KXButton.h"

namespace vek
{
class Animator;
}

// A small square button of the lane tabs: the "squircle" picture behind the button's own image.
class KXModeSwitchButton : public KXDrawableButton
{
public:
    KXModeSwitchButton();
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

// The five lane tabs (Steps, Density, Pitch, Volume, Pan) of the control strip. A press on a tab selects
// its lane; each tab carries the lane's dice, reset and lock buttons. The highlight follows the model's
// lane and moves with a short cross-fade. The lock toggles mirror the shown track's generator.
class KXModeSwitch : public juce::Component, private KXManager::Listener, private KXDice::Listener
{
public:
    static constexpr int numLanes = 5;

    KXModeSwitch(KXManager& manager, vek::Animator& animator);
    ~KXModeSwitch() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

    // Called first on every press on the strip, before the lane changes.
    std::function<void(const juce::MouseEvent&)> onMouseDown;

    std::array<std::unique_ptr<juce::Component>, numLanes> tabAnchors;
    std::array<std::unique_ptr<KXModeSwitchButton>, numLanes> diceButtons, resetButtons, lockButtons;

    uint8_t getCurrentMode() const { return currentMode; }
    uint8_t getPreviousMode() const { return previousMode; }
    float getFadeProgress() const { return fadeProgress; }
    float getTabWidth() const { return tabWidth; }

private:
    void sequencerModeChanged(KXSequencerMode mode) override;
    void selectedTrackChanged(uint8_t selected) override;
    void lockUnitChanged(uint8_t track, KXSequencerMode lane, bool locked) override;

    void lockClicked(int lane);

    KXManager& manager;
    vek::Animator& animator;
    uint8_t currentMode = 0;
    uint8_t previousMode = 0;
    float tabWidth = 0.0f;
    float fadeProgress = 1.0f;
};
