/*
 * Checks preset keys, turns them into relative paths and display names, and cleans genre triples
 * before they are shown or filed. relativePathOf carries the rules for keys: isValidKey merely
 * asks whether it returns a path, so the two agree on what is valid.
 */
#include "library/KXPresetKeys.h"

#include "support/tables/KXMusicalTables.h"

#include <algorithm>

namespace KXPresetKeys
{
bool isValidName(const juce::String& name)
{
    // A leading dot would make a hidden file, which the folder scans skip: the preset would vanish.
    if (name.isEmpty() || name.startsWithChar('.'))
        return false;

    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool isValidKey(const juce::String& key)
{
    return relativePathOf(key).isNotEmpty();
}

juce::String relativePathOf(const juce::String& key)
{
    const auto rest = key.substring(1);
    if (!isImportedKey(key))
        return isValidName(rest) ? rest : juce::String();

    // The last slash splits the pack from the name, and both halves are checked: "IA/B/C" gives
    // the pack "A/B", whose slash isValidName refuses, so the result is empty.
    const int slash = rest.lastIndexOfChar('/');
    if (slash < 0)
        return {};
    const auto pack = rest.substring(0, slash);
    const auto name = rest.substring(slash + 1);
    return isValidName(pack) && isValidName(name) ? rest : juce::String();
}

juce::String displayNameOf(const juce::String& key)
{
    if (isImportedKey(key))
    {
        const int slash = key.lastIndexOfChar('/');
        return slash < 0 ? key : key.substring(slash + 1);
    }
    return key.substring(1);
}

KXGenreTags sanitizeGenres(const KXGenreTags& tags)
{
    auto known = [](uint8_t id) { return id < kx::NumGenres ? id : uint8_t{0}; };
    return {known(tags[0]), known(tags[1]), known(tags[2])};
}

KXGenreTags indexGenres(const KXGenreTags& tags)
{
    auto known = [](uint8_t id) { return id < kx::NumGenres || id == genreNeverFiled ? id : uint8_t{0}; };
    return {known(tags[0]), known(tags[1]), known(tags[2])};
}

bool isRearrangement(KXGenreTags a, KXGenreTags b)
{
    // Sorting the two copies keeps repeated ids significant: {1, 1, 2} and {1, 2, 2} differ.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}
} // namespace KXPresetKeys
