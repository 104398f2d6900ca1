#include "ui/resources/KXFonts.h"

#include "KXBinaryDataFonts.h"
#include "state/KXAppSettings.h"

namespace
{
// The face as a font of the framework's default height; its typeface lives in memory only, so the
// face is not installed for other programs.
juce::Font makeTemplate(const char* data, int size)
{
    return juce::Font(juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size)));
}

juce::Font sized(const juce::Font& face, float height, float kerning)
{
    auto font = face;
    font.setHeight(scaledFontHeight(height)); // the framework keeps it within 0.1 .. 10000
    font.setExtraKerningFactor(kerning);
    return font;
}
} // namespace

float scaledFontHeight(float height)
{
    const auto extra = KXAppSettings::instance().extraFontHeight;
    return (static_cast<float>(extra) / 100.0f + 1.0f) * height;
}

juce::Font fittedToWidth(juce::Font font, const juce::String& text, float width)
{
    const auto needed = font.getStringWidthFloat(text);
    if (needed <= width || needed <= 0.0f || width <= 0.0f)
        return font;
    // Widths grow with the height; a hair less keeps rounding from cutting the last letter.
    font.setHeight(font.getHeight() * width / needed * 0.99f);
    return font;
}

juce::Font getNexaBoldFont(float height, float kerning)
{
    static const juce::Font face = makeTemplate(KXBinaryDataFonts::NexaBold_otf, KXBinaryDataFonts::NexaBold_otfSize);
    return sized(face, height, kerning);
}

juce::Font getWavehaus128BoldFont(float height, float kerning)
{
    static const juce::Font face =
        makeTemplate(KXBinaryDataFonts::Wavehaus128Bold_otf, KXBinaryDataFonts::Wavehaus128Bold_otfSize);
    return sized(face, height, kerning);
}

juce::Font getWavehaus158ExtraBoldFont(float height, float kerning)
{
    static const juce::Font face =
        makeTemplate(KXBinaryDataFonts::Wavehaus158ExtraBold_otf, KXBinaryDataFonts::Wavehaus158ExtraBold_otfSize);
    return sized(face, height, kerning);
}

juce::Font getWavehaus95SemiBoldFont(float height, float kerning)
{
    static const juce::Font face =
        makeTemplate(KXBinaryDataFonts::Wavehaus95SemiBold_otf, KXBinaryDataFonts::Wavehaus95SemiBold_otfSize);
    return sized(face, height, kerning);
}
