/*
 * Paints the surfaces that panels share and sets up their buttons. Both background functions take
 * a gradient in the parent's coordinates and move a copy of it into the component's own, so a
 * component shows the part of the gradient that lies behind it. No state is kept between calls.
 */
#include "ui/shell/KXPanelLook.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace kxshell
{
void fillWithEditorGradient(juce::Graphics& g, const juce::Component& c, const juce::ColourGradient& gradient)
{
    auto local = gradient;
    if (local.getNumColours() < 2)
    {
        g.fillAll(juce::Colour(0xff4e506c));
        return;
    }
    // For a component at y 100, a gradient point at parent y 300 becomes 200 here.
    const auto shift = c.getPosition().toFloat();
    local.point1 -= shift;
    local.point2 -= shift;
    g.setGradientFill(local);
    g.fillAll();
}

void fillPageBackground(juce::Graphics& g, const juce::Component& c, const juce::ColourGradient& gradient,
                        float cornerRadius)
{
    auto local = gradient;
    if (const auto* parent = c.getParentComponent())
    {
        local.point1 = c.getLocalPoint(parent, gradient.point1);
        local.point2 = c.getLocalPoint(parent, gradient.point2);
    }
    const auto W = (float)c.getWidth(), H = (float)c.getHeight();
    const auto endY = local.point2.y;
    g.setColour(local.getNumColours() >= 2 ? local.getColour(1) : juce::Colours::transparentBlack);
    // Starts one pixel above the gradient's end so that no gap opens between the parts: with endY
    // 200 and H 600 it covers 199 to 600. The height is held at 0 when the component ends higher
    // up.
    g.fillRoundedRectangle(0.0f, endY - 1.0f, W, juce::jmax(H - (endY - 1.0f), 0.0f), cornerRadius);
    if (endY > 0.0f && local.getNumColours() >= 2)
    {
        g.setGradientFill(local);
        g.fillRect(0.0f, 0.0f, W, endY);
    }
}

void drawHeading(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float heightShare)
{
    g.setFont(getWavehaus128BoldFont((float)area.getHeight() * heightShare, 0.1f));
    g.setColour(juce::Colour(0xffebebeb));
    g.drawText(text, area, juce::Justification::centred, true);
}

void setButtonImages(juce::DrawableButton& button, const char* normal, const char* on, const char* down)
{
    auto* off = KXImageStore::getImage(normal);
    auto* lit = on != nullptr ? KXImageStore::getImage(on) : nullptr;
    auto* pressed = down != nullptr ? KXImageStore::getImage(down) : nullptr;
    // Pressed while on, the button shows the pressed picture, or the lit one if there is none.
    button.setImages(off, nullptr, pressed, nullptr, lit, nullptr, pressed != nullptr ? pressed : lit, nullptr);
}

void styleShapedButton(KXTextButton& button)
{
    button.shapeVisible = true;
    button.paddingX = 6.0f;
    button.paddingY = 10.0f;
    button.cornerRadius = 30.0f;
    button.textHeight = 34.0f;
    button.textColour = juce::Colour(0xffc9ccdb);
}
} // namespace kxshell
