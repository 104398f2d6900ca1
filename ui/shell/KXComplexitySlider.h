#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXManager;

// The look of the complexity slider: a track band drawn from two pictures, lit from the left end up
// to the thumb, and a round thumb.
class KXComplexitySliderLAF : public juce::LookAndFeel_V4
{
public:
    KXComplexitySliderLAF();

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    float trackMargin = 20.0f; // inset of the track band, % of the slider's height
};

// The global complexity level (0 to 100 %) that bounds how busy the next generated pattern is, with
// the value shown beside it. The control strip owns it and pushes the model's value into it; the
// slider writes the model and does not listen to it.
class KXComplexitySlider : public juce::Component, private juce::Slider::Listener
{
public:
    explicit KXComplexitySlider(KXManager& manager);
    ~KXComplexitySlider() override;

    void enablementChanged() override;
    void paint(juce::Graphics&) override {}
    void paintOverChildren(juce::Graphics&) override {}
    void resized() override;

    juce::Slider& getSlider() { return *slider; }
    juce::Label& getValueLabel() { return *valueLabel; }

private:
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}

    KXComplexitySliderLAF lookAndFeel;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::Label> valueLabel;
    KXManager& manager;
};
