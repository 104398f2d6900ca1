#include "ui/panels/KXMidiMappingPanel.h"

#include "ui/shell/KXPanelLook.h"
#include "ui/resources/KXFonts.h"

KXMidiMappingPanel::KXMidiMappingPanel(KXManager& m, KXEditor& e) : manager(m), editor(e)
{
    hint.setText("MIDI LEARN: click a control, then move a knob or press a key on your MIDI device",
                 juce::dontSendNotification);
    hint.setJustificationType(juce::Justification::centred);
    hint.setColour(juce::Label::textColourId, juce::Colour(0xffebebeb));
    hint.setColour(juce::Label::backgroundColourId, juce::Colour(0xff6c495f));
    addAndMakeVisible(hint);
}

void KXMidiMappingPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x66000000));
}

void KXMidiMappingPanel::resized()
{
    hint.setFont(getWavehaus128BoldFont((float)getHeight() * 0.025f, 0.1f));
    hint.setBounds(getLocalBounds().removeFromTop(getHeight() / 16));
}
