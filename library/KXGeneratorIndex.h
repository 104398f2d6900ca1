#pragma once

#include "library/KXPresetKeys.h"

#include <boost/container/flat_set.hpp>
#include <boost/container/static_vector.hpp>
#include <juce_core/juce_core.h>

#include <map>
#include <unordered_map>

// The presets the pattern generator draws from: complexity level -> genre id -> keys. A genre's keys
// lie in one sorted array (plain code-point order), so walking them is cheap.
using KXGenreKeySet = boost::container::flat_set<juce::String>;
using KXGeneratorIndex = std::map<int, std::unordered_map<uint32_t, KXGenreKeySet>>;

// Genre id -> selected to steer generation; holds every genre of the indexed presets.
using KXGenreRandomTags = std::map<uint8_t, bool>;

namespace KXGeneratorIndexing
{
using Genres = boost::container::static_vector<uint8_t, 3>;

// The genres a preset is filed under: the first two tags unless 0 or never-filed; the third unless
// never-filed, and 0 only when nothing was filed before it, so an untagged preset files under genre 0.
Genres genresOf(const KXGenreTags& tags);

// Files the key; level 0 files nothing. New genres join genreTags unselected.
void add(KXGeneratorIndex& index, KXGenreRandomTags& genreTags, const juce::String& key, int level,
         const KXGenreTags& tags);

// Takes the key out; emptied sets and levels go, and a genre no level holds leaves genreTags.
void remove(KXGeneratorIndex& index, KXGenreRandomTags& genreTags, const juce::String& key, int level,
            const KXGenreTags& tags);

// Number of keys filed (a key under two genres counts twice).
size_t countEntries(const KXGeneratorIndex& index);
} // namespace KXGeneratorIndexing
