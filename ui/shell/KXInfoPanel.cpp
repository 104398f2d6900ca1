#include "ui/shell/KXInfoPanel.h"

#include "support/tables/KXTextTables.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXResourceCredits.h"

#ifndef JucePlugin_VersionString
#define JucePlugin_VersionString "4"
#endif

KXInfoPanel::KXInfoPanel(const juce::ColourGradient& g) : juce::Button("info"), gradient(g)
{
    setOpaque(true);
    credits.setText("Generative drum instrument: eight tracks, 32 steps, a pattern generator and a library "
                    "of presets, packs and samples.\n\nBuilt with JUCE.\n" + getResourceCredits(),
                    juce::dontSendNotification);
    credits.setJustificationType(juce::Justification::centredTop);
    credits.setColour(juce::Label::textColourId, juce::Colour(0xffc9ccdb));
    credits.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(credits);
}

void KXInfoPanel::paintButton(juce::Graphics& g, bool, bool)
{
    kxshell::fillWithEditorGradient(g, *this, gradient);
    auto area = getLocalBounds();
    kxshell::drawHeading(g, kx::ProductName, area.removeFromTop(getHeight() / 4).withTrimmedTop(getHeight() / 12),
                         0.5f);
    g.setFont(getNexaBoldFont((float)getHeight() * 0.03f, 0.1f));
    g.setColour(juce::Colour(0xff858aab));
    g.drawText("VERSION " + juce::String(JucePlugin_VersionString), area.removeFromTop(getHeight() / 12),
               juce::Justification::centredTop, true);
}

void KXInfoPanel::resized()
{
    credits.setFont(getNexaBoldFont((float)getHeight() * 0.035f, 0.05f));
    credits.setBounds(getLocalBounds().reduced(getWidth() / 6, 0).withTrimmedTop(getHeight() * 5 / 12));
}
