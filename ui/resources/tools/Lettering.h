#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

// Turns text set in one of the embedded faces into SVG path data, so that pictures with lettering
// (the logos, a few captions inside icons) need no font when they are drawn.
namespace art
{
class Lettering
{
public:
    explicit Lettering(const std::string& fontFile);
    ~Lettering();
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;

    // Width of the text at the size (em height) with extra space between letters.
    double width(const std::string& text, double size, double tracking = 0) const;

    // Path data of the text with its left end at x and its baseline at y.
    std::string path(const std::string& text, double x, double y, double size, double tracking = 0) const;

    // The same, centred horizontally on cx and vertically on cy (by the height of capitals).
    std::string centred(const std::string& text, double cx, double cy, double size, double tracking = 0) const;

    FT_Face face() const { return ftFace; }

private:
    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;
};

// The faces the artwork uses, opened once by the program's entry.
Lettering& boldLettering();
Lettering& extraBoldLettering();
} // namespace art
