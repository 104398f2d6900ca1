#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A panel with a heading band at the top, painted with the editor's background gradient when it is
// given one, otherwise in the window colour. Pages of the editor build their content below it.
class KXTitledPanel : public juce::Component
{
public:
    KXTitledPanel(juce::String title, const juce::ColourGradient* gradient);

    void paint(juce::Graphics&) override;

    // Below the heading band, inset from the sides.
    juce::Rectangle<int> getContentArea() const;
    juce::Rectangle<int> getHeadingArea() const;
    const juce::String& getTitle() const { return title; }

private:
    juce::String title;
    const juce::ColourGradient* gradient;
};
