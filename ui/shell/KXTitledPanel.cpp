/*
 * Splits a panel into a heading band and an inset content area, and paints the background, the
 * title and a thin line under it.
 */
#include "ui/shell/KXTitledPanel.h"

#include "ui/shell/KXPanelLook.h"

// The gradient is kept as a plain pointer, so it must outlive the panel.
KXTitledPanel::KXTitledPanel(juce::String t, const juce::ColourGradient* g) : title(std::move(t)), gradient(g)
{
    setOpaque(true);
}

juce::Rectangle<int> KXTitledPanel::getHeadingArea() const
{
    // A tenth of the height, but at least one pixel.
    return getLocalBounds().removeFromTop(juce::jmax(getHeight() / 10, 1));
}

juce::Rectangle<int> KXTitledPanel::getContentArea() const
{
    auto area = getLocalBounds();
    area.removeFromTop(getHeadingArea().getHeight());
    return area.reduced(getWidth() / 40, getHeight() / 40);
}

void KXTitledPanel::paint(juce::Graphics& g)
{
    if (gradient != nullptr)
        kxshell::fillWithEditorGradient(g, *this, *gradient);
    else
        g.fillAll(juce::Colour(0xff252533));
    kxshell::drawHeading(g, title, getHeadingArea());
    g.setColour(juce::Colour(0xff858aab).withAlpha(0.4f));
    g.fillRect(getHeadingArea().removeFromBottom(1).reduced(getWidth() / 40, 0));
}
