/*
 * Paints buttons purely from their current size and their pressed or toggled state: a lamp for the
 * dice button, plain captions for the header, and a pill with a caption for the sequencer modes.
 */
#include "ui/controls/KXControlPanelLooks.h"

#include "ui/controls/KXIndicatorLamp.h"
#include "ui/resources/KXFonts.h"

void KXDiceButtonLAF::drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    if (button.getNormalImage() != nullptr)
    {
        // The lamp is a square of the button's height, centred across its width: a 200 by 80
        // button gets it from x = 60 to 140.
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

void KXSequencerModeLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool, bool)
{
    if (!button.getToggleState())
        return;
    const float W = (float)button.getWidth(), H = (float)button.getHeight();
    // The margin is 2.58 % of the height on all four sides: at H = 100 the pill is 94.84 high,
    // with corners of about 14.2.
    const float i = H * 2.58f / 100.0f;
    const float h = juce::jmax(H - 2.0f * i, 0.0f);
    g.setColour(juce::Colour(0xff6c495f));
    g.fillRoundedRectangle(i, i, juce::jmax(W - 2.0f * i, 0.0f), h, h * 0.15f);
}

void KXSequencerModeLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int W = button.getWidth(), H = button.getHeight();
    // At H = 40 this gives SYNC 7 pixels and other captions 15.2.
    const float p = button.getButtonText() == "SYNC" ? 17.5f : 38.0f;
    g.setFont(getNexaBoldFont(p * (float)H / 100.0f, 0.1f));
    g.setColour(button.getToggleState() ? juce::Colour(0xffff6e81) : juce::Colour(0xff858aab));
    // The lift truncates towards zero, so it is 0 up to a height of 37 and starts at 38.
    g.drawFittedText(button.getButtonText(), (int)((double)W * 2.0 / 100.0), (int)((double)H * -2.7 / 100.0),
                     W, H, juce::Justification::centred, 1, 0.8f);
}
