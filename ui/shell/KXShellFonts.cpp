/*
 * Builds both shell fonts from JUCE's default typeface in bold, with kerning as a share of the
 * height.
 */
#include "ui/shell/KXShellFonts.h"

namespace kxshell
{
juce::Font captionFont(float height, float kerning)
{
    return juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning);
}

juce::Font textFont(float height, float kerning)
{
    return juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning);
}
} // namespace kxshell
