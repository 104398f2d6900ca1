#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's base look: a dark scheme in the product's colours, flat text buttons, rounded text
// fields, its own tooltips, corner resizer and window title bar.
class KXDefaultLAF : public juce::LookAndFeel_V4
{
public:
    KXDefaultLAF();

    bool areScrollbarButtonsVisible() override { return false; }
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer(juce::Graphics&, int w, int h, bool mouseOver, bool dragging) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

private:
    static juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour);
};
