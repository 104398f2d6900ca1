#include "ui/browser/KXTrackButtonLAF.h"

#include "ui/resources/KXFonts.h"

void KXTrackButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                            bool)
{
    const auto r = button.getLocalBounds().toFloat().reduced((float)button.getHeight() * 0.12f);
    g.setColour(button.getToggleState() ? juce::Colour(0xffff6e81) : juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(r, r.getHeight() * 0.2f);
}

void KXTrackButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour(button.getToggleState() ? juce::Colour(0xff1c1c26) : juce::Colour(0xff9398b7));
    g.setFont(getWavehaus128BoldFont((float)button.getHeight() * 0.4f, 0.1f));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
