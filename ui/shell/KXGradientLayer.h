#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// A component's background that depends only on its size, the display's scale and one gradient: drawn
// once into an image at the display's pixel scale, so it stays sharp, and copied on later paints.
class KXGradientLayer
{
public:
    // Forget the picture (call on resize): the next draw paints it again.
    void invalidate() { image = {}; }

    // Copies the layer into g, painting it first through paintLayer(graphics, fill) when the scale or
    // the gradient changed or after invalidate().
    void draw(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::ColourGradient& fill,
              const std::function<void(juce::Graphics&, const juce::ColourGradient&)>& paintLayer);

private:
    juce::Image image;
    float scale = 0.0f;
    juce::ColourGradient paintedFill;
};
