#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text button drawn as a rounded shape with a centred caption, each in its own colour while
// pressed or on: the export page's dialog buttons and the settings page's lock toggle.
class KXExtraPanelButtonLAF : public juce::LookAndFeel_V4
{
public:
    float cornerPercent = 50.0f;
    juce::Colour backgroundColour{0xff4d4f6a}, backgroundOnColour{0xff4d4f6a};
    juce::Colour textColour{0xffebebeb}, textOnColour{0xffffffff};
    float fontHeightPercent = 30.0f;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
