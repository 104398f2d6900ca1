#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a numeric slider as its value in plain text, over an optional capsule or "squircle" shape. Used
// by the tempo, the volume strips, the tune field, the settings steppers and other numeric widgets.
class KXDiceSliderLAF : public juce::LookAndFeel_V4
{
public:
    // The slider's text box: centred, transparent, and it leaves the mouse wheel to its slider.
    class DiceSliderTextBox : public juce::Label
    {
    public:
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        void resized() override;

    protected:
        juce::TextEditor* createEditorComponent() override;
    };

    float fontHeightPercent = 36.0f; // of the text box height
    bool fillCapsule = false;
    bool drawSquircle = false;
    juce::Colour textColour{0xffebebeb}; // while the value is typed
    juce::Colour shapeColour{0xff22233c};

    juce::Font getLabelFont(juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize(juce::Label&) override { return {1, 2, 1, 2}; }
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
};
