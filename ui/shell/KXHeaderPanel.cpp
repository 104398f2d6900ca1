#include "ui/shell/KXHeaderPanel.h"

#include "ui/shell/KXPanelLook.h"

KXGenreComponent::KXGenreComponent()
{
    menuButton.setButtonText("GENRES");
    kxshell::styleShapedButton(menuButton);
    addAndMakeVisible(menuButton);
}

void KXGenreComponent::resized()
{
    menuButton.setBounds(getLocalBounds());
}

KXHeaderPanel::KXHeaderPanel(KXManager& manager, KXPresetList& presetList, juce::ColourGradient& g)
    : presetController(manager, &presetList), gradient(g)
{
    setOpaque(true);
    infoButton.setButtonText("BREVONIX 4");
    infoButton.textHeight = 42.0f;
    infoButton.textColour = juce::Colour(0xffebebeb);
    midiLearnButton.setButtonText("MIDI LEARN");
    settingsButton.setButtonText("SETTINGS");
    kxshell::styleShapedButton(midiLearnButton);
    kxshell::styleShapedButton(settingsButton);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&infoButton, &presetController, &genreComponent,
                                                                      &midiLearnButton, &settingsButton})
        addAndMakeVisible(c);
}

void KXHeaderPanel::paint(juce::Graphics& g)
{
    kxshell::fillWithEditorGradient(g, *this, gradient);
}

void KXHeaderPanel::resized()
{
    auto area = getLocalBounds();
    const int W = getWidth();
    infoButton.setBounds(area.removeFromLeft(W * 18 / 100));
    settingsButton.setBounds(area.removeFromRight(W * 11 / 100));
    midiLearnButton.setBounds(area.removeFromRight(W * 12 / 100));
    genreComponent.setBounds(area.removeFromRight(W * 11 / 100));
    area.removeFromRight(W / 50);
    presetController.setBounds(area);
}

void KXHeaderPanel::fadeHeaderButtons(bool fullyVisible)
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{&presetController, &midiLearnButton,
                                                                      &settingsButton})
        c->setAlpha(fullyVisible ? 1.0f : 0.4f);
}
