#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drags of a sample ("sf" + its full path) out of the library's rows and buttons: the image is a
// faint box the size of the source with the sample's name, and it first covers the source exactly.
namespace kxsampledrag
{
// The name as the drag image shows it: whole up to 51 characters, else the first 50 and "..".
juce::String imageText(const juce::String& name);

// Starts the drag through the nearest drag-and-drop container above source (none: no drag).
// pointer is the press position within source. False when there was no container.
bool start(juce::Component& source, const juce::String& path, const juce::String& name, juce::Point<int> pointer,
           juce::Justification justification);
} // namespace kxsampledrag
