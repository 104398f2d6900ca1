/*
 * Sets a dark colour scheme once in the constructor, then supplies the drawing overrides that JUCE
 * calls as components repaint. Button and title fonts, rounded corners and resizer lines take
 * their size from the component, so they scale with it, while tooltip text keeps a fixed size. A
 * tooltip takes two calls, one for its bounds and one for its painting, and both build the text
 * with the same layout helper so that measured and drawn lines agree.
 */
#include "ui/shell/KXDefaultLAF.h"

#include "ui/resources/KXFonts.h"

#include <cmath>

KXDefaultLAF::KXDefaultLAF()
{
    auto scheme = getDarkColourScheme();
    scheme.setUIColour(ColourScheme::widgetBackground, juce::Colour(0xff252533));
    setColourScheme(scheme);

    // setColourScheme() resets the look-and-feel's colours from the scheme, so these single
    // colours must be set after it or they would be lost.
    setColour(juce::DrawableButton::backgroundOnColourId, juce::Colour(0x00000000));
    setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xfff5de6f));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff343548));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00000000));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x00000000));
    setColour(juce::TextEditor::textColourId, juce::Colour(0xffebebeb));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff6c495f));
    setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff858aab));
}

juce::Font KXDefaultLAF::getTextButtonFont(juce::TextButton& button, int)
{
    // The height argument is ignored in favour of the button's own: a button 40 pixels high gets a
    // 14 pixel font.
    return getWavehaus128BoldFont((float)button.getHeight() * 0.35f, 0.1f);
}

void KXDefaultLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(juce::Colour(down || button.getToggleState() ? 0xffebebeb : 0xff858aab));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 0.8f);
}

void KXDefaultLAF::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, (float)height * 0.16f);
}

juce::TextLayout KXDefaultLAF::layoutTooltipText(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.setWordWrap(juce::AttributedString::byWord);
    s.append(text, getNexaBoldFont(12.0f, 0.1f), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, 800.0f);
    return layout;
}

juce::Rectangle<int> KXDefaultLAF::getTooltipBounds(const juce::String& tipText, juce::Point<int> p,
                                                    juce::Rectangle<int> area)
{
    const auto layout = layoutTooltipText(tipText, juce::Colours::black);
    // The 20 extra pixels leave about 10 on each side, because drawTooltip() centres the text in
    // the full box.
    const int w = (int)(layout.getWidth() + 20.0f);
    const int h = (int)(layout.getHeight() + 20.0f);
    // The box opens towards the middle of the area. With an area from 0 to 1000 and a box 200
    // wide, a pointer at 600 gives x = 388 and one at 400 gives 424.
    const int x = p.x > area.getX() + area.getWidth() / 2 ? p.x - (w + 12) : p.x + 24;
    const int y = p.y > area.getY() + area.getHeight() / 2 ? p.y - (h + 6) : p.y + 6;
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(area);
}

void KXDefaultLAF::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds(0.0f, 0.0f, (float)width, (float)height);
    g.setColour(juce::Colour(0xff2b2b3b));
    g.fillRoundedRectangle(bounds, (float)height * 0.2f);
    layoutTooltipText(text, juce::Colour(0xffc2c5d4)).draw(g, bounds);
}

void KXDefaultLAF::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const auto fw = (float)w, fh = (float)h;
    const auto t = juce::jmin(fw, fh) * 0.075f;
    for (const float f : {0.35f, 0.55f, 0.75f, 0.95f})
    {
        g.setColour(juce::Colour(0xff858aab));
        g.drawLine(fw * f, fh + 1.0f, fw + 1.0f, fh * f, t);
        g.setColour(juce::Colour(0xff343548));
        // The dark line runs one thickness beside the light one, which makes the diagonal look
        // engraved. For a 16 x 16 corner the thickness is 1.2.
        g.drawLine(fw * f + t, fh + 1.0f, fw + 1.0f, fh * f + t, t);
    }
}

void KXDefaultLAF::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                              int titleSpaceX, int titleSpaceW, const juce::Image*,
                                              bool drawTitleTextOnLeft)
{
    if (w == 0 || h == 0)
        return;
    g.fillAll(juce::Colour(0xff252533));
    const auto font = getWavehaus128BoldFont((float)h * 0.6f, 0.1f);
    const auto name = window.getName();
    const int tw = juce::jmin((int)std::ceil(font.getStringWidthFloat(name)), titleSpaceW);
    int tx = drawTitleTextOnLeft ? titleSpaceX : juce::jmax(titleSpaceX, (w - tw) / 2);
    // A title centred in the window can run into the buttons, so it is pushed back into the title
    // space. With w = 400, tw = 100 and a space from 10 to 210, tx goes from 150 to 110.
    if (tx + tw > titleSpaceX + titleSpaceW)
        tx = titleSpaceX + titleSpaceW - tw;
    g.setFont(font);
    g.setColour(juce::Colour(0xff858aab));
    g.drawText(name, tx, 0, tw, h, juce::Justification::centredLeft, true);
}
