/*
 * Draws the button's rounded background and its caption from the public colours and percentages,
 * taking both sizes from the button's height.
 */
#include "ui/controls/KXExtraPanelButtonLAF.h"

#include "ui/resources/KXFonts.h"

void KXExtraPanelButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                 bool, bool down)
{
    g.setColour(down || b.getToggleState() ? backgroundOnColour : backgroundColour);
    // At the default 50 percent a button 40 pixels high gets a corner radius of 20, giving
    // half-round ends.
    g.fillRoundedRectangle(b.getLocalBounds().toFloat(), (float)b.getHeight() * cornerPercent / 100.0f);
}

void KXExtraPanelButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    g.setFont(getNexaBoldFont((float)b.getHeight() * fontHeightPercent / 100.0f, 0.1f));
    g.setColour(down || b.getToggleState() ? textOnColour : textColour);
    g.drawText(b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}
