/*
 * Draws the drop shadow of a path, over a plain fill when the background is opaque.
 */
#include "ui/controls/KXShadow.h"

KXShadow::KXShadow(juce::Colour bg) : background(bg)
{
    setOpaque(background.isOpaque());
    setInterceptsMouseClicks(false, false);
}

void KXShadow::resized()
{
    auto* top = getTopLevelComponent();
    // Truncated to whole pixels: a window 850 high gives 8.
    shadow.offset = {0, (int)((double)top->getHeight() / 100.0)};
}

void KXShadow::paint(juce::Graphics& g)
{
    if (background.isOpaque())
        g.fillAll(background);
    shadow.drawForPath(g, path);
}
