/*
 * Paints text and toggle buttons as a flat rounded rectangle, switching to the "on" colours while
 * the button is pressed or toggled on. Both background hooks share one fill helper, and the text
 * hook takes its font from the font hook, so the two stay in step.
 */
#include "ui/browser/KXPlainButtonLAF.h"

#include "ui/resources/KXFonts.h"

void KXPlainButtonLAF::fillBackground(juce::Graphics& g, juce::Button& button, bool on) const
{
    g.setColour(on ? backgroundColourOn : backgroundColour);
    // At 5 percent, a button 40 pixels high gets corners of radius 2.
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(),
                           (float)button.getHeight() * (float)cornerRadiusPercent / 100.0f);
}

void KXPlainButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                            bool down)
{
    fillBackground(g, button, down || button.getToggleState());
}

juce::Font KXPlainButtonLAF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return getWavehaus128BoldFont((float)buttonHeight * (float)fontHeightPercent / 100.0f, 0.1f);
}

void KXPlainButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(down || button.getToggleState() ? textColourOn : textColour);
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// Fills the background only: no tick box or text is drawn.
void KXPlainButtonLAF::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    fillBackground(g, button, down || button.getToggleState());
}
