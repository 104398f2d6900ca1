#include "ui/browser/KXLibraryPanel.h"

#include "state/KXManager.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/resources/KXFonts.h"

KXLibraryPanel::KXLibraryPanel(KXManager& m, const juce::ColourGradient& gradient, KXTagSelectorPanel& tags)
    : KXTitledPanel("LIBRARY", &gradient), manager(m), tagSelector(tags), presetList(m)
{
    closeTrigger.setButtonText("CLOSE");
    kxshell::styleShapedButton(closeTrigger);
    addAndMakeVisible(closeTrigger);
    addAndMakeVisible(presetList);
    presetList.rebuild(false);
    presetList.scrollToPreset(manager.getPresetManager().getCurrentPresetKey());
    savePanel.setTextToShowWhenEmpty("PRESET NAME", juce::Colour(0xff858aab));
    savePanel.setJustification(juce::Justification::centredLeft);
    addChildComponent(savePanel);
    manager.getPresetManager().addListener(this);
}

KXLibraryPanel::~KXLibraryPanel()
{
    manager.getPresetManager().removeListener(this);
}

void KXLibraryPanel::showBrowser(bool samples)
{
    showingSamples = samples;
    repaint();
}

void KXLibraryPanel::showSavePresetPanel(bool show)
{
    savePanel.setVisible(show);
}

void KXLibraryPanel::paint(juce::Graphics& g)
{
    KXTitledPanel::paint(g);
    auto heading = getHeadingArea();
    kxshell::drawHeading(g, showingSamples ? "SAMPLES" : "PRESETS", heading.removeFromLeft(getWidth() / 5), 0.35f);
}

void KXLibraryPanel::resized()
{
    auto area = getContentArea();
    closeTrigger.setBounds(getHeadingArea().removeFromRight(getWidth() / 8).reduced(0, getHeight() / 60));
    savePanel.setBounds(area.removeFromTop(getHeight() / 14));
    savePanel.setFont(getNexaBoldFont((float)savePanel.getHeight() * 0.45f, 0.05f));
    savePanel.setIndents(savePanel.getHeight() / 3, 0);
    area.removeFromTop(getHeight() / 80);
    presetList.setBounds(area);
    presetList.rowReferenceHeight = getHeight();
}
