#pragma once

#include <functional>

#include "ui/browser/KXPresetRowLooks.h"
#include "ui/shell/KXButton.h"

// The library's one-line search field with a placeholder and a clear button. Every change of its
// text (typed, pasted or cleared) reaches onSearchChanged with the whole text; characters outside
// letters, digits and " -_()" never enter it.
class KXSearchBox : public juce::Component
{
public:
    KXSearchBox();

    void resized() override;
    void paint(juce::Graphics&) override;

    std::function<void(const juce::String&)> onSearchChanged;
    juce::TextEditor textField;
    KXDrawableButton clearButton{juce::Colours::transparentBlack};

private:
    KXFileNameFilter filter{" -_()"};
};
