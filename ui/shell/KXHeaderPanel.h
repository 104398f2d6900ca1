#pragma once

#include "ui/browser/KXPresetController.h"
#include "ui/shell/KXButton.h"

class KXManager;
class KXPresetList;

// The genre picker of the header: opens the genre page.
class KXGenreComponent : public juce::Component
{
public:
    KXGenreComponent();
    void resized() override;

    KXTextButton menuButton{juce::Colours::transparentBlack};
};

// The window's top strip: the product button that opens the info page, the preset strip, the
// genre picker and the MIDI-learn and settings buttons. The editor handles their clicks.
class KXHeaderPanel : public juce::Component
{
public:
    KXHeaderPanel(KXManager& manager, KXPresetList& presetList, juce::ColourGradient& gradient);

    void paint(juce::Graphics&) override;
    void resized() override;

    // Dims the buttons while a page covers the window, and shows them fully again.
    void fadeHeaderButtons(bool fullyVisible);

    KXTextButton infoButton{juce::Colours::transparentBlack};
    KXPresetController presetController;
    KXGenreComponent genreComponent;
    KXTextButton midiLearnButton{juce::Colours::transparentBlack};
    KXTextButton settingsButton{juce::Colours::transparentBlack};

private:
    juce::ColourGradient& gradient;
};
