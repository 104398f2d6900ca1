#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <set>

// Preset keys: "F" + name (factory), "U" + name (user), "I" + pack + "/" + name (imported with a pack).

using KXGenreTags = std::array<uint8_t, 3>;

// Natural order ignoring case: digit runs compare by value, and keys that differ only in letter case
// are one element.
struct KXNaturalKeyOrder
{
    bool operator()(const juce::String& a, const juce::String& b) const
    {
        return a.compareNatural(b, false) < 0;
    }
};

using KXPresetKeySet = std::set<juce::String, KXNaturalKeyOrder>;

namespace KXPresetKeys
{
constexpr juce::juce_wchar factoryPrefix = 'F';
constexpr juce::juce_wchar userPrefix = 'U';
constexpr juce::juce_wchar importedPrefix = 'I';

// "No genre, and never filed": a marker some documents carry in a tag slot.
constexpr uint8_t genreNeverFiled = 255;

inline bool isFactoryKey(const juce::String& key)
{
    return key[0] == factoryPrefix;
}
inline bool isUserKey(const juce::String& key)
{
    return key[0] == userPrefix;
}
inline bool isImportedKey(const juce::String& key)
{
    return key[0] == importedPrefix;
}

// A name the user may give a preset or a pack: one path component that stays inside its folder.
// Empty names, names starting with "." (hidden files, "." and ".."), separators and control
// characters are refused.
bool isValidName(const juce::String& name);

// Whether the key's path below its folder is made only of valid names: one for factory and user keys,
// the pack and the preset name for imported keys.
bool isValidKey(const juce::String& key);

// The key's path below its preset folder, without the extension; empty for an invalid key.
juce::String relativePathOf(const juce::String& key);

// The name the browser and popups show.
juce::String displayNameOf(const juce::String& key);

// Genre ids beyond the shared table read as "no genre" wherever tags are shown or compared.
KXGenreTags sanitizeGenres(const KXGenreTags& tags);
// The same for filing a preset in the generator index, which keeps the never-filed marker.
KXGenreTags indexGenres(const KXGenreTags& tags);

// Whether the two triples hold the same ids in any order.
bool isRearrangement(KXGenreTags a, KXGenreTags b);
} // namespace KXPresetKeys
