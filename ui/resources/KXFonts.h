#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's four faces, compiled into the program. Each getter hands out its face at the requested
// height scaled by the user's font-size setting (KXAppSettings::extraFontHeight, read at every call)
// and with the given extra kerning factor. Callers ask for heights as shares of their own size.
juce::Font getNexaBoldFont(float height, float kerning);             // weight 700: labels, lists, body text
juce::Font getWavehaus128BoldFont(float height, float kerning);      // weight 700: buttons, popups, headings
juce::Font getWavehaus158ExtraBoldFont(float height, float kerning); // weight 800: keyboard labels, scales
juce::Font getWavehaus95SemiBoldFont(float height, float kerning);   // weight 600: search, pack header, tags

// The height a getter gives for a requested height: scaled by the font-size setting, in single
// precision, before the framework's limits are applied.
float scaledFontHeight(float height);

// The font, made just small enough that `text` fits `width` on one line; unchanged when it fits. A
// caption of fixed width never loses its end to the font-size setting or a small window.
juce::Font fittedToWidth(juce::Font font, const juce::String& text, float width);
