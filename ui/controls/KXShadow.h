#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/CachedPathShadow.h"

// Paints the soft drop shadow of a path its owner gives; it takes no mouse clicks. The shadow falls
// down by one per cent of the window height. The blurred shadow is kept until the path, its whole-pixel
// bounds or the offset change, so a repaint of an unchanged shadow costs one masked fill.
class KXShadow : public juce::Component
{
public:
    explicit KXShadow(juce::Colour background);

    void paint(juce::Graphics&) override;
    void resized() override;

    juce::Path path; // in this component's coordinates; the owner repaints after changing it
    CachedPathShadow shadow{juce::Colour(0x40000000), 15, {0, 0}, CachedPathShadow::Blur::framework};

private:
    juce::Colour background;
};
