#include "ui/browser/KXPresetRowLooks.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
// Letters and digits of any script. The C library's classification depends on the process locale,
// which is plain ASCII in a plug-in host: past ASCII every printable, non-space character counts,
// which keeps accented and non-Latin names while every character with a meaning in a path (all of
// them ASCII) is still decided by the ASCII rule.
bool isLetterOrDigit(juce::juce_wchar c)
{
    if (c < 0x80)
        return juce::CharacterFunctions::isLetterOrDigit(c);
    return c >= 0xa0 && !juce::CharacterFunctions::isWhitespace(c) && c != 0x2028 && c != 0x2029 && c != 0xfeff;
}
} // namespace

juce::String KXFileNameFilter::filter(const juce::String& text) const
{
    juce::String kept;
    kept.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto c : text)
        if (isLetterOrDigit(c) || allowedCharacters.containsChar(c))
            kept += juce::String::charToString(c);
    return kept;
}

void KXPresetTagComboLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                               bool)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    if (drawOutline)
    {
        g.setColour(juce::Colour(0xff343548));
        g.drawRoundedRectangle(button.getLocalBounds().toFloat().reduced(h * 0.039f), h * 0.49f, h * 0.078f);
    }
    if (drawArrow)
    {
        const auto s = juce::jmin(w, h);
        const juce::Rectangle<float> area(w - s + 0.34f * h, 0.42f * h, juce::jmax(s - 0.68f * h, 0.0f),
                                          juce::jmax(h - 0.84f * h, 0.0f));
        if (auto* arrow = KXImageStore::getImage("combobutton"))
            arrow->drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}

void KXPresetTagComboLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    g.setFont(getWavehaus95SemiBoldFont((float)h * fontHeightPercent / 100.0f, 0.1f));
    g.setColour(juce::Colour(0xff858aab));
    g.drawText(button.getButtonText(), 0, 0, drawArrow ? w - (int)(0.5f * (float)h) : w, h,
               juce::Justification::centred, true);
}
