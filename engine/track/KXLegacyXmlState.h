#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Converts a preset of the older product (an XML element, versions 1 to 3) into a state document of
// the current format in target, and hands back the preset's genre tags and complexity level.
//
// Returns true only when the document was written completely and holds all eight tracks with their
// patterns, i.e. when it will load. On false nothing lies at target (an older file there stays as it
// was) and the out-arguments are untouched.
bool convertLegacyXmlState(const juce::XmlElement& root, const juce::File& target, std::array<uint8_t, 3>& genreTags,
                           uint8_t& complexity);

namespace KXLegacyXml
{
// Decodes the framework's base64 text form ("<size>.<characters>"); false when the text has no dot,
// or claims more bytes than its characters can hold (so no size it claims is ever allocated).
bool decodeBlock(const juce::String& text, juce::MemoryBlock& bytes);
} // namespace KXLegacyXml
