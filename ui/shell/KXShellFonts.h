#pragma once

#include <juce_graphics/juce_graphics.h>

// The two faces the shell's own drawing uses: captions and headings, and running text. Kept in one
// place so that the shell's widgets follow the embedded faces and the font-size setting together.
namespace kxshell
{
juce::Font captionFont(float height, float kerning);
juce::Font textFont(float height, float kerning);
} // namespace kxshell
