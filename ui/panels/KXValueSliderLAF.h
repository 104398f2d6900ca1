#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of a slider that shows only its value: no track and no thumb, just the number (or the
// slider's own text for it) centred over the whole slider. A typed value is edited in place in the
// edit colour. Used by the tune field and the note steppers of the settings page.
class KXValueSliderLAF : public juce::LookAndFeel_V4
{
public:
    float textHeight = 36.0f; // % of the text box height
    juce::Colour editColour{0xffff6e81};
    juce::Colour thumbColour{0xff22233c};

    void drawLinearSlider(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                          juce::Slider&) override
    {
    }
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;
};
