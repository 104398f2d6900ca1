#pragma once

#include <juce_graphics/juce_graphics.h>

// The round indicator lamp of the dice buttons. A colour that is not fully opaque draws the default
// lamp in the accent colour.
void drawIndicatorLamp(juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area);
