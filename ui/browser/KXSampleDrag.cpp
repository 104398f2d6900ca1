/*
 * Draws a translucent picture of the dragged row or button and hands it, with the "sf" path text,
 * to the drag container above it.
 */
#include "ui/browser/KXSampleDrag.h"

#include "ui/resources/KXFonts.h"

namespace kxsampledrag
{
juce::String imageText(const juce::String& name)
{
    return name.length() > 51 ? name.substring(0, 50) + ".." : name;
}

bool start(juce::Component& source, const juce::String& path, const juce::String& name, juce::Point<int> pointer,
           juce::Justification justification)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(&source);
    if (container == nullptr)
        return false;
    // At least one pixel each way, so a source without a size still gives a valid image.
    const int W = juce::jmax(1, source.getWidth()), H = juce::jmax(1, source.getHeight());
    juce::Image image(juce::Image::ARGB, W, H, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff414367).withAlpha((juce::uint8)0x33));
        g.setColour(juce::Colour(0xffebebeb).withAlpha((juce::uint8)0x80));
        g.setFont(getWavehaus128BoldFont(0.27f * (float)H, 0.1f));
        const int x = (int)(1.2 * H);
        g.drawFittedText(imageText(name), x, 0, juce::jmax(0, juce::jmax(0, W - x) - 2 * H), H,
                         justification, 1, 1.0f);
    }
    // With the pointer at (30, 10) the offset is (-30, -10), which puts the image's top left
    // corner on the source's.
    const juce::Point<int> offset(-pointer.x, -pointer.y);
    container->startDragging("sf" + path, &source, juce::ScaledImage(image, 1.0), false, &offset);
    return true;
}
} // namespace kxsampledrag
