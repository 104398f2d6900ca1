/*
 * Draws scroll bars as rounded boxes that lighten under the mouse, and supplies the kxpicker
 * helpers. Two of these work out a picker's background and the content area inside it; the other
 * two paint a button's background and its text. They keep no state and take sizes from their
 * arguments or the button.
 */
#include "ui/sequencer/ViewPortLAF.h"

#include "ui/resources/KXFonts.h"

// Moves each channel a fifth of the way to white: 0 becomes 51 and 255 stays. Alpha is kept.
juce::Colour ViewPortLAF::lightened(juce::Colour c)
{
    const auto up = [](juce::uint8 v) { return (juce::uint8)(int)(255.0 - (255.0 - v) * 0.8); };
    return juce::Colour(up(c.getRed()), up(c.getGreen()), up(c.getBlue()), c.getAlpha());
}

void ViewPortLAF::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    auto track = bar.findColour(juce::ScrollBar::trackColourId);
    auto thumb = bar.findColour(juce::ScrollBar::thumbColourId);
    if (isMouseOver)
    {
        track = lightened(track);
        thumb = lightened(thumb);
    }
    // The one-pixel inset would make a tiny box's size negative, so it stops at zero.
    const auto box = [](int bx, int by, int bw, int bh)
    { return juce::Rectangle<int>(bx, by, juce::jmax(0, bw), juce::jmax(0, bh)).toFloat(); };
    g.setColour(track);
    g.fillRoundedRectangle(box(x + 1, y + 1, width - 2, height - 2), 4.0f);
    g.setColour(thumb);
    g.fillRoundedRectangle(vertical ? box(x + 1, thumbStart + 1, width - 2, thumbSize - 2)
                                    : box(thumbStart + 1, y + 1, thumbSize - 2, height - 2),
                           4.0f);
}

namespace kxpicker
{
juce::Rectangle<float> backgroundArea(float W, float H)
{
    return {0.02f * W, 0.0f, 0.96f * W, 0.98f * H};
}

// Lies 0.02 W inside backgroundArea() on all four sides: for 200 by 100 the background is 4, 0,
// 192, 98 and the content 8, 4, 184, 90.
juce::Rectangle<float> contentArea(float W, float H)
{
    return {0.04f * W, 0.02f * W, 0.92f * W, juce::jmax(0.0f, 0.98f * H - 0.04f * W)};
}

void drawPickerButtonBackground(juce::Graphics& g, juce::Button& button, juce::Colour on, juce::Colour off)
{
    // Pressed means held by the mouse: a programmatic click's flash would otherwise stay lit until the
    // next paint of a picker that the click has just hidden.
    const bool lit = button.getClickingTogglesState() ? button.getToggleState()
                                                       : button.isDown() && button.isMouseButtonDown();
    g.setColour(lit ? on : off);
    const auto r = button.getLocalBounds().toFloat();
    g.fillRoundedRectangle(r, r.getHeight() * 0.07f);
}

void drawPickerButtonText(juce::Graphics& g, juce::TextButton& button, float heightShare, juce::Colour colour)
{
    g.setFont(getNexaBoldFont((float)button.getHeight() * heightShare, 0.1f));
    g.setColour(colour);
    // With a minimum scale of 1.0, text too wide for its one line is cut short, not squeezed.
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}
} // namespace kxpicker
