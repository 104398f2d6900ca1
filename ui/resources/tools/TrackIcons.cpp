// Pictures a track can show as its icon: instruments, gear and sound symbols, drawn as line icons.

#include "Artwork.h"

#include <regex>

namespace art
{
namespace
{
const std::string ink = tone::light;

Svg provisional()
{
    Svg s;
    s.stroke(ink).circle(12, 12, 9);
    s.fill(ink).ellipse(10, 15, 2.6, 2).rect(11.8, 6, 1.8, 9);
    return s;
}
} // namespace

std::map<std::string, Drawing> trackIconArtwork()
{
    std::map<std::string, Drawing> m;
    return m;
}

Drawing provisionalTrackIcon() { return provisional; }
} // namespace art
