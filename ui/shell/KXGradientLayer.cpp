/*
 * Keeps a painted background in an image of physical pixels, repainting it when the image is
 * missing or the scale or gradient differs from the last draw, and otherwise just copying it.
 */
#include "ui/shell/KXGradientLayer.h"

void KXGradientLayer::draw(
    juce::Graphics& g, juce::Rectangle<int> bounds, const juce::ColourGradient& fill,
    const std::function<void(juce::Graphics&, const juce::ColourGradient&)>& paintLayer)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!image.isValid() || pixelScale != scale || !(fill == paintedFill))
    {
        // Rounded up, so a fractional scale leaves no uncovered edge: a width of 101 at scale 1.5
        // is 151.5, hence 152 pixels.
        const auto pixels = (bounds.toFloat() * pixelScale).getSmallestIntegerContainer();
        image = juce::Image(juce::Image::RGB, juce::jmax(1, pixels.getWidth()),
                            juce::jmax(1, pixels.getHeight()), false, juce::SoftwareImageType());
        juce::Graphics layer(image);
        layer.addTransform(juce::AffineTransform::scale(pixelScale));
        paintLayer(layer, fill);
        scale = pixelScale;
        paintedFill = fill;
    }
    if (pixelScale == 1.0f)
        g.drawImageAt(image, 0, 0);
    else
        g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / pixelScale));
}
