#pragma once

#include "ui/shell/KXDefaultLAF.h"

// The look of the generate button: an indicator lamp, lit in the accent colour at rest and shown as the
// default lamp while pressed. A button with images gets a square lamp behind them instead.
class KXDiceButtonLAF : public KXDefaultLAF
{
public:
    void drawDrawableButton(juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
};

// The look of the header's text buttons: no background, a bold caption that lights up while pressed or
// on.
class KXHeaderButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// Text buttons drawn as a coloured pill while toggled on (the transport's SYNC).
class KXSequencerModeLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
