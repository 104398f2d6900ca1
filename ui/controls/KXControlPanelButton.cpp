/*
 * Presets the colours, text height, image margin and corner radius that KXDrawableButton works
 * with, leaving the caller only the choice of a visible shape.
 */
#include "ui/controls/KXControlPanelButton.h"

KXControlPanelButton::KXControlPanelButton(bool drawShapedBackground) : KXDrawableButton(juce::Colour(0x00000000))
{
    shapeVisible = drawShapedBackground;
    shapeColour = juce::Colour(0x00000000);
    shapeOnColour = juce::Colour(0xff474963);
    textColour = juce::Colour(0xffc9ccdb);
    textOnColour = juce::Colour(0xffff6e81);
    textHeight = 37.0f;
    imageMargin = 20.0f;
    cornerRadius = 50.0f;
}
