#include "ui/shell/KXFactoryPanel.h"

#include "library/KXPresetManager.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/resources/KXFonts.h"

KXFactoryPanel::KXFactoryPanel(KXPresetManager& p, KXLibraryPanel&, const juce::ColourGradient& gradient)
    : KXTitledPanel("FACTORY CONTENT", &gradient), presets(p)
{
    laterButton.setButtonText("LATER");
    kxshell::styleShapedButton(laterButton);
    laterButton.onClick = [this]
    {
        presets.shouldDownloadFactory = false;
        setVisible(false);
    };
    addAndMakeVisible(laterButton);
}

void KXFactoryPanel::paint(juce::Graphics& g)
{
    KXTitledPanel::paint(g);
    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getNexaBoldFont((float)getHeight() * 0.03f, 0.1f));
    g.drawFittedText("The factory sound set is not installed yet.", getContentArea().withTrimmedBottom(getHeight() / 3),
                     juce::Justification::centred, 2);
}

void KXFactoryPanel::resized()
{
    const auto area = getContentArea();
    laterButton.setBounds(area.withSizeKeepingCentre(area.getWidth() / 5, getHeight() / 14)
                              .withY(area.getBottom() - getHeight() / 6));
}
