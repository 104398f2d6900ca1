#pragma once

#include <array>
#include <memory>

#include "ui/shell/KXButton.h"

// The three-way FONT SIZE switch: every text of the window at its designed size, 10 % or 20 % larger.
// The choice is the application setting extraFontHeight; choosing saves it and lays out and repaints
// the whole window at once, since every component takes its fonts in its layout and paint.
class KXFontSizeSelector : public juce::Component
{
public:
    KXFontSizeSelector();
    ~KXFontSizeSelector() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // The button index the stored setting selects (0, 1 or 2).
    static int selectedIndex();
    // What a click on button i does.
    void select(int index);
    // Lays out and repaints every component below the top-level one, parents before children.
    static void relayoutTree(juce::Component& top);

    std::array<std::unique_ptr<KXTextButton>, 3> buttons;
};
