#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "engine/track/KXTrackStateRecord.h"
#include "tools/factory/KXFactorySamples.h"
#include "tools/factory/KXGenreTemplates.h"

class KXManager;

// One factory preset to be written: its genre, level and number within the level.
struct KXFactoryPresetPlan
{
    const KXGenreStyle* style;
    uint8_t genreId;
    int level;  // 1..5
    int number; // 1-based within the genre and level

    // "House 3-1": the genre, the level and the number.
    juce::String name() const;
};

// Writes the factory presets: for each genre and complexity level, presets made from the genre's
// template, varied by seed (alternatives, samples from the genre's sound families, volumes, pans,
// tunings, swing and flams), applied to the instrument's tracks and saved through the preset library
// as factory presets, so that they are exactly what the instrument itself would save.
namespace KXFactoryPresets
{
// Every preset of the set, genre by genre, level by level.
std::vector<KXFactoryPresetPlan> plans();

// The eight tracks of a preset; the sample references point into "Factory Samples". The level the
// tracks rate at is checked by the caller: a variation that misses it is drawn again.
std::array<KXTrackStateRecord, 8> buildTracks(const KXFactoryPresetPlan& plan, uint64_t seed, int attempt);

// The tracks of the preset as the set holds it: the first variation that rates at the plan's level;
// none when no variation does.
std::optional<std::array<KXTrackStateRecord, 8>> buildPreset(const KXFactoryPresetPlan& plan, uint64_t seed);

// The complexity level the preset library stores for these tracks.
uint8_t ratePreset(const std::array<KXTrackStateRecord, 8>& tracks);

// Checks that every pattern of every template is one or two bars of known characters and every
// sound a known category; what is wrong goes to the error text.
bool checkTemplates(juce::String& error);

// Writes every preset through the model's preset library as a factory preset. Returns the names
// written; errors (a template that can't reach its level, a save that fails) go to the error text.
std::vector<juce::String> writeAll(KXManager& manager, uint64_t seed, juce::String& error);
} // namespace KXFactoryPresets
