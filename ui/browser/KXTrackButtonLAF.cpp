/*
 * Paints a track button as an image on the left and the button's text on the right, with a filled
 * box behind them while it is pressed or toggled on.
 */
#include "ui/browser/KXTrackButtonLAF.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

void KXTrackButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                            bool down)
{
    const float w = (float)button.getWidth(), h = (float)button.getHeight();
    if (down || button.getToggleState())
    {
        g.setColour(juce::Colour(0xff343548));
        const float x = w * 0.022f;
        g.fillRoundedRectangle(x, 0.0f, juce::jmax(0.0f, w - x), h, h * 0.03f);
    }
    if (auto* image = KXImageStore::getImage("sampleinactive"))
        image->drawWithin(g, {w * 0.2f, h * 0.4f, w * 0.3f, h * 0.2f}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void KXTrackButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    g.setFont(getWavehaus128BoldFont((float)h * 0.18f, 0.1f));
    g.setColour(juce::Colour(0xffebebeb));
    // The text shares the image's left edge and its band of height. On a 200 x 100 button the
    // image covers x 40 to 100 and the text area 40 to 160, so right alignment keeps short text
    // clear of the image.
    const int x = w * 20 / 100, y = h * 40 / 100;
    g.drawFittedText(button.getButtonText(), x, y, juce::jmax(0, w - 2 * x), juce::jmax(0, h - 2 * y),
                     juce::Justification::centredRight, 1, 1.0f);
}
