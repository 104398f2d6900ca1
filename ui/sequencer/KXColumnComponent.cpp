/*
 * Tints the whole column faintly whether or not it is active, then marks the active one with a
 * dark centred square, 0.4 of the width, holding the copy image.
 */
#include "ui/sequencer/KXColumnComponent.h"

#include "ui/resources/KXImageStore.h"

void KXColumnComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x26c9ccdb));
    if (!active)
        return;
    const float w = (float)getWidth();
    const float side = w * 0.4f;
    const auto square = juce::Rectangle<float>(side, side).withCentre(getLocalBounds().toFloat().getCentre());
    g.setColour(juce::Colour(0xff343548));
    g.fillRect(square);
    if (auto* image = KXImageStore::getImage("copy_big"))
        image->drawWithin(g, square.reduced(w * 0.144f), juce::RectanglePlacement::centred, 1.0f);
}
