/*
 * Builds the lamp from ellipses laid over each other, the dark ring first, with the insets taken
 * from the area's height so that it scales as a whole.
 */
#include "ui/controls/KXIndicatorLamp.h"

namespace
{
juce::Rectangle<float> reduced(juce::Rectangle<float> r, float d)
{
    return {r.getX() + d, r.getY() + d, juce::jmax(r.getWidth() - 2.0f * d, 0.0f),
            juce::jmax(r.getHeight() - 2.0f * d, 0.0f)};
}

juce::uint8 lighten(juce::uint8 c)
{
    // Moves a channel about one eleventh of the way to white and drops the fraction: 110 becomes
    // 123, while 255 stays 255.
    return (juce::uint8)(int)(255.0 - (255.0 - (double)c) * 0.9090909);
}
} // namespace

void drawIndicatorLamp(juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area)
{
    const auto H = area.getHeight();
    const juce::Colour ring(0xff313245);
    g.setColour(ring);
    g.fillEllipse(reduced(area, H * 0.075f));

    const auto lamp = reduced(area, H * 0.145f);
    const auto lh = lamp.getHeight();
    const auto cx = lamp.getX() + lamp.getWidth() / 2.0f;
    const auto cy = lamp.getY() + lh / 2.0f;

    // Alpha is the top byte of the ARGB value, so this comparison holds for every alpha below 255.
    if (colour.getARGB() < 0xff000000u)
    {
        const juce::Colour base(0xffff6e81);
        const auto light = juce::Colour(lighten(base.getRed()), lighten(base.getGreen()), lighten(base.getBlue()),
                                        base.getAlpha());
        g.setGradientFill(juce::ColourGradient(light, cx, cy, base, lh * 9.0f / 100.0f, cy, true));
        g.fillEllipse(lamp);
        return;
    }

    g.fillEllipse(lamp.getX() + lh * 0.01f, lamp.getY() - lh * 0.03f, juce::jmax(lamp.getWidth() - lh * 0.02f, 0.0f),
                  juce::jmax(1.03f * lh, 0.0f));
    g.setColour(colour);
    g.fillEllipse(lamp);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff999999), cx, lamp.getY(), juce::Colour(0x00cccccc), cx,
                                           lamp.getY() + lh * 0.3f, false));
    g.fillEllipse(lamp);
    // The glow is opaque up to 95 percent of the radius and drops to alpha 0x66 at the top edge,
    // so the grey highlight beneath shows only in that thin rim.
    juce::ColourGradient glow(colour, cx, cy, colour.withAlpha((juce::uint8)0x66), cx, lamp.getY(), true);
    glow.addColour(0.95, colour);
    g.setGradientFill(glow);
    g.fillEllipse(lamp);
}
