#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The groove templates the factory presets are written from, and the genres that use them.
//
// A template gives each of the eight tracks the sounds it may take and its pattern at each
// complexity level 1 to 5. Tracks keep one job across all templates, so that patterns that the
// generator takes from different presets of one genre still fit together:
//   0 kick, 1 backbeat (snare or clap), 2 closed hat (or shaker), 3 open hat,
//   4 second backbeat / ghost notes / rim, 5 percussion (toms, congas, bongos),
//   6 small percussion (clave, cowbell, shaker, tambourine), 7 cymbal or effect.
//
// A pattern is written one character per sixteenth note, 16 characters for a bar played twice or 32
// for two bars:
//   .  rest            x  accent          o  normal hit       g  ghost note
//   f  flam            l  low-tuned hit   h  high-tuned hit
//   2 3 4 6 8  a roll of that many sub-hits
// "" leaves the track empty at that level, "=" repeats the level below, and "a|b" offers
// alternatives that the presets of a level choose between.
struct KXGrooveTemplate
{
    struct Track
    {
        const char* sounds; // sample categories, "Clap|Snare"
        std::array<const char*, 5> levels;
    };

    const char* name;
    std::array<Track, 8> tracks;
};

// A genre of the shared genre table and how its presets are made.
struct KXGenreStyle
{
    const char* genre; // as in the genre table
    const KXGrooveTemplate* groove;
    const char* flavours; // sound families the kit is picked from, "electronic hard"
    double shuffle;       // 0..100, the swing of every track
    bool common;          // one of the twenty most common genres: more presets per level
    // Sounds that replace the template's for a track (nullptr keeps the template's).
    std::array<const char*, 8> sounds{};
};

namespace KXGenreTemplates
{
// One style per genre of the genre table (ids 1 to 67), in id order.
const std::vector<KXGenreStyle>& styles();

// Presets per complexity level.
constexpr int commonPresetsPerLevel = 5;
constexpr int presetsPerLevel = 2;
constexpr int numLevels = 5;
} // namespace KXGenreTemplates
