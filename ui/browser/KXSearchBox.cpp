/*
 * Draws a rounded outline around a borderless text field and passes each change of its text to
 * onSearchChanged. Typing and the clear button share one route, the field's change callback, so a
 * listener needs no second hook for clearing. The placeholder is not part of the field: paint()
 * draws it behind the field while that is empty and without focus.
 */
#include "ui/browser/KXSearchBox.h"

#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour outline{0xff858aab};
}

KXSearchBox::KXSearchBox()
{
    textField.setJustification(juce::Justification::centredLeft);
    textField.setBorder({});
    textField.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textField.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textField.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textField.setColour(juce::TextEditor::textColourId, juce::Colour(0xffebebeb));
    textField.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffebebeb));
    textField.setColour(juce::TextEditor::highlightColourId, outline);
    // The box keeps ownership of the filter, which is its own member.
    textField.setInputFilter(&filter, false);
    textField.onTextChange = [this]
    {
        if (onSearchChanged)
            onSearchChanged(textField.getText());
    };
    // The placeholder goes as soon as the field has the focus.
    textField.onFocusLost = [this] { repaint(); };
    textField.addMouseListener(this, false);

    kxshell::setButtonImages(clearButton, "close", nullptr, "closedown");
    clearButton.imageMargin = 35.0f;
    // The true makes the field announce the change; without it the text would vanish while the
    // listener kept the old search.
    clearButton.onClick = [this] { textField.setText({}, true); };

    addAndMakeVisible(textField);
    addAndMakeVisible(clearButton);
}

// The clear button takes a square at the right end and the text gets the rest. At 300 x 50 the
// button starts at 250 and the text runs from 22 to 250.
void KXSearchBox::resized()
{
    const int side = juce::jmin(getWidth(), getHeight());
    clearButton.setBounds(getWidth() - side, 0, side, getHeight());
    const int x = (int)(getHeight() * 0.45f);
    textField.setBounds(x, 0, juce::jmax(0, clearButton.getX() - x), getHeight());
    textField.applyFontToAllText(getWavehaus95SemiBoldFont((float)getHeight() * 0.5f, 0.1f));
}

void KXSearchBox::paint(juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour(outline);
    // The stroke is pulled in by its own thickness, so it is not clipped at the edges.
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(h * 0.05f), h * 0.46f, h * 0.05f);
    // The true also counts focus held by a child of the text field.
    if (textField.isEmpty() && !textField.hasKeyboardFocus(true))
    {
        g.setFont(getWavehaus95SemiBoldFont(h * 0.45f, 0.1f));
        const int x = (int)(h * 0.5f);
        g.drawText("Search..", x, 0, juce::jmax(0, getWidth() - x), getHeight(), juce::Justification::centredLeft,
                   true);
    }
}
