#pragma once

#include "ui/shell/KXButton.h"

// Drawing that the editor's panels share.
namespace kxshell
{
// Fills the component with the editor's background gradient, whose points are in the coordinates
// of the component's parent (the editor).
void fillWithEditorGradient(juce::Graphics& g, const juce::Component& c, const juce::ColourGradient& gradient);

// The background of a page that continues the editor's: the gradient (points in the parent's
// coordinates) from the top down to its end point, its second colour below, the lower part as a
// rectangle with rounded corners of the given radius.
void fillPageBackground(juce::Graphics& g, const juce::Component& c, const juce::ColourGradient& gradient,
                        float cornerRadius);

// A panel heading in the caption face, dim, centred in area.
void drawHeading(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float heightShare = 0.45f);

// Pictures of the image registry for a button's states; on and down may be null.
void setButtonImages(juce::DrawableButton& button, const char* normal, const char* on, const char* down = nullptr);

// The look of a plain text button on a panel: a rounded shape with a dim caption that lights up
// in the accent colour while on.
void styleShapedButton(KXTextButton& button);
} // namespace kxshell
