#pragma once

#include <functional>
#include <memory>

#include "ui/shell/KXButton.h"
#include "ui/shell/KXDiceSliderLAF.h"

// Small widgets of the settings page and its list rows. None knows the model: each shows what its
// owner sets and reports the user's actions through the usual button and slider callbacks.

// An ON/OFF switch: the switch image between the two captions, the chosen caption bright.
class KXActiveToggle : public juce::Button
{
public:
    KXActiveToggle();
    void resized() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    std::unique_ptr<juce::Label> onLabel, offLabel;
};

// A switch between two captions; on means the left caption is chosen.
class KXMidiToggle : public juce::Button
{
public:
    KXMidiToggle(juce::String onText, juce::String offText);
    void resized() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    std::unique_ptr<juce::Label> offLabel, onLabel;
    const juce::String onText, offText;
};

// A MIDI note 0..127 shown by name ("C3" is 60), dragged up or down, typed as a name or a number, or
// stepped by its two arrows.
class KXSimpleStepper : public juce::Component
{
public:
    KXSimpleStepper();
    ~KXSimpleStepper() override;
    void resized() override;

    // The note name of a value, middle C (60) in octave 3; empty outside 0..127.
    static juce::String noteText(double value);

    KXDiceSliderLAF sliderLookAndFeel;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<KXDrawableButton> incrementButton, decrementButton;
    // Called after an arrow changed the value.
    std::function<void()> onStep;

private:
    void step(int direction);
};

// A tabbed component with its tabs at the top, a bar narrowed by a share of its width and a callback
// for the current tab.
class KXTabComponent : public juce::TabbedComponent
{
public:
    KXTabComponent();
    void resized() override;
    void currentTabChanged(int index, const juce::String& name) override;

    std::function<void(int)> onTabChanged = [](int) {};
    float tabBarWidthReduction = 0.0f; // % of the bar's width
};
