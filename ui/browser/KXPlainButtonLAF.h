#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The library's plain text-button look: a flat, optionally rounded background and a centred text
// whose colours switch while the button is on or pressed (hovering changes nothing). The owner sets
// the colours and sizes after construction; percentages are of the button's height.
class KXPlainButtonLAF : public juce::LookAndFeel_V4
{
public:
    juce::Colour backgroundColourOn{0x00000000};
    juce::Colour backgroundColour{0x00000000};
    juce::Colour textColourOn{0xffebebeb};
    juce::Colour textColour{0xff9398b7};
    int fontHeightPercent = 36;
    int cornerRadiusPercent = 5;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                              bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

private:
    void fillBackground(juce::Graphics&, juce::Button&, bool on) const;
};
