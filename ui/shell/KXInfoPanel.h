#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The info page: product, version and credits. The page is itself a button: a click on it (outside
// its links) closes it, through the editor that listens to it.
class KXInfoPanel : public juce::Button
{
public:
    explicit KXInfoPanel(const juce::ColourGradient& gradient);

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    void resized() override;

private:
    const juce::ColourGradient& gradient;
    juce::Label credits;
};
