#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

// Every colour of the interface: a flat palette that views index by fixed positions, and six shades of
// the ten track colours that a track's colour index selects. Built during static initialisation, never
// written afterwards, read from any thread without a lock.

namespace kx
{
constexpr int NumPaletteColours = 130;
constexpr int NumTrackColourTables = 6;
constexpr int NumTrackColours = 10;

using TrackColourTable = std::array<juce::Colour, NumTrackColours>;

namespace detail
{
std::array<juce::Colour, NumPaletteColours> makeColourPalette();
std::array<TrackColourTable, NumTrackColourTables> makeTrackColourTables();
} // namespace detail

// Several entries repeat a value; each index is used on its own and keeps its value.
inline const std::array<juce::Colour, NumPaletteColours> ColourPalette = detail::makeColourPalette();

// Indexed by table, then by a track's colour index 0..9. Index 0 is black and 1 the accent in every table.
inline const std::array<TrackColourTable, NumTrackColourTables> TrackColourTables =
    detail::makeTrackColourTables();

// The shades by use.
inline const TrackColourTable& trackColours = TrackColourTables[0];         // bright: steps, icons, meters
inline const TrackColourTable& trackColoursMid = TrackColourTables[1];      // value cells of active steps
inline const TrackColourTable& trackColoursDark = TrackColourTables[2];     // inactive steps, toggled fills
inline const TrackColourTable& trackColoursContrast = TrackColourTables[3]; // text on a bright fill
inline const TrackColourTable& trackColoursTab = TrackColourTables[4];      // track tabs, sample lanes
inline const TrackColourTable& trackColoursMuted = TrackColourTables[5];    // lit performance keys

// Colour index a new track starts with (track is 0-based): tracks 1..8 on screen get colours 2..9.
constexpr uint8_t defaultTrackColourIndex(int track) noexcept
{
    return static_cast<uint8_t>(track + 2);
}
} // namespace kx
