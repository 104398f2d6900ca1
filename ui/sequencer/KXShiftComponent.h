#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXManager;

// Arrow look of the shift buttons: only the arrow image, dimmer while held.
class KXShiftButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit KXShiftButtonLAF(bool left) : isLeft(left) {}

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                              bool down) override;

    bool isLeft;
};

// "SHIFT": rotates the selected tracks' patterns one step (left = earlier). In Pitch mode it reads
// "TRANSPOSE" and the arrows move every pitch a semitone down or up. Each click is one undo step.
class KXShiftComponent : public juce::Component
{
public:
    explicit KXShiftComponent(KXManager& manager);
    ~KXShiftComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // Pitch mode; set by the panel, followed by a repaint.
    bool transposeMode = false;

    juce::TextButton leftButton, rightButton;

private:
    void arrowClicked(bool left);

    KXManager& manager;
    KXShiftButtonLAF leftLook{true}, rightLook{false};
};
