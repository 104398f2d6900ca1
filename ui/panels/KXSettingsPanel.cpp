#include "ui/panels/KXSettingsPanel.h"

#include "ui/resources/KXFonts.h"

KXSettingsPanel::KXSettingsPanel(KXManager& m, const juce::ColourGradient& gradient)
    : KXTitledPanel("SETTINGS", &gradient), manager(m)
{
    sections.setJustificationType(juce::Justification::centred);
    sections.setColour(juce::Label::textColourId, juce::Colour(0xffc9ccdb));
    addAndMakeVisible(sections);
    refreshFromModel();
}

void KXSettingsPanel::updateAudioDeviceList() {}

void KXSettingsPanel::refreshFromModel()
{
    sections.setText("MIDI  -  LIBRARY  -  FONT SIZE", juce::dontSendNotification);
}

void KXSettingsPanel::resized()
{
    sections.setFont(getWavehaus128BoldFont((float)getHeight() * 0.035f, 0.1f));
    sections.setBounds(getContentArea().removeFromTop(getHeight() / 8));
}
