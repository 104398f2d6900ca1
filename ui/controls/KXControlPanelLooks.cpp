#include "ui/controls/KXControlPanelLooks.h"

#include "ui/controls/KXIndicatorLamp.h"
#include "ui/resources/KXFonts.h"

void KXDiceButtonLAF::drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    if (button.getNormalImage() != nullptr)
    {
        drawIndicatorLamp(g, down ? juce::Colour(0xffff6e81) : juce::Colour(0xff4e506c),
                          juce::Rectangle<int>((w - h) / 2, 0, h, h).toFloat());
        return;
    }
    // Not opaque while down: the lamp's default look.
    drawIndicatorLamp(g, down ? juce::Colour(0x00000000) : juce::Colour(0xffff6e81),
                      juce::Rectangle<int>(0, 0, w, h).toFloat());
}

juce::Font KXHeaderButtonLAF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return getNexaBoldFont((float)buttonHeight * 43.0f / 100.0f, 0.1f);
}

void KXHeaderButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(down || button.getToggleState() ? juce::Colour(0xffebebeb) : juce::Colour(0xff9398b7));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
