// Draws the editor's embedded pictures, the genre thumbnails and the word list of random preset names.
// Usage: brevonix_artwork <manifest folder> <words folder> <Inter font folder> <output folder>
// The output is the same on every run, so builds are reproducible.

#include "Artwork.h"
#include "Lettering.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace art
{
namespace
{
// Filled by main before the first drawing runs. The two accessors below dereference these pointers
// without a check, so a glyph with letters can be drawn only after that.
std::unique_ptr<Lettering> bold, extraBold;
}

Lettering& boldLettering() { return *bold; }
Lettering& extraBoldLettering() { return *extraBold; }

// Spaces and dots become underscores and other characters outside letters, digits and underscore
// are dropped: "Kick 1-a.svg" gives "Kick_1a_svg".
std::string resourceName(const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
    {
        if (c == ' ' || c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    }
    // An identifier cannot start with a digit, so "808.svg" becomes "_808_svg".
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        name = "_" + name;
    return name;
}
} // namespace art

namespace
{
// Blank lines are skipped, and a file that cannot be opened throws, which ends the run in main's
// handler.
std::vector<std::string> readLines(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

void writeText(const fs::path& file, const std::string& text)
{
    // Binary mode keeps newlines as they are on every platform, so the bytes do not depend on
    // where the tool runs.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string keyOf(const std::string& fileName)
{
    const auto name = art::resourceName(fileName);
    // Drops the ending, "_svg" or "_png", so the file name needs a three-letter extension:
    // "close.svg" becomes "close_svg" and then "close".
    return name.substr(0, name.size() - 4);
}

// Writes one SVG file per manifest entry; returns the number of entries without artwork.
int writeSvgGroup(const fs::path& manifest, const fs::path& folder, const std::map<std::string, art::Drawing>& artwork)
{
    fs::create_directories(folder);
    int missing = 0;
    for (auto& fileName : readLines(manifest))
    {
        auto found = artwork.find(keyOf(fileName));
        if (found == artwork.end())
        {
            std::cerr << "no artwork for " << fileName << "\n";
            ++missing;
            // The entry still gets a file, drawn with the provisional track icon in either group,
            // so each manifest line has its output.
            writeText(folder / fileName, art::provisionalTrackIcon()().str());
            continue;
        }
        writeText(folder / fileName, found->second().str());
    }
    return missing;
}
} // namespace

// Returns 2 for a wrong argument count and 1 when an exception ends the run. Missing artwork is
// only reported and still returns 0.
int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: brevonix_artwork <manifest folder> <words folder> <font folder> <output folder>\n";
        return 2;
    }
    const fs::path manifests = argv[1], words = argv[2], fonts = argv[3], out = argv[4];
    try
    {
        // Both fonts are loaded before the drawings, which fetch them through the accessors.
        art::bold = std::make_unique<art::Lettering>((fonts / "Inter-Bold.otf").string());
        art::extraBold = std::make_unique<art::Lettering>((fonts / "Inter-ExtraBold.otf").string());

        int missing = writeSvgGroup(manifests / "images.txt", out / "images", art::imageArtwork());
        missing += writeSvgGroup(manifests / "trackicons.txt", out / "trackicons", art::trackIconArtwork());

        fs::create_directories(out / "thumbnails");
        for (auto& fileName : readLines(manifests / "thumbnails.txt"))
        {
            // Unlike the SVG groups, a thumbnail with an unknown key is counted but gets no
            // substitute.
            if (!art::writeGenreThumbnail(keyOf(fileName), (out / "thumbnails" / fileName).string()))
            {
                std::cerr << "no thumbnail for " << fileName << "\n";
                ++missing;
            }
        }

        fs::create_directories(out / "wordlist");
        writeText(out / "wordlist" / "5000_random_phrases.txt", art::makeWordList(words.string()));

        if (missing > 0)
            std::cerr << missing << " resources have no artwork yet\n";
    }
    catch (const std::exception& e)
    {
        std::cerr << "brevonix_artwork: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
