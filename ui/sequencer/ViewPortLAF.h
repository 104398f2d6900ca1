#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pickers' scrollbars: a rounded track with a rounded thumb, both a little lighter under the mouse.
class ViewPortLAF : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    // Each of red, green and blue moved a fifth of the way to white, alpha kept.
    static juce::Colour lightened(juce::Colour c);
};

// What both pickers (scales and track icons) share: their frame rule and their "SELECT"/"CLOSE" strip.
namespace kxpicker
{
// The picker's background: 96 % of the width, 98 % of the height, centred horizontally.
juce::Rectangle<float> backgroundArea(float W, float H);
// The content inside it, and the viewport's 85 % of that; the rest is below the viewport.
juce::Rectangle<float> contentArea(float W, float H);

// The picker's two text buttons: background and text.
void drawPickerButtonBackground(juce::Graphics&, juce::Button&, juce::Colour on, juce::Colour off);
void drawPickerButtonText(juce::Graphics&, juce::TextButton&, float heightShare, juce::Colour colour);
} // namespace kxpicker
