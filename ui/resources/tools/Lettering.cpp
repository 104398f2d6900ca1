/*
 * Loads glyphs through FreeType in unscaled font units and multiplies them by size over units per
 * em, so measuring and drawing share the same arithmetic. FreeType walks each outline and calls
 * back into a small writer that appends SVG commands. Centred text is measured first, then drawn
 * from a shifted start. A face holds one current glyph, replaced by each load, so its data is used
 * before the next character is loaded.
 */
#include "Lettering.h"

#include "Svg.h"

#include FT_OUTLINE_H

#include <stdexcept>

namespace art
{
Lettering::Lettering(const std::string& fontFile)
{
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &ftFace) != 0)
        throw std::runtime_error("cannot open the font " + fontFile);
}

Lettering::~Lettering()
{
    // The face belongs to the library, so it is closed while the library still exists.
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
}

double Lettering::width(const std::string& text, double size, double tracking) const
{
    const double scale = size / ftFace->units_per_EM;
    double x = 0;
    for (char c : text)
    {
        // Each byte is one character code; the cast keeps bytes above 127 from becoming negative.
        if (FT_Load_Char(ftFace, static_cast<unsigned char>(c), FT_LOAD_NO_SCALE) == 0)
            x += ftFace->glyph->advance.x * scale + tracking * size;
    }
    // Three letters at size 20 with tracking 0.1 have collected three gaps of 2, but only two lie
    // between letters.
    return text.empty() ? 0 : x - tracking * size;
}

namespace
{
struct OutlineWriter
{
    std::string d;
    double scale, x, y;

    // Font y grows upwards and SVG y downwards, hence the minus.
    std::string p(const FT_Vector* v) const { return num(x + v->x * scale) + " " + num(y - v->y * scale) + " "; }

    static int moveTo(const FT_Vector* to, void* user)
    {
        auto* w = static_cast<OutlineWriter*>(user);
        // FreeType has no end-of-contour callback, so a new contour closes the previous one;
        // path() closes the last.
        if (!w->d.empty())
            w->d += "Z ";
        w->d += "M" + w->p(to);
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        auto* w = static_cast<OutlineWriter*>(user);
        w->d += "L" + w->p(to);
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto* w = static_cast<OutlineWriter*>(user);
        w->d += "Q" + w->p(control) + w->p(to);
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto* w = static_cast<OutlineWriter*>(user);
        w->d += "C" + w->p(c1) + w->p(c2) + w->p(to);
        return 0;
    }
};
} // namespace

std::string Lettering::path(const std::string& text, double x, double y, double size, double tracking) const
{
    const double scale = size / ftFace->units_per_EM;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineWriter::moveTo;
    funcs.line_to = &OutlineWriter::lineTo;
    funcs.conic_to = &OutlineWriter::conicTo;
    funcs.cubic_to = &OutlineWriter::cubicTo;

    std::string d;
    for (char c : text)
    {
        if (FT_Load_Char(ftFace, static_cast<unsigned char>(c), FT_LOAD_NO_SCALE) != 0)
            continue;
        OutlineWriter writer{{}, scale, x, y};
        FT_Outline_Decompose(&ftFace->glyph->outline, &funcs, &writer);
        // A space has no outline but still advances x below.
        if (!writer.d.empty())
            d += writer.d + "Z ";
        x += ftFace->glyph->advance.x * scale + tracking * size;
    }
    return d;
}

std::string Lettering::centred(const std::string& text, double cx, double cy, double size, double tracking) const
{
    double capHeight = 0.727 * size; // Inter's capitals
    if (FT_Load_Char(ftFace, 'H', FT_LOAD_NO_SCALE) == 0)
        capHeight = ftFace->glyph->metrics.height * size / ftFace->units_per_EM;
    // With capitals 14 high the baseline lands 7 below cy.
    return path(text, cx - width(text, size, tracking) / 2, cy + capHeight / 2, size, tracking);
}
} // namespace art
