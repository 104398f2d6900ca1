#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Blurs a one-channel image in place with the Stack Blur algorithm; radii outside 2..254 are clamped.
void stackBlurSingleChannel(juce::Image& image, unsigned radius);

// A soft shadow under an arbitrary shape. The shape is rendered into a one-channel mask and blurred
// once; later paints reuse the mask while the shape, its whole-pixel bounds, the radius and the
// offset stay the same, so an unchanged shadow costs one path comparison and one masked fill.
class CachedPathShadow
{
public:
    // How the mask is softened: Stack Blur, or the framework's own drop-shadow blur (repeated
    // three-tap passes), for shadows that must look as juce::DropShadow draws them.
    enum class Blur
    {
        stack,
        framework
    };

    CachedPathShadow(juce::Colour colour, int radius, juce::Point<int> offset, Blur blur = Blur::stack)
        : colour(colour), radius(radius), offset(offset), blur(blur)
    {
    }

    // Draws the shadow of path; the caller draws the shape itself afterwards.
    void drawForPath(juce::Graphics& g, const juce::Path& path);

    juce::Colour colour;
    int radius;
    juce::Point<int> offset;

    // How often the mask was rendered (for tests and benchmarks).
    int getRenderCount() const { return renders; }
    const juce::Image& getMask() const { return mask; }

private:
    void renderMask(const juce::Path& path, juce::Point<int> shift);

    Blur blur;
    juce::Path cachedPath;
    juce::Point<int> maskPosition;
    int maskWidth = 0, maskHeight = 0;
    juce::Image mask;
    int renders = 0;
};
