#pragma once

#include "Svg.h"

#include <functional>
#include <map>
#include <string>

// The catalogues of the project's artwork, by resource key (the resource name without its "_svg"
// or "_png" ending).
namespace art
{
using Drawing = std::function<Svg()>;

std::map<std::string, Drawing> imageArtwork();
std::map<std::string, Drawing> trackIconArtwork();
Drawing provisionalTrackIcon();

// Renders the thumbnail of the genre with that key into a PNG file; false for an unknown key.
bool writeGenreThumbnail(const std::string& key, const std::string& pngFile);

// The word list of random preset names, made from the project's own lists in wordsFolder.
std::string makeWordList(const std::string& wordsFolder);

// The resource name of a file name, as the resource code generator makes it.
std::string resourceName(const std::string& fileName);
} // namespace art
