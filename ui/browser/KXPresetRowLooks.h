#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the preset rows share with the save-preset panel and the search box.

// Keeps letters and digits (of any script) and the allowed characters of typed or pasted text and
// drops everything else, so a name can never hold a path separator, a wildcard or a dot.
class KXFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    explicit KXFileNameFilter(juce::String allowed = " -_()") : allowedCharacters(std::move(allowed)) {}

    juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override { return filter(newInput); }
    juce::String filter(const juce::String& text) const;

    juce::String allowedCharacters;
};

// The genre-tag buttons: an optional outline and arrow, and the genre name; the button's state
// doesn't change the drawing.
class KXPresetTagComboLAF : public juce::LookAndFeel_V4
{
public:
    bool drawOutline = false;
    bool drawArrow = false;
    float fontHeightPercent = 60.0f;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override;
};
