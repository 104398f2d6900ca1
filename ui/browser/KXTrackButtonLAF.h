#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the library lanes' track buttons: the track number on a rounded box that lights up
// while the track's sample sounds.
class KXTrackButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override;
};
