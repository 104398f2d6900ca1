/*
 * Turns a slider into a number that can be typed over, drawn on a plain shape. The slider asks for
 * its text box once through createSliderTextBox(), and that box builds a text editor of its own
 * when the value is edited. The shape ignores the slider's position, so the value shows in the
 * text alone.
 */
#include "ui/shell/KXDiceSliderLAF.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

void KXDiceSliderLAF::DiceSliderTextBox::resized()
{
    juce::Label::resized();
    if (auto* editor = getCurrentTextEditor())
    {
        // The editor reaches 3 % of the height beyond the box at top and bottom: a box 40 high
        // gives e = 1 and an editor 42 high. The base class has placed the editor already, so this
        // must come after it.
        const int e = (int)((double)getHeight() * 3.0 / 100.0);
        editor->setBounds(0, -e, juce::jmax(0, getWidth()), juce::jmax(0, getHeight() + 2 * e));
    }
}

juce::TextEditor* KXDiceSliderLAF::DiceSliderTextBox::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification(juce::Justification::centred);
    editor->setIndents(editor->getLeftIndent(), 0);
    editor->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffebebeb));
    return editor;
}

juce::Font KXDiceSliderLAF::getLabelFont(juce::Label& label)
{
    return getNexaBoldFont((float)label.getHeight() * fontHeightPercent / 100.0f, 0.1f);
}

void KXDiceSliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    const juce::Rectangle<float> area(0.0f, 0.0f, (float)slider.getWidth(), (float)slider.getHeight());
    // The capsule wins when both flags are set; with neither, nothing is drawn behind the number.
    if (fillCapsule)
    {
        g.setColour(shapeColour);
        g.fillRoundedRectangle(area, area.getHeight() * 0.5f);
    }
    else if (drawSquircle)
    {
        drawImageTinted(g, KXImageStore::getImage("squircle"), area, shapeColour,
                        juce::RectanglePlacement::centred);
    }
}

juce::Label* KXDiceSliderLAF::createSliderTextBox(juce::Slider& slider)
{
    auto* box = new DiceSliderTextBox();
    box->setJustificationType(juce::Justification::centred);
    box->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    // Lets a long number be squeezed into the box instead of being cut off with an ellipsis.
    box->setMinimumHorizontalScale(0.01f);
    box->setColour(juce::Label::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    const juce::Colour clear(0x00000000);
    for (const int id : {(int)juce::Label::backgroundColourId, (int)juce::Label::outlineColourId,
                         (int)juce::Label::outlineWhenEditingColourId,
                         (int)juce::TextEditor::backgroundColourId, (int)juce::TextEditor::shadowColourId})
        box->setColour(id, clear);
    // Copied at this moment: a later change of textColour does not reach a box that already
    // exists.
    box->setColour(juce::TextEditor::textColourId, textColour);
    box->setColour(juce::TextEditor::highlightedTextColourId, textColour);
    return box;
}
