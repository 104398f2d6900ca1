#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "midi/KXPerformanceManager.h"
#include "ui/controls/KXPerformanceKeyboard.h"

class KXManager;
namespace vek
{
class Animator;
}

// The look of the keyboard panel's buttons: a dark pill that shows an inner lit pill while on or
// held, and a caption that lights up with it.
class KXPerfKeyboardButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                              bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// The performance strip at the bottom of the window: the performance keyboard's four octaves (cue,
// solo and two of snapshots) with a row of buttons over their top that drive the performance
// manager: a hold switch over the cue and the solo octave, and over the snapshot octaves GENERATE,
// MOVE, LOCK, CLEAR, CLEAR ALL, HOLD, Q (quantised triggering) and R (retrigger). The buttons
// mirror the manager.
class KXKeyboardPanel : public juce::Component, private KXPerformanceManager::Listener
{
public:
    static constexpr int numWhiteKeys = 28;

    KXKeyboardPanel(KXManager& manager, vek::Animator& animator);
    ~KXKeyboardPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    KXPerfKeyboardButtonLAF buttonLook;

public:
    // Below the buttons, covering the whole panel.
    KXPerformanceKeyboard keyboard;
    juce::TextButton holdCueButton{"HOLD"}, holdSoloButton{"HOLD"}, generateButton{"GENERATE"}, moveButton{"MOVE"},
        lockButton{"LOCK"}, clearButton{"CLEAR"}, clearAllButton{"CLEAR ALL"}, holdSnapshotButton{"HOLD"},
        quantButton{"Q"}, retriggerButton{"R"};

    // How often the keys were asked to repaint for a changed quantise or retrigger flag.
    int getKeyRepaintCount() const { return keyRepaints; }

private:
    void snapshotActionChanged(KXSnapshotAction) override;
    void holdCueChanged(bool on) override;
    void holdSoloChanged(bool on) override;
    void holdSnapshotChanged(bool on) override;
    void quantModeChanged(bool on) override;
    void retriggerModeChanged(bool on) override;
    void repaintKeys();

    KXManager& manager;
    KXPerformanceManager& performance;
    int keyRepaints = 0;
};
