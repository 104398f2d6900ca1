#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace testing_support
{
// Paints a component (and its children) into a fresh ARGB image cleared to transparent.
inline juce::Image paintToImage(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(c.getWidth(), 1), juce::jmax(c.getHeight(), 1), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

inline bool isClear(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// How many different colours an image holds, counted up to limit.
inline size_t countColours(const juce::Image& image, size_t limit = 1000)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight() && colours.size() < limit; ++y)
        for (int x = 0; x < image.getWidth() && colours.size() < limit; ++x)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}
} // namespace testing_support
