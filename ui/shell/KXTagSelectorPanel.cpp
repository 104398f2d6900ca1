#include "ui/shell/KXTagSelectorPanel.h"

#include "ui/shell/KXPanelLook.h"

KXTagSelectorPanel::KXTagSelectorPanel() : KXTitledPanel("TAGS", nullptr)
{
    setOpaque(false);
}

void KXTagSelectorPanel::paint(juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced((float)getWidth() * 0.2f, (float)getHeight() * 0.2f);
    juce::Path path;
    path.addRoundedRectangle(box, box.getHeight() * 0.04f);
    shadow.drawForPath(g, path);
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillPath(path);
    kxshell::drawHeading(g, getTitle(), box.toNearestInt().removeFromTop((int)(box.getHeight() * 0.12f)));
}
