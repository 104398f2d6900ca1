/*
 * Keeps two maps in step: the keys by level and genre, and the genres that at least one level
 * holds. Both add and remove work out the genres from the tags with genresOf, so a key must be
 * removed with the same level and tags it was added with, or its entries stay behind.
 */
#include "library/KXGeneratorIndex.h"

#include <algorithm>

namespace KXGeneratorIndexing
{
Genres genresOf(const KXGenreTags& tags)
{
    Genres genres;
    auto filable = [](uint8_t g) { return g != 0 && g != KXPresetKeys::genreNeverFiled; };

    if (filable(tags[0]))
        genres.push_back(tags[0]);
    if (filable(tags[1]))
        genres.push_back(tags[1]);
    // With 5 as an ordinary genre, tags {5, 0, 0} give {5}, because the list is no longer empty
    // here, while {0, 0, 0} give {0}.
    if (tags[2] != KXPresetKeys::genreNeverFiled && (tags[2] != 0 || genres.empty()))
        genres.push_back(tags[2]);
    return genres;
}

void add(KXGeneratorIndex& index, KXGenreRandomTags& genreTags, const juce::String& key, int level,
         const KXGenreTags& tags)
{
    if (level == 0)
        return;

    const auto genres = genresOf(tags);
    if (genres.empty())
        return;

    auto& byGenre = index[level];
    for (const auto g : genres)
    {
        byGenre[g].insert(key);
        // emplace leaves an existing entry alone, so a genre already selected stays selected.
        genreTags.emplace(g, false);
    }
}

void remove(KXGeneratorIndex& index, KXGenreRandomTags& genreTags, const juce::String& key, int level,
            const KXGenreTags& tags)
{
    if (level == 0 || index.empty())
        return;

    const auto levelIt = index.find(level);
    if (levelIt == index.end())
        return;

    auto& byGenre = levelIt->second;
    for (const auto g : genresOf(tags))
    {
        const auto setIt = byGenre.find(g);
        // A preset tagged twice with one genre may come here again after its set was erased.
        if (setIt == byGenre.end())
            continue;

        setIt->second.erase(key);
        if (!setIt->second.empty())
            continue;

        // The empty set goes before the scan, which only looks for the genre's entry and would
        // otherwise still find it on this level.
        byGenre.erase(setIt);
        const bool stillFiled =
            std::any_of(index.begin(), index.end(), [g](const auto& l) { return l.second.count(g) != 0; });
        if (!stillFiled)
            genreTags.erase(g);
    }

    if (byGenre.empty())
        index.erase(levelIt);
}

size_t countEntries(const KXGeneratorIndex& index)
{
    size_t n = 0;
    for (const auto& level : index)
        for (const auto& genre : level.second)
            n += genre.second.size();
    return n;
}
} // namespace KXGeneratorIndexing
