/*
 * Makes a slider's text box and stretches it over the slider, so that the value is what shows.
 * getSliderLayout gives track and text the same bounds, and createSliderTextBox returns a label
 * that takes its text size and edit colours from this look. The label keeps references to both the
 * slider and the look, so both must outlive it.
 */
#include "ui/panels/KXValueSliderLAF.h"

#include "ui/resources/KXFonts.h"

namespace
{
// The value text: its font follows its own height, and it hands mouse drags on to the slider.
class ValueTextBox : public juce::Label
{
public:
    ValueTextBox(juce::Slider& s, const KXValueSliderLAF& l) : slider(s), look(l)
    {
        setJustificationType(juce::Justification::centred);
        setKeyboardType(juce::TextInputTarget::decimalKeyboard);
        setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
        setColour(juce::Label::textWhenEditingColourId, look.editColour);
        setColour(juce::TextEditor::highlightColourId, look.editColour.withAlpha(0.3f));
        setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    }

    void resized() override
    {
        // A box 40 high with textHeight 36 asks for 14.4, which the getter then scales by the
        // font-size setting.
        setFont(getNexaBoldFont((float)getHeight() * look.textHeight / 100.0f, 0.1f));
        setBorderSize({});
    }

    void paint(juce::Graphics& g) override
    {
        // Looked up at each paint, so a colour set on the slider after the label was made still
        // shows.
        setColour(juce::Label::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
        juce::Label::paint(g);
    }

    juce::TextEditor* createEditorComponent() override
    {
        auto* editor = juce::Label::createEditorComponent();
        editor->setJustification(juce::Justification::centred);
        // Set here because the label makes a new editor for each edit.
        editor->setColour(juce::TextEditor::textColourId, look.editColour);
        return editor;
    }

private:
    juce::Slider& slider;
    const KXValueSliderLAF& look;
};
} // namespace

juce::Label* KXValueSliderLAF::createSliderTextBox(juce::Slider& slider)
{
    // The slider takes ownership of the label.
    return new ValueTextBox(slider, *this);
}

juce::Slider::SliderLayout KXValueSliderLAF::getSliderLayout(juce::Slider& slider)
{
    // The text covers the whole slider, whatever the text-box size asked for.
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();
    layout.textBoxBounds = slider.getLocalBounds();
    return layout;
}
