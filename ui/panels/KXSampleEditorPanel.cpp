#include "ui/panels/KXSampleEditorPanel.h"

#include "ui/shell/KXPanelLook.h"

KXSampleEditorPanel::KXSampleEditorPanel(KXManager& m) : manager(m)
{
    setOpaque(true);
    closeButton.setButtonText("CLOSE");
    kxshell::styleShapedButton(closeButton);
    closeButton.onClick = [this] { manager.setCurrentEditorPanel(KXEditorPanel::None); };
    addAndMakeVisible(closeButton);
    manager.addListener(this);
}

KXSampleEditorPanel::~KXSampleEditorPanel()
{
    manager.removeListener(this);
}

void KXSampleEditorPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2b2b3b));
    const int selected = manager.selectedTrack.load();
    auto* track = manager.getTrack(juce::jmax(0, selected - 1));
    const auto name = track != nullptr ? track->getSample().getName() : juce::String();
    kxshell::drawHeading(g, "SAMPLE EDITOR  -  " + (name.isEmpty() ? juce::String("NO SAMPLE") : name.toUpperCase()),
                         getLocalBounds().removeFromTop(getHeight() / 8), 0.5f);
}

void KXSampleEditorPanel::resized()
{
    closeButton.setBounds(getLocalBounds().removeFromTop(getHeight() / 8).removeFromRight(getWidth() / 8));
}
