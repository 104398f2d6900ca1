// The pictures of the editor's buttons, panels and icons. Most controls come in two looks (off and
// on, inactive and active, normal and pressed or hovered); both looks of a control share one glyph and
// differ only in tone: dim for off, the accent for on and active, light for pressed and hovered.

#include "Artwork.h"
#include "Lettering.h"

#include <cmath>
#include <string>
#include <utility>

namespace art
{
namespace
{
using Glyph = void (*)(Svg&, const std::string&);

// Binds a glyph and a tone into a Drawing that builds a new Svg at each call. The lambda holds
// copies of both, so it can stay in the catalogue after the caller's string is gone.
Drawing icon(Glyph glyph, const std::string& colour)
{
    return [glyph, colour] {
        Svg s;
        glyph(s, colour);
        return s;
    };
}

// ---- glyphs of the image set (24-unit grid) ----

void chevronDown(Svg& s, const std::string& c) { s.stroke(c, 2.2).poly({{6, 9}, {12, 15}, {18, 9}}); }

// One stroke that starts at the centre, rounds the left loop out to x = 2, crosses the centre
// again and rounds the right loop out to x = 22. The halves mirror each other about x = 12 (5.5 on
// the left answers 18.5 on the right), so a change to one side needs its counterpart on the other.
void infinity(Svg& s, const std::string& c)
{
    s.stroke(c, 2.2).path(M(12, 12) + C(9.5, 8, 7.5, 7.5, 5.5, 7.5) + C(3.3, 7.5, 2, 9.6, 2, 12) +
                          C(2, 14.4, 3.3, 16.5, 5.5, 16.5) + C(7.5, 16.5, 9.5, 16, 12, 12) +
                          C(14.5, 8, 16.5, 7.5, 18.5, 7.5) + C(20.7, 7.5, 22, 9.6, 22, 12) +
                          C(22, 14.4, 20.7, 16.5, 18.5, 16.5) + C(16.5, 16.5, 14.5, 16, 12, 12));
}

// The base line has a fixed tone and ignores c, so between the off and on looks only the curve
// changes. Y grows downwards: the curve starts at 18, peaks at 6 in the middle and falls back to
// 18.
void bandPass(Svg& s, const std::string& c)
{
    s.stroke(tone::field, 1.2).line(2, 19, 22, 19);
    s.stroke(c).path(M(2, 18) + C(7, 18, 8, 6, 12, 6) + C(16, 6, 17, 18, 22, 18));
}

// The curve climbs from the base line to y = 7 at x = 11, slightly above the level part at y = 8,
// which gives the small hump before it runs flat to the right edge.
void highPass(Svg& s, const std::string& c)
{
    s.stroke(tone::field, 1.2).line(2, 19, 22, 19);
    s.stroke(c).path(M(3, 19) + C(6, 19, 8, 8, 11, 7) + C(12.5, 6.5, 13, 8, 14.5, 8) + L(22, 8));
}

// The counterpart of highPass, but with points of its own and not an exact mirror: level at y = 8
// up to x = 9.5, a hump to 7 at x = 13, then down to the base line at x = 21.
void lowPass(Svg& s, const std::string& c)
{
    s.stroke(tone::field, 1.2).line(2, 19, 22, 19);
    s.stroke(c).path(M(2, 8) + L(9.5, 8) + C(11, 8, 11.5, 6.5, 13, 7) + C(16, 8, 18, 19, 21, 19));
}

// Angles are in degrees and grow clockwise on screen, since y points down. The arc runs from -55
// (upper right) through the bottom to 235 (upper left), which leaves a 70 degree gap centred on
// the top, where the upright line stands.
void power(Svg& s, const std::string& c)
{
    s.stroke(c).path(arc(12, 13, 7.5, -55, 235)).line(12, 3.5, 12, 12);
}

// A fill has no line joins to round, so the corners are rounded by short curves in the path. The
// shape spans x = 7.5 to about 19.8; it sits right of the middle because a triangle's weight lies
// near its flat side.
void play(Svg& s, const std::string& c)
{
    s.fill(c).path(M(7.5, 4.8) + C(7.5, 4, 8.3, 3.6, 9, 4) + L(19.3, 11.1) + C(20, 11.5, 20, 12.5, 19.3, 12.9) +
                   L(9, 20) + C(8.3, 20.4, 7.5, 20, 7.5, 19.2) + Z());
}

void stop(Svg& s, const std::string& c) { s.fill(c).rect(5.5, 5.5, 13, 13, cornerRadius); }

// The pen chosen by stroke stays in force for the shapes that follow, also in later statements,
// until stroke or fill is called again. Prongs, body and cable therefore share one pen.
void plug(Svg& s, const std::string& c)
{
    s.stroke(c).line(9, 3, 9, 7.5).line(15, 3, 15, 7.5);
    s.path(M(6, 7.5) + L(18, 7.5) + L(18, 11) + C(18, 14.5, 15.5, 16.5, 12, 16.5) + C(8.5, 16.5, 6, 14.5, 6, 11) +
           Z());
    s.path(M(12, 16.5) + L(12, 19) + C(12, 20.5, 13, 21.2, 14.5, 21.2) + L(19, 21.2));
}

// Bars stand 2.25 apart from x = 3 to 21 and are centred on y = 12, so half of each height goes up
// and half down: the tallest, 15, runs from 4.5 to 19.5. The loop's 9 must match the number of
// heights.
void waveform(Svg& s, const std::string& c)
{
    const double heights[] = {3, 7, 12, 8, 15, 10, 5, 9, 4};
    s.stroke(c);
    for (int i = 0; i < 9; ++i)
        s.line(3 + i * 2.25, 12 - heights[i] / 2, 3 + i * 2.25, 12 + heights[i] / 2);
}

// The bars are centred on y = 11 and end low on the right to leave room for the pencil: the last
// one, at x = 16, stops at y = 13, while the pencil's upper edge is at y = 17 there.
void sampleEdit(Svg& s, const std::string& c)
{
    const double heights[] = {4, 9, 6, 12, 7, 4};
    s.stroke(c);
    for (int i = 0; i < 6; ++i)
        s.line(3 + i * 2.6, 11 - heights[i] / 2, 3 + i * 2.6, 11 + heights[i] / 2);
    s.path(M(14.5, 21) + L(15.2, 17.8) + L(20.2, 12.8) + L(22.2, 14.8) + L(17.2, 19.8) + Z());
}

// The ring is the same as in lampOff, so switching between the two looks only fills or empties the
// middle and the outline does not move.
void lamp(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 7.5);
    s.fill(c).circle(12, 12, 4);
}

void lampOff(Svg& s, const std::string& c) { s.stroke(c).circle(12, 12, 7.5); }

// The word is drawn as letter outlines taken from the loaded font, so the finished picture holds a
// plain path and no text.
void allText(Svg& s, const std::string& c)
{
    s.stroke(c).rect(2.5, 5.5, 19, 13, cornerRadius);
    s.fill(c).path(boldLettering().centred("ALL", 12, 12, 8, 0.04));
}

// Four dashes, 3.5 wide and 5 apart, rise by 4 each.
void arpeggio(Svg& s, const std::string& c)
{
    s.stroke(c);
    const double ys[] = {18, 14, 10, 6};
    for (int i = 0; i < 4; ++i)
        s.line(3 + i * 5, ys[i], 6.5 + i * 5, ys[i]);
    // The thin line joins the middles of the dashes: the first runs from 3 to 6.5, hence 4.75.
    // These points are written out, so a change to the spacing above must be repeated here.
    s.stroke(c, 1.2).poly({{4.75, 18}, {9.75, 14}, {14.75, 10}, {19.75, 6}});
}

void listOne(Svg& s, const std::string& c)
{
    s.stroke(c);
    for (int i = 0; i < 3; ++i)
        s.rect(4, 4.5 + i * 5.5, 16, 3.5, 1.2);
}

// Squares of 7 with a gap of 2 cover 4..11 and 13..20 in both directions, which centres the grid
// on 12.
void gridTwo(Svg& s, const std::string& c)
{
    s.stroke(c);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k)
            s.rect(4 + k * 9, 4 + r * 9, 7, 7, 1.5);
}

// The box is an open path that leaves its top edge free between x = 8 and 16, so the arrow can
// pass out through the gap without crossing a line.
void exportBox(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(8, 9) + L(6.5, 9) + C(5.1, 9, 4, 10.1, 4, 11.5) + L(4, 18.5) + C(4, 19.9, 5.1, 21, 6.5, 21) +
                     L(17.5, 21) + C(18.9, 21, 20, 19.9, 20, 18.5) + L(20, 11.5) + C(20, 10.1, 18.9, 9, 17.5, 9) +
                     L(16, 9));
    s.line(12, 3, 12, 14).poly({{8.5, 6.5}, {12, 3}, {15.5, 6.5}});
}

// Only the lower part of a box is drawn, with sides up to y = 14. The arrow's tip at y = 15 lies
// just inside it, so the arrow reads as going in.
void importBox(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(4, 14) + L(4, 18.5) + C(4, 19.9, 5.1, 21, 6.5, 21) + L(17.5, 21) + C(18.9, 21, 20, 19.9, 20, 18.5) +
                     L(20, 14));
    s.line(12, 3, 12, 15).poly({{8, 11}, {12, 15}, {16, 11}});
}

// The outline starts at (11, 4.5) and ends at (19.5, 13), leaving the upper right corner open for
// the diagonal arrow to leave by.
void exportDiagonal(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(11, 4.5) + L(6.5, 4.5) + C(5.1, 4.5, 4, 5.6, 4, 7) + L(4, 17.5) + C(4, 18.9, 5.1, 20, 6.5, 20) +
                     L(17, 20) + C(18.4, 20, 19.5, 18.9, 19.5, 17.5) + L(19.5, 13));
    s.line(11, 13, 20, 4).poly({{14, 4}, {20, 4}, {20, 10}});
}

// The cross is centred on x = 14.5 and not on 12, because the key's point takes up the left side.
void backspace(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(8.5, 5.5) + L(19, 5.5) + C(20.4, 5.5, 21.5, 6.6, 21.5, 8) + L(21.5, 16) +
                     C(21.5, 17.4, 20.4, 18.5, 19, 18.5) + L(8.5, 18.5) + L(2.5, 12) + Z());
    s.line(11.5, 9, 17.5, 15).line(17.5, 9, 11.5, 15);
}

void cross(Svg& s, const std::string& c) { s.stroke(c, 2.2).line(6, 6, 18, 18).line(18, 6, 6, 18); }

void crossInCircle(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 9).line(8.8, 8.8, 15.2, 15.2).line(15.2, 8.8, 8.8, 15.2);
}

void clearBox(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3.5, 3.5, 17, 17, cornerRadius).line(8.5, 8.5, 15.5, 15.5).line(15.5, 8.5, 8.5, 15.5);
}

// The chevrons point at the middle line from above and below and stop 3 units short of it, at y =
// 9 and 15.
void collapse(Svg& s, const std::string& c)
{
    s.stroke(c).poly({{7, 4}, {12, 9}, {17, 4}}).poly({{7, 20}, {12, 15}, {17, 20}}).line(4, 12, 20, 12);
}

void comboArrow(Svg& s, const std::string& c) { s.fill(c).path(M(6, 9) + L(18, 9) + L(12, 16) + Z()); }

// A stroked shape hides nothing behind it, so the rear sheet is drawn as an open path with only
// the part that shows beside the front sheet. Closing it would run lines across the front sheet.
void copy(Svg& s, const std::string& c)
{
    s.stroke(c).rect(8.5, 8.5, 12, 12, cornerRadius);
    s.path(M(15.5, 5.5) + C(15.5, 4.4, 14.6, 3.5, 13.5, 3.5) + L(5.5, 3.5) + C(4.4, 3.5, 3.5, 4.4, 3.5, 5.5) +
           L(3.5, 13.5) + C(3.5, 14.6, 4.4, 15.5, 5.5, 15.5));
}

// The lower row lines up with the columns above: the filled bar from 3 to 14 spans the first two,
// and the small box at 16 sits under the third.
void customSteps(Svg& s, const std::string& c)
{
    s.stroke(c);
    for (int i = 0; i < 3; ++i)
        s.rect(3 + i * 6.5, 5, 4.5, 7, 1.2);
    s.fill(c).rect(3, 15, 11, 3.2, 1.6);
    s.stroke(c).rect(16, 15, 4.5, 3.2, 1.6);
}

// Knows the layouts for 5 and 2 pips; with another count the face stays blank. Pips lie in
// mirrored pairs about 12, such as 8.2 and 15.8.
void dieFace(Svg& s, const std::string& c, int pips)
{
    s.stroke(c).rect(3.5, 3.5, 17, 17, 4);
    s.fill(c);
    auto pip = [&](double x, double y) { s.circle(x, y, 1.6); };
    if (pips == 5)
    {
        pip(8.2, 8.2), pip(15.8, 8.2), pip(12, 12), pip(8.2, 15.8), pip(15.8, 15.8);
    }
    else if (pips == 2)
    {
        pip(8.5, 8.5), pip(15.5, 15.5);
    }
}

void die(Svg& s, const std::string& c) { dieFace(s, c, 5); }

// Leaves the stroke pen selected after the minus bar; diePlus relies on this.
void dieMinus(Svg& s, const std::string& c)
{
    s.stroke(c).rect(2.5, 6.5, 12, 12, 3);
    s.fill(c).circle(5.8, 9.8, 1.3).circle(11.2, 15.2, 1.3);
    s.stroke(c).line(16.5, 12.5, 21.5, 12.5);
}

// Completes dieMinus's bar to a plus using the pen it left. The bar's middle is (19, 12.5), so the
// upright runs from 10 to 15 at x = 19.
void diePlus(Svg& s, const std::string& c)
{
    dieMinus(s, c);
    s.line(19, 10, 19, 15);
}

// An arc of a circle ending in an arrow head, for the reset and refresh glyphs.
void circularArrow(Svg& s, const std::string& c, double cx, double cy, double r, double a0, double a1)
{
    const double k = 3.14159265358979 / 180.0;
    s.stroke(c).path(arc(cx, cy, r, a0, a1));
    // The arrow's tip is the arc's end point. For centre 12, radius 9 and end angle 390, which is
    // 30 degrees, it comes to about (19.8, 16.5).
    const double ex = cx + r * std::cos(a1 * k), ey = cy + r * std::sin(a1 * k);
    // The head's two barbs point back along the arc's direction of travel.
    const double tx = -std::sin(a1 * k), ty = std::cos(a1 * k);
    // (nx, ny) points outwards along the radius and (tx, ty) along the direction of growing angle.
    // The head is right only when a1 is larger than a0; a falling arc would get it backwards.
    const double nx = std::cos(a1 * k), ny = std::sin(a1 * k);
    // Both barbs start 3 units behind the tip, one 2.6 outside the circle's line and one 2.6
    // inside it.
    s.poly({{ex - 3 * tx + 2.6 * nx, ey - 3 * ty + 2.6 * ny}, {ex, ey}, {ex - 3 * tx - 2.6 * nx, ey - 3 * ty - 2.6 * ny}});
}

void dieReset(Svg& s, const std::string& c)
{
    s.stroke(c).rect(7.5, 7.5, 9, 9, 2.5);
    s.fill(c).circle(10.2, 10.2, 1.1).circle(13.8, 13.8, 1.1);
    // The arc sweeps 270 degrees clockwise, from the lower left over the top to the lower right,
    // leaving its gap at the bottom. The die inside spans 7.5..16.5, which keeps its corners clear
    // of the ring of radius 9.
    circularArrow(s, c, 12, 12, 9, 120, 390);
}

void download(Svg& s, const std::string& c)
{
    s.stroke(c).line(12, 3, 12, 15).poly({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}).line(4.5, 20, 19.5, 20);
}

// The bars are packed at 2.4 so that the last stands at x = 15 and the arrow can start at 17
// without touching it.
void dragAudio(Svg& s, const std::string& c)
{
    const double heights[] = {4, 10, 6, 14, 8, 5};
    s.stroke(c);
    for (int i = 0; i < 6; ++i)
        s.line(3 + i * 2.4, 12 - heights[i] / 2, 3 + i * 2.4, 12 + heights[i] / 2);
    s.line(17, 12, 22, 12).poly({{19.5, 9.5}, {22, 12}, {19.5, 14.5}});
}

void grip(Svg& s, const std::string& c)
{
    s.fill(c);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 2; ++k)
            s.circle(9 + k * 6, 6 + r * 6, 1.7);
}

// The short cross line marks off the end of the shaft. Its ends lie on the two long edges, where x
// + y is 20.5 and 27.5, so it has to move with them.
void pencil(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(4, 20) + L(5, 15.5) + L(15.5, 5) + C(16.3, 4.2, 17.7, 4.2, 18.5, 5) + L(19, 5.5) +
                     C(19.8, 6.3, 19.8, 7.7, 19, 8.5) + L(8.5, 19) + Z());
    s.line(13.5, 7, 17, 10.5);
}

void envelope(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3, 5.5, 18, 13, cornerRadius).poly({{3.8, 7}, {12, 13}, {20.2, 7}});
}

// The band across the body ends on its two long edges, where x + y is 18 and 30: (8.5, 9.5) and
// (14.5, 15.5). The level line to x = 20 is the surface it stands on.
void eraser(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(9, 20) + L(4.9, 15.9) + C(4.1, 15.1, 4.1, 13.9, 4.9, 13.1) + L(13.1, 4.9) +
                     C(13.9, 4.1, 15.1, 4.1, 15.9, 4.9) + L(19.1, 8.1) + C(19.9, 8.9, 19.9, 10.1, 19.1, 10.9) +
                     L(10, 20) + Z());
    s.line(9, 20, 20, 20).line(8.5, 9.5, 14.5, 15.5);
}

// The left bubble is closed. The right one is an open path that starts beside it and stops at
// (9.6, 16) below it, so no line shows where the left bubble lies in front.
void chat(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(4, 4) + L(15, 4) + C(16.1, 4, 17, 4.9, 17, 6) + L(17, 11) + C(17, 12.1, 16.1, 13, 15, 13) +
                     L(9, 13) + L(5.5, 16) + L(5.5, 13) + L(4, 13) + C(2.9, 13, 2, 12.1, 2, 11) + L(2, 6) +
                     C(2, 4.9, 2.9, 4, 4, 4) + Z());
    s.path(M(19.5, 9) + C(20.9, 9, 22, 10.1, 22, 11.5) + L(22, 15.5) + C(22, 16.9, 20.9, 18, 19.5, 18) + L(19, 18) +
           L(19, 20.5) + L(16, 18) + L(12, 18) + C(10.6, 18, 9.8, 17.2, 9.6, 16));
}

// Four inward curves make each star. Their control points lie near the star's centre, which pulls
// the sides in and leaves sharp tips: the large one is centred on (10, 10) with tips at 3 and 17,
// the small one on (18, 17).
void sparkle(Svg& s, const std::string& c)
{
    s.fill(c).path(M(10, 3) + C(10.8, 7.6, 12.4, 9.2, 17, 10) + C(12.4, 10.8, 10.8, 12.4, 10, 17) +
                   C(9.2, 12.4, 7.6, 10.8, 3, 10) + C(7.6, 9.2, 9.2, 7.6, 10, 3) + Z());
    s.path(M(18, 13.5) + C(18.4, 16, 19, 16.6, 21.5, 17) + C(19, 17.4, 18.4, 18, 18, 20.5) +
           C(17.6, 18, 17, 17.4, 14.5, 17) + C(17, 16.6, 17.6, 16, 18, 13.5) + Z());
}

void aiMode(Svg& s, const std::string& c)
{
    s.stroke(c).rect(2.5, 4.5, 19, 15, 4);
    s.fill(c).path(extraBoldLettering().centred("AI", 12, 12, 9.5, 0.04));
}

void person(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 8, 4).path(M(4.5, 20.5) + C(4.5, 16.4, 7.9, 14, 12, 14) + C(16.1, 14, 19.5, 16.4, 19.5, 20.5));
}

void info(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 9).line(12, 11, 12, 16.5);
    s.fill(c).circle(12, 7.7, 1.3);
}

// The lines between the white keys start at y = 13, where the filled keys end (5 + 8), so they run
// only through the lower part.
void pianoKeys(Svg& s, const std::string& c)
{
    s.stroke(c).rect(2.5, 5, 19, 14, cornerRadius);
    s.line(8.8, 13, 8.8, 19).line(15.2, 13, 15.2, 19);
    s.fill(c).rect(6.8, 5, 3, 8, 0.8).rect(13.2, 5, 3, 8, 0.8);
}

void chevronLeft(Svg& s, const std::string& c) { s.stroke(c, 2.2).poly({{15, 6}, {9, 12}, {15, 18}}); }
void chevronRight(Svg& s, const std::string& c) { s.stroke(c, 2.2).poly({{9, 6}, {15, 12}, {9, 18}}); }

// The rear card is one open line along the top and right, ending at (20.5, 16.5) beside the front
// card, which stops at x = 16.5.
void presetCards(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3.5, 7.5, 13, 13, cornerRadius).path(M(7.5, 4.5) + L(18, 4.5) + C(19.4, 4.5, 20.5, 5.6, 20.5, 7) +
                                                          L(20.5, 16.5));
    s.line(6.5, 12, 13.5, 12).line(6.5, 16, 11, 16);
}

// The page's closing line cuts the corner from (19, 8) to (14, 3), and the three-point line after
// it turns that cut into a fold. The waveform bars use a thinner pen, as they stand only 2 apart,
// and are centred on y = 15.5.
void sampleFile(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(14, 3) + L(7, 3) + C(5.9, 3, 5, 3.9, 5, 5) + L(5, 19) + C(5, 20.1, 5.9, 21, 7, 21) + L(17, 21) +
                     C(18.1, 21, 19, 20.1, 19, 19) + L(19, 8) + Z());
    s.poly({{14, 3}, {14, 8}, {19, 8}});
    s.stroke(c, 1.5).line(8.5, 15, 8.5, 16).line(10.5, 12.5, 10.5, 18.5).line(12.5, 14, 12.5, 17).line(14.5, 11.5, 14.5, 19.5);
}

void listArrow(Svg& s, const std::string& c) { s.fill(c).path(M(9, 6) + L(16, 12) + L(9, 18) + Z()); }

void folderShape(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(3, 7) + C(3, 5.9, 3.9, 5, 5, 5) + L(9.5, 5) + L(11.5, 7.5) + L(19, 7.5) +
                     C(20.1, 7.5, 21, 8.4, 21, 9.5) + L(21, 17) + C(21, 18.1, 20.1, 19, 19, 19) + L(5, 19) +
                     C(3.9, 19, 3, 18.1, 3, 17) + Z());
}

// Draws its arrow with the pen folderShape leaves selected, so folderShape must end on a stroke in
// this colour.
void folderLoad(Svg& s, const std::string& c)
{
    folderShape(s, c);
    s.line(12, 10.5, 12, 16).poly({{9.5, 13.5}, {12, 16}, {14.5, 13.5}});
}

// Each hair runs 4 units and crosses the ring: the left one goes from x = 2 to 6, with the ring at
// x = 5.
void target(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 7).line(12, 2, 12, 6).line(12, 18, 12, 22).line(2, 12, 6, 12).line(18, 12, 22, 12);
    s.fill(c).circle(12, 12, 2);
}

void padlock(Svg& s, const std::string& c)
{
    s.stroke(c).rect(5, 10.5, 14, 10, cornerRadius).path(M(8, 10.5) + L(8, 7.5) + C(8, 5.3, 9.8, 3.5, 12, 3.5) +
                                                         C(14.2, 3.5, 16, 5.3, 16, 7.5) + L(16, 10.5));
    s.fill(c).circle(12, 15.5, 1.6);
}

// Body, keyhole and left half of the shackle repeat those of padlock, so the lock does not jump
// when it closes. Only the right half differs: it ends at (15.6, 5.8), well above the body's top
// at 10.5.
void padlockOpen(Svg& s, const std::string& c)
{
    s.stroke(c).rect(5, 10.5, 14, 10, cornerRadius).path(M(8, 10.5) + L(8, 7.5) + C(8, 5.3, 9.8, 3.5, 12, 3.5) +
                                                         C(13.6, 3.5, 15, 4.4, 15.6, 5.8));
    s.fill(c).circle(12, 15.5, 1.6);
}

// The filled body is half a unit larger on every side than the outlined one in padlock, to make up
// for the part of a stroke that lies outside its edge.
void padlockFilled(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(8, 10.5) + L(8, 7.5) + C(8, 5.3, 9.8, 3.5, 12, 3.5) + C(14.2, 3.5, 16, 5.3, 16, 7.5) + L(16, 10.5));
    s.fill(c).rect(4.5, 10, 15, 11, cornerRadius);
}

void padlockReset(Svg& s, const std::string& c)
{
    s.stroke(c).rect(8, 11.5, 8, 6.5, 1.5).path(M(9.8, 11.5) + L(9.8, 9.8) + C(9.8, 8.6, 10.8, 7.6, 12, 7.6) +
                                                C(13.2, 7.6, 14.2, 8.6, 14.2, 9.8) + L(14.2, 11.5));
    circularArrow(s, c, 12, 12, 9.5, 120, 390);
}

// Shared by the filled and the outlined heart, so both follow the same line. It is built at
// program start, before main loads the letterings, so it can use the path helpers but no text.
const std::string heartPath = M(12, 20) + C(12, 20, 3, 14.8, 3, 8.8) + C(3, 6.1, 5.1, 4, 7.7, 4) +
                              C(9.6, 4, 11.1, 5.1, 12, 6.6) + C(12.9, 5.1, 14.4, 4, 16.3, 4) +
                              C(18.9, 4, 21, 6.1, 21, 8.8) + C(21, 14.8, 12, 20, 12, 20) + Z();

void heart(Svg& s, const std::string& c) { s.fill(c).path(heartPath); }
void heartOutline(Svg& s, const std::string& c) { s.stroke(c).path(heartPath); }

// The handle starts just outside the lens on the diagonal: the rim is at 10.5 + 6.5 x 0.707, about
// 15.1, and the line begins at 15.3.
void magnifier(Svg& s, const std::string& c) { s.stroke(c, 2).circle(10.5, 10.5, 6.5).line(15.3, 15.3, 20.5, 20.5); }

void book(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(12, 6.5) + C(9.8, 5, 6.8, 4.5, 3, 5) + L(3, 18.5) + C(6.8, 18, 9.8, 18.5, 12, 20) +
                     C(14.2, 18.5, 17.2, 18, 21, 18.5) + L(21, 5) + C(17.2, 4.5, 14.2, 5, 12, 6.5) + Z());
    s.line(12, 6.5, 12, 20);
}

void hamburger(Svg& s, const std::string& c) { s.stroke(c, 2).line(4, 7, 20, 7).line(4, 12, 20, 12).line(4, 17, 20, 17); }

// The pin offsets are given for a radius of 8.5 and scaled by k, so a smaller socket keeps its
// proportions: with radius 7.5, k is about 0.88 and a pin 4.6 from the middle moves in to about
// 4.06. The ring's line width is not scaled.
void din(Svg& s, const std::string& c, double cx, double cy, double r)
{
    s.stroke(c).circle(cx, cy, r);
    s.fill(c);
    const double k = r / 8.5;
    const double pins[][2] = {{-4.6, 0.6}, {4.6, 0.6}, {-3.3, -3.4}, {3.3, -3.4}, {0, -4.7}};
    for (auto& p : pins)
        s.circle(cx + p[0] * k, cy + p[1] * k, 1.15 * k);
    s.rect(cx - 1.6 * k, cy + r - 2.6 * k, 3.2 * k, 1.6 * k, 0.5);
}

void midiPort(Svg& s, const std::string& c) { din(s, c, 12, 12, 8.5); }

// The socket is smaller and moved left, covering x = 2 to 17, which leaves the strip from 17.5 for
// the arrow.
void midiExport(Svg& s, const std::string& c)
{
    din(s, c, 9.5, 12, 7.5);
    s.stroke(c).line(17.5, 12, 22.5, 12).poly({{20, 9.5}, {22.5, 12}, {20, 14.5}});
}

// Each cap is 5 wide and starts 2.5 left of its line, so it is centred on it: 3.5 for the line at
// 6, 9.5 for 12, 15.5 for 18.
void faders(Svg& s, const std::string& c)
{
    s.stroke(c).line(6, 4, 6, 20).line(12, 4, 12, 20).line(18, 4, 18, 20);
    s.fill(c).rect(3.5, 13, 5, 3, 1).rect(9.5, 7, 5, 3, 1).rect(15.5, 15, 5, 3, 1);
}

void performancePads(Svg& s, const std::string& c)
{
    s.stroke(c);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
            s.rect(3 + k * 6.5, 5 + r * 7.5, 5, 6, 1.4);
    // Fills the middle pad of the lower row: 3 + 6.5 = 9.5 and 5 + 7.5 = 12.5. The numbers repeat
    // the loop's spacing and must follow it.
    s.fill(c).rect(9.5, 12.5, 5, 6, 1.4);
}

void playbackGrid(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3, 4, 18, 16, cornerRadius).line(3, 9.5, 21, 9.5);
    s.fill(c).path(M(10, 12) + L(15.5, 15) + L(10, 18) + Z());
}

void momentary(Svg& s, const std::string& c)
{
    s.stroke(c).rect(4, 14, 16, 6, cornerRadius).line(12, 3, 12, 10.5).poly({{9, 7.5}, {12, 10.5}, {15, 7.5}});
}

// The true closes the outline back to the first point; the inner edges stay open and meet at the
// near corner, (12, 12). The last line crosses the lid from one upper edge to the opposite one.
void package(Svg& s, const std::string& c)
{
    s.stroke(c).poly({{12, 3}, {20.5, 7.5}, {20.5, 16.5}, {12, 21}, {3.5, 16.5}, {3.5, 7.5}}, true);
    s.poly({{3.5, 7.5}, {12, 12}, {20.5, 7.5}}).line(12, 12, 12, 21).line(7.8, 5.3, 16.2, 9.8);
}

// Lit cells are filled squares of 3.5. Unlit ones are stroked, and half of the 1.2 line lies
// outside the rectangle, so it is inset by 0.6 and made 2.3 wide: 2.3 + 1.2 = 3.5, the same outer
// size.
void pattern(Svg& s, const std::string& c)
{
    const bool lit[3][4] = {{true, false, true, false}, {false, true, false, true}, {true, true, false, true}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
        {
            if (lit[r][k])
                s.fill(c).rect(3 + k * 4.75, 5 + r * 5, 3.5, 3.5, 1);
            else
                s.stroke(c, 1.2).rect(3.6 + k * 4.75, 5.6 + r * 5, 2.3, 2.3, 0.6);
        }
}

void headphones(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(4, 15) + L(4, 12) + C(4, 7.6, 7.6, 4, 12, 4) + C(16.4, 4, 20, 7.6, 20, 12) + L(20, 15));
    s.fill(c).rect(3, 13, 5, 7.5, 2).rect(16, 13, 5, 7.5, 2);
}

void camera(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(3, 8.5) + C(3, 7.4, 3.9, 6.5, 5, 6.5) + L(7.5, 6.5) + L(9, 4.5) + L(15, 4.5) + L(16.5, 6.5) +
                     L(19, 6.5) + C(20.1, 6.5, 21, 7.4, 21, 8.5) + L(21, 17.5) + C(21, 18.6, 20.1, 19.5, 19, 19.5) +
                     L(5, 19.5) + C(3.9, 19.5, 3, 18.6, 3, 17.5) + Z());
    s.circle(12, 12.8, 3.6);
}

void soloBadge(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 9);
    s.fill(c).path(extraBoldLettering().centred("S", 12, 12, 11));
}

// The bars share a foot at y = 20 and grow by 2.8 each, from 4 long to 15.2. The last one ends at
// y = 4.8, where the dot sits on it at x = 20.5.
void pitchScale(Svg& s, const std::string& c)
{
    s.stroke(c);
    for (int i = 0; i < 5; ++i)
        s.line(3.5 + i * 4.25, 20, 3.5 + i * 4.25, 16 - i * 2.8);
    s.fill(c).circle(20.5, 5, 1.8);
}

void plus(Svg& s, const std::string& c) { s.stroke(c, 2.2).line(12, 5, 12, 19).line(5, 12, 19, 12); }
void minus(Svg& s, const std::string& c) { s.stroke(c, 2.2).line(5, 12, 19, 12); }

void pointerDown(Svg& s, const std::string& c)
{
    s.fill(c).path(M(5.5, 8) + C(5, 7.3, 5.5, 6.5, 6.3, 6.5) + L(17.7, 6.5) + C(18.5, 6.5, 19, 7.3, 18.5, 8) +
                   L(12.8, 16.6) + C(12.4, 17.2, 11.6, 17.2, 11.2, 16.6) + Z());
}

void speaker(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(3.5, 9.5) + L(7, 9.5) + L(12, 5) + L(12, 19) + L(7, 14.5) + L(3.5, 14.5) + Z());
}

// Adds two arcs with the pen speaker leaves selected. They share the centre (12, 12), on the
// cone's open side, and spread evenly above and below zero degrees, which points right.
void speakerWaves(Svg& s, const std::string& c)
{
    speaker(s, c);
    s.path(arc(12, 12, 4.5, -45, 45)).path(arc(12, 12, 8.5, -50, 50));
}

void previewEar(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 9);
    s.fill(c).path(M(10, 8.2) + L(16, 12) + L(10, 15.8) + Z());
}

// The falling line is drawn whole and the rising one is broken around (12, 12): it stops at (11.1,
// 13.6) and resumes at (12.9, 10.4), so the first appears to pass over it.
void shuffle(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(3, 7) + L(7, 7) + C(12, 7, 12, 17, 17, 17) + L(20.5, 17));
    s.path(M(3, 17) + L(7, 17) + C(9, 17, 10.2, 15.4, 11.1, 13.6));
    s.path(M(12.9, 10.4) + C(13.8, 8.6, 15, 7, 17, 7) + L(20.5, 7));
    s.poly({{18, 4.5}, {20.5, 7}, {18, 9.5}}).poly({{18, 14.5}, {20.5, 17}, {18, 19.5}});
}

void undo(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(5, 9) + L(14.5, 9) + C(17.5, 9, 20, 11.5, 20, 14.5) + C(20, 17.5, 17.5, 20, 14.5, 20) +
                     L(9, 20));
    s.poly({{9, 5}, {5, 9}, {9, 13}});
}

void redo(Svg& s, const std::string& c)
{
    // Mirrors what is drawn up to end: x becomes 24 - x, so undo's arrow tip at 5 lands at 19.
    // Each begin needs its end, or later shapes would be mirrored too.
    s.begin("matrix(-1 0 0 1 24 0)");
    undo(s, c);
    s.end();
}

// Two arcs of 140 degrees, one over the top and one under the bottom, with gaps at the left and
// right. Each head has a corner on the end of its arc, (19.1, 9.4) at 340 degrees and (4.9, 14.6)
// at 160, written out by hand; a new radius or angle means moving them.
void cycle(Svg& s, const std::string& c)
{
    s.stroke(c).path(arc(12, 12, 7.5, 200, 340)).path(arc(12, 12, 7.5, 20, 160));
    s.poly({{16.5, 3.6}, {19.1, 9.4}, {13.5, 9.4}}, false);
    s.poly({{7.5, 20.4}, {4.9, 14.6}, {10.5, 14.6}}, false);
}

void trash(Svg& s, const std::string& c)
{
    s.stroke(c).line(4, 6.5, 20, 6.5).path(M(9, 6.5) + L(9, 4.5) + L(15, 4.5) + L(15, 6.5));
    s.path(M(6, 6.5) + L(7, 19) + C(7.1, 20.1, 7.9, 21, 9, 21) + L(15, 21) + C(16.1, 21, 16.9, 20.1, 17, 19) + L(18, 6.5));
    s.line(10.2, 10.5, 10.2, 17).line(13.8, 10.5, 13.8, 17);
}

// The fifth bar stands at x = 13, so the triangle from x = 15 stays clear of it.
void samplePlay(Svg& s, const std::string& c)
{
    const double heights[] = {4, 9, 6, 11, 5};
    s.stroke(c);
    for (int i = 0; i < 5; ++i)
        s.line(3 + i * 2.5, 12 - heights[i] / 2, 3 + i * 2.5, 12 + heights[i] / 2);
    s.fill(c).path(M(15, 7) + L(22, 12) + L(15, 17) + Z());
}

void samplePreset(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3, 4, 18, 16, cornerRadius);
    const double heights[] = {3, 7, 4, 9, 5, 2};
    for (int i = 0; i < 6; ++i)
        s.line(7 + i * 2, 12 - heights[i] / 2, 7 + i * 2, 12 + heights[i] / 2);
}

void sampleUpload(Svg& s, const std::string& c)
{
    const double heights[] = {4, 8, 5};
    s.stroke(c);
    for (int i = 0; i < 3; ++i)
        s.line(3.5 + i * 2.5, 15 - heights[i] / 2, 3.5 + i * 2.5, 15 + heights[i] / 2);
    s.line(16, 20, 16, 6).poly({{12, 10}, {16, 6}, {20, 10}});
}

void samplesPanel(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3, 4, 18, 16, cornerRadius).line(9, 4, 9, 20);
    s.line(12, 9, 18, 9).line(12, 12.5, 18, 12.5).line(12, 16, 16, 16);
}

void floppy(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(4, 6) + C(4, 4.9, 4.9, 4, 6, 4) + L(16, 4) + L(20, 8) + L(20, 18) + C(20, 19.1, 19.1, 20, 18, 20) +
                     L(6, 20) + C(4.9, 20, 4, 19.1, 4, 18) + Z());
    s.poly({{8, 4}, {8, 8.5}, {15, 8.5}, {15, 4}}).rect(7.5, 13, 9, 7, 1);
}

void sequencersPerformance(Svg& s, const std::string& c)
{
    s.stroke(c);
    for (int k = 0; k < 4; ++k)
        s.rect(3 + k * 4.75, 4, 3.5, 5, 1);
    // The lower box is 18 wide and split into four equal cells of 4.5, at 7.5, 12 and 16.5.
    s.rect(3, 12, 18, 8, 1.5).line(7.5, 12, 7.5, 20).line(12, 12, 12, 20).line(16.5, 12, 16.5, 20);
}

void gear(Svg& s, const std::string& c)
{
    std::string d;
    const int teeth = 8;
    const double k = 3.14159265358979 / 180.0;
    for (int i = 0; i < teeth; ++i)
    {
        const double a = i * 360.0 / teeth;
        // One tooth as pairs of angle and radius: up to the tip, along it, down again, then along
        // the valley. With 8 teeth each takes 45 degrees, and the valley's end at 31 is where the
        // next tooth begins (45 - 14). Another tooth count needs another last angle.
        const double pts[][2] = {{a - 14, 9}, {a - 9, 10.5}, {a + 9, 10.5}, {a + 14, 9}, {a + 31, 9}};
        for (int j = 0; j < 5; ++j)
        {
            const double x = 12 + pts[j][1] * 0.85 * std::cos(pts[j][0] * k);
            const double y = 12 + pts[j][1] * 0.85 * std::sin(pts[j][0] * k);
            // Only the very first point starts the path; the rest join on, so the teeth form one
            // outline. The factor 0.85 above brings the radii down to about 7.65 and 8.9.
            d += (d.empty() ? M(x, y) : L(x, y));
        }
    }
    s.stroke(c).path(d + Z()).circle(12, 12, 3);
}

void bulb(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(9, 16.5) + C(9, 14.5, 6, 13, 6, 9.5) + C(6, 6.2, 8.7, 3.5, 12, 3.5) +
                     C(15.3, 3.5, 18, 6.2, 18, 9.5) + C(18, 13, 15, 14.5, 15, 16.5) + Z());
    s.line(9.5, 19.5, 14.5, 19.5).line(10.5, 22, 13.5, 22);
}

void smartPreset(Svg& s, const std::string& c)
{
    s.stroke(c).rect(3, 4, 18, 16, cornerRadius);
    s.fill(c).path(M(12, 7) + C(12.5, 10, 13.5, 11, 16.5, 11.5) + C(13.5, 12, 12.5, 13, 12, 16) +
                   C(11.5, 13, 10.5, 12, 7.5, 11.5) + C(10.5, 11, 11.5, 10, 12, 7) + Z());
}

// The heads hang to the left of their stems and reach just past them: 7.5 + 3 = 10.5 for the stem
// at x = 10, and 19.5 for the one at 19.
void note(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(10, 17) + L(10, 5) + L(19, 3.5) + L(19, 15.5)).line(10, 8.5, 19, 7);
    s.fill(c).ellipse(7.5, 17, 3, 2.4).ellipse(16.5, 15.5, 3, 2.4);
}

// The control points lie far above and below, but a curve whose ends are level goes only three
// quarters of the way to them: 12 - 0.75 x 10 = 4.5 at the top and 19.5 at the bottom.
void sine(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(2, 12) + C(4.5, 2, 7, 2, 9.5, 12) + C(12, 22, 14.5, 22, 17, 12) + C(18.5, 6, 20, 5, 22, 7));
}

void squircle(Svg& s, const std::string& c)
{
    s.fill(c).path(M(12, 1) + C(20.5, 1, 23, 3.5, 23, 12) + C(23, 20.5, 20.5, 23, 12, 23) + C(3.5, 23, 1, 20.5, 1, 12) +
                   C(1, 3.5, 3.5, 1, 12, 1) + Z());
}

void stepperUp(Svg& s, const std::string& c) { s.fill(c).path(M(6, 15) + L(12, 8) + L(18, 15) + Z()); }
void stepperDown(Svg& s, const std::string& c) { s.fill(c).path(M(6, 9) + L(12, 16) + L(18, 9) + Z()); }

// Filled steps are half a unit taller at top and bottom than the outlined ones, so both look the
// same height. The last is narrower, 3.2, to end at x = 22.2 inside the grid.
void steps(Svg& s, const std::string& c)
{
    s.stroke(c).rect(2.5, 8, 4, 8, 1.2).rect(14, 8, 4, 8, 1.2);
    s.fill(c).rect(7.8, 7.5, 5, 9, 1.2).rect(19, 7.5, 3.2, 9, 1.2);
}

void bag(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(5, 8) + L(19, 8) + L(18, 20) + L(6, 20) + Z()).path(M(9, 10.5) + L(9, 6.5) +
                                                                          C(9, 4.8, 10.3, 3.5, 12, 3.5) +
                                                                          C(13.7, 3.5, 15, 4.8, 15, 6.5) + L(15, 10.5));
}

void bagLink(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(3, 9) + L(14, 9) + L(13.3, 19) + L(3.7, 19) + Z()).path(M(6, 11) + L(6, 7) +
                                                                              C(6, 5.6, 7.1, 4.5, 8.5, 4.5) +
                                                                              C(9.9, 4.5, 11, 5.6, 11, 7) + L(11, 11));
    s.line(16, 12, 21.5, 6.5).poly({{17.5, 6.5}, {21.5, 6.5}, {21.5, 10.5}});
}

// Has its own 64 by 24 canvas and fixed colours, so it does not fit the Glyph type and goes into
// the catalogue as a Drawing of its own. A corner radius of 12, half the height, makes the ends
// round.
Svg storeBadge()
{
    Svg s(64, 24);
    s.fill(tone::accent).rect(0, 0, 64, 24, 12);
    s.stroke(tone::white, 1.6).path(M(9, 9) + L(19, 9) + L(18.3, 18) + L(9.7, 18) + Z()).path(M(11.5, 10.5) + L(11.5, 7.5) +
                                                                                          C(11.5, 6.1, 12.6, 5, 14, 5) +
                                                                                          C(15.4, 5, 16.5, 6.1, 16.5, 7.5) +
                                                                                          L(16.5, 10.5));
    s.fill(tone::white).path(boldLettering().centred("STORE", 40, 12, 9, 0.06));
    return s;
}

// The four diagonals run from rim to inner ring: 12 - 5.6 = 6.4 on both axes is about 9 from the
// centre, and 12 - 9.2 = 2.8 is about 4. They must follow if either radius changes.
void lifebuoy(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 9).circle(12, 12, 4);
    s.line(5.6, 5.6, 9.2, 9.2).line(18.4, 5.6, 14.8, 9.2).line(5.6, 18.4, 9.2, 14.8).line(18.4, 18.4, 14.8, 14.8);
}

void swap(Svg& s, const std::string& c)
{
    s.stroke(c).line(8, 4, 8, 19).poly({{4.5, 7.5}, {8, 4}, {11.5, 7.5}});
    s.line(16, 5, 16, 20).poly({{12.5, 16.5}, {16, 20}, {19.5, 16.5}});
}

void checkboxOff(Svg& s, const std::string& c) { s.stroke(c).rect(4, 4, 16, 16, cornerRadius + 0.5); }

// The fill is 0.9 larger on every side than checkboxOff's outline, to cover the outer part of that
// line. The tick has a fixed dark tone, so it stands out from whatever colour fills the box.
void checkboxOn(Svg& s, const std::string& c)
{
    s.fill(c).rect(3.1, 3.1, 17.8, 17.8, cornerRadius + 1);
    s.stroke(tone::dark, 2.2).poly({{7.5, 12.2}, {10.6, 15.3}, {16.5, 9}});
}

// The position comes from on and the colours from the caller, so one shape serves the three switch
// looks. The knob's centre is 12 from the left end or, at 32 on a canvas of 44, 12 from the right.
Svg toggleSwitch(bool on, const std::string& track, const std::string& knob)
{
    Svg s(44, 24);
    s.fill(track).rect(1, 2, 42, 20, 10);
    s.fill(knob).circle(on ? 32 : 12, 12, 7.5);
    return s;
}

void warning(Svg& s, const std::string& c)
{
    s.stroke(c).path(M(10.3, 4.3) + C(11.1, 2.9, 12.9, 2.9, 13.7, 4.3) + L(21.2, 17.5) + C(22, 18.9, 21.1, 20.5, 19.5, 20.5) +
                     L(4.5, 20.5) + C(2.9, 20.5, 2, 18.9, 2.8, 17.5) + Z());
    s.line(12, 9, 12, 13.5);
    s.fill(c).circle(12, 17, 1.2);
}

void globe(Svg& s, const std::string& c)
{
    s.stroke(c).circle(12, 12, 9).ellipse(12, 12, 4, 9).line(3, 12, 21, 12);
    s.path(M(4.5, 7.5) + C(9, 8.7, 15, 8.7, 19.5, 7.5)).path(M(4.5, 16.5) + C(9, 15.3, 15, 15.3, 19.5, 16.5));
}

void video(Svg& s, const std::string& c)
{
    s.stroke(c).rect(2.5, 5, 19, 14, 4);
    s.fill(c).path(M(10, 9) + L(15, 12) + L(10, 15) + Z());
}

void dragMidi(Svg& s, const std::string& c)
{
    s.stroke(c).rect(1.5, 6, 21, 12, 3);
    s.fill(c).path(extraBoldLettering().centred("MIDI", 12, 12, 7, 0.06));
}

// The colour parameter is unnamed because the tone is fixed; it stays in the signature to match
// Glyph. The tone the catalogue passes for it has no effect.
void ellipseBack(Svg& s, const std::string&)
{
    s.fill(tone::field).ellipse(12, 12, 11, 11);
}

Svg complexityBackground(bool on)
{
    // A ramp of bars that rise from simple to busy; stretched over the slider's track.
    Svg s(200, 20);
    const int bars = 25;
    for (int i = 0; i < bars; ++i)
    {
        // Heights grow evenly from 4 for the first bar to 18 for the last; the middle one, i = 12,
        // is 11. The factor 14.0 makes the division a floating-point one, without which the ramp
        // would rise in whole-unit steps.
        const double h = 4 + 14.0 * i / (bars - 1);
        std::string colour = tone::raised;
        // The off look keeps one tone throughout. The thirds use whole numbers: 25 / 3 is 8 and 50
        // / 3 is 16, so bars 0..7, 8..15 and 16..24 get the three tones and the last group has one
        // bar more.
        if (on)
            colour = i < bars / 3 ? tone::highlight : (i < 2 * bars / 3 ? tone::rose : tone::accent);
        // Bars grow upwards from a shared foot at y = 19. The last starts at 193 and ends at
        // 198.5, inside the width of 200.
        s.fill(colour).rect(1 + i * 8, 19 - h, 5.5, h, 1.5);
    }
    return s;
}

Svg productLogo()
{
    // Mark: a die whose pips are a drum pattern, then the word mark.
    Svg s(168, 36);
    s.fill(tone::accent).rect(2, 4, 28, 28, 7);
    s.fill(tone::dark).circle(10, 12, 2.4).circle(22, 12, 2.4).circle(16, 18, 2.4).circle(10, 24, 2.4).circle(22, 24, 2.4);
    s.fill(tone::light).path(extraBoldLettering().path("BREVONIX", 38, 27, 19, 0.04));
    // The digit's place is measured from the word's real width in the font plus a gap of 5. The
    // size and spacing passed to width must equal those used to draw the word, or the gap would be
    // wrong.
    const double x = 38 + extraBoldLettering().width("BREVONIX", 19, 0.04) + 5;
    s.fill(tone::accent).path(extraBoldLettering().path("4", x, 27, 19));
    return s;
}

Svg makerLogo()
{
    Svg s(150, 28);
    // One path holds three separate lines, since each M lifts the pen. The accent line at x = 9
    // lies midway between the uprights at 3 and 15 and is drawn afterwards, so it crosses on top.
    s.stroke(tone::light, 2.4).path(M(3, 5) + L(3, 23) + M(15, 5) + L(15, 23) + M(3, 14) + L(15, 14));
    s.stroke(tone::accent, 2.4).line(9, 2.5, 9, 25.5);
    s.fill(tone::light).path(boldLettering().path("HALVORSTEEN", 24, 19.5, 13, 0.12));
    return s;
}
} // namespace

// Fills a new map at each call; nothing is drawn until an entry is called. Keys must match the
// manifest's file names without their ending, or the writer puts the provisional icon there
// instead. Entries are set by assignment, so a repeated key would replace the earlier picture
// without notice.
std::map<std::string, Drawing> imageArtwork()
{
    std::map<std::string, Drawing> m;
    auto one = [&](const std::string& key, Glyph g, const std::string& colour = tone::dim) { m[key] = icon(g, colour); };
    // Off and on, inactive and active, normal and clicked: dim and the accent.
    auto states = [&](const std::string& off, const std::string& on, Glyph g) {
        one(off, g, tone::dim);
        one(on, g, tone::accent);
    };
    // Normal and pressed, normal and under the mouse: dim and light.
    auto pressed = [&](const std::string& normal, const std::string& down, Glyph g) {
        one(normal, g, tone::dim);
        one(down, g, tone::light);
    };

    // Arrows: one chevron turned to four directions, in three tones.
    const std::pair<const char*, std::string> tones[] = {{"dark", tone::shape}, {"dull", tone::dim}, {"white", tone::light}};
    // SVG rotation is clockwise on screen, so the downward chevron points left after 90 degrees,
    // up after 180 and right after 270. The same angles serve the pointers further down.
    const std::pair<const char*, int> directions[] = {{"down", 0}, {"left", 90}, {"up", 180}, {"right", 270}};
    for (auto& [toneName, colour] : tones)
        for (auto& [direction, angle] : directions)
        {
            // Names from a structured binding cannot be captured directly by a lambda in C++17, so
            // they are copied into plain variables. The drawing runs after this function has
            // returned and therefore must own its values.
            const std::string c = colour;
            const int a = angle;
            // Tone comes before direction in the key: "arrow" + "dull" + "left" gives
            // "arrowdullleft", a key the tune field asks for. Three tones and four directions make
            // twelve entries.
            m[std::string("arrow") + toneName + direction] = [c, a] {
                Svg s;
                s.begin("rotate(" + num(a) + " 12 12)");
                chevronDown(s, c);
                s.end();
                return s;
            };
        }

    one("KX_infinity_new", infinity, tone::accent);
    states("infinityinactive", "infinityactive", infinity);
    m["HalvorsteenLogoInfo"] = makerLogo;
    m["BrevonixLogo3Ok"] = productLogo;
    states("BP_off", "BP_on", bandPass);
    states("HP_off", "HP_on", highPass);
    states("LP_off", "LP_on", lowPass);
    one("BackEditorEllipseSteps", ellipseBack);
    one("DRAGMIDI_default", dragMidi, tone::light);
    one("DRAGMIDI_inactive", dragMidi, tone::dim);
    one("Folder", folderShape);
    states("ONOFF_off", "ONOFF_on", power);
    one("PlayV2", play, tone::light);
    one("StopV2", stop, tone::light);
    states("Plug", "Plugactive", plug);
    states("Sample_Edit_off", "Sample_Edit_on", sampleEdit);
    // Written out as two entries because the looks differ in glyph as well as tone: the off lamp
    // is an empty ring. states would give both the same glyph.
    one("active_off", lampOff, tone::dim);
    one("active_on", lamp, tone::accent);
    states("alloff", "allon", allText);
    states("arpeggio_off", "arpeggio_on", arpeggio);
    one("array1", listOne);
    one("array2clicked", gridTwo, tone::accent);
    one("arrowExportOff", exportBox);
    pressed("backspace", "backspacedown", backspace);
    states("clear_off", "clear_on", clearBox);
    pressed("close", "closedown", cross);
    one("closeKitPanel", crossInCircle);
    one("close_red", cross, tone::red);
    states("collapseinactive", "collapseactive", collapse);
    one("combobutton", comboArrow);
    m["complexity_slider_background_off"] = [] { return complexityBackground(false); };
    m["complexity_slider_background_on"] = [] { return complexityBackground(true); };
    one("copy_big", copy, tone::light);
    states("copy_off", "copy_on", copy);
    states("customstepsoff", "customstepson", customSteps);
    // One die in four tones under four keys, since these looks go beyond the off and on pair that
    // states makes.
    one("dicebright", die, tone::light);
    one("dicegrey", die, tone::dim);
    one("dicered", die, tone::accent);
    one("dicewhite", die, tone::white);
    states("dicedecinactive", "dicedecactive", dieMinus);
    states("diceincinactive", "diceincactive", diePlus);
    one("downactive", chevronDown, tone::accent);
    states("downloadinactive", "downloadactive", download);
    states("dragaudioinactive", "dragaudioactive", dragAudio);
    one("drag", grip);
    states("editinactive", "editactive", pencil);
    pressed("email", "emailhover", envelope);
    states("eraseinactive", "eraseactive", eraser);
    states("exportinactive", "exportactive", exportBox);
    states("export_diag_inactive", "export_diag_active", exportDiagonal);
    pressed("forum", "forumhover", chat);
    states("generationModeAIInactive", "generationModeAIActive", aiMode);
    states("generationModeUserInactive", "generationModeUserActive", person);
    one("importsamplearrow", importBox);
    states("info", "infoactive", info);
    states("keyboard", "keyboardactive", pianoKeys);
    states("leftinactive", "leftactive", chevronLeft);
    states("rightinactive", "rightactive", chevronRight);
    // Presets and samples each appear under two spellings, with library first or last. Each
    // spelling is a key of its own and needs its own entry, though both draw the same glyph.
    states("library_presets_off", "library_presets_on", presetCards);
    states("library_samples_off", "library_samples_on", sampleFile);
    states("presets_library_off", "presets_library_on", presetCards);
    states("samples_library_off", "samples_library_on", sampleFile);
    one("listarrow", listArrow);
    pressed("load", "loaddown", folderLoad);
    states("locateinactive", "locateactive", target);
    // The lock looks combine three glyphs (outlined, filled, open) with different tones, so they
    // are listed one by one.
    one("lockactive", padlock, tone::accent);
    one("lockblack", padlockFilled, tone::dark);
    one("lockinactive", padlockOpen, tone::dim);
    one("lockinactivelibrary", padlockOpen, tone::dim); // drawn on the lanes' button fill
    one("locktrackactive", padlockFilled, tone::accent);
    one("loveactive", heart, tone::accent);
    one("loveinactive", heartOutline, tone::dim);
    one("magnify", magnifier);
    pressed("manual", "manualhover", book);
    states("menu_inactive", "menu_active", hamburger);
    pressed("midiexport", "midiexportdown", midiExport);
    states("midilearn", "midilearnclicked", midiPort);
    states("mixInactive", "mixActive", faders);
    states("mode_performance_off", "mode_performance_on", performancePads);
    states("mode_playback_off", "mode_playback_on", playbackGrid);
    states("momentary_off", "momentary_on", momentary);
    one("pack", package);
    states("patternoff", "patternon", pattern);
    one("performance_cue", headphones, tone::light);
    one("performance_snapshot", camera, tone::light);
    one("performance_solo", soloBadge, tone::light);
    states("pitch_scale_off", "pitch_scale_on", pitchScale);
    states("playinactive", "playactive", play);
    pressed("plus", "plusdown", plus);
    for (auto& [direction, angle] : directions)
    {
        // The upward pointer has no off and on pair; it is added below under "pointerup", in the
        // light tone and without underscores in its key.
        if (std::string(direction) == "up")
            continue;
        const int a = angle;
        // Makes keys such as "pointer_left_off" and "pointer_left_on", six in total. The capture c
        // = colour copies the tone into the drawing, as it comes from a structured binding.
        for (auto [suffix, colour] : {std::pair<const char*, std::string>{"_off", tone::dim}, {"_on", tone::accent}})
            m[std::string("pointer_") + direction + suffix] = [a, c = colour] {
                Svg s;
                s.begin("rotate(" + num(a) + " 12 12)");
                pointerDown(s, c);
                s.end();
                return s;
            };
    }
    m["pointerup"] = [] {
        Svg s;
        s.begin("rotate(180 12 12)");
        pointerDown(s, tone::light);
        s.end();
        return s;
    };
    states("preview_off", "preview_on", previewEar);
    one("preview_sound", speakerWaves, tone::light);
    states("randominactive", "randomactive", shuffle);
    states("undoOff", "undoOn", undo);
    states("redoOff", "redoOn", redo);
    states("remixinactive", "remixactive", cycle);
    pressed("remove", "removedown", trash);
    pressed("resetdice", "resetdicedown", dieReset);
    one("resetLockOff", padlockReset);
    states("sampleinactive", "sampleactive", waveform);
    pressed("sampleplay", "sampleplaydown", samplePlay);
    one("sample", waveform, tone::light);
    states("samplePresetInactive", "samplePresetActive", samplePreset);
    one("sampleUp", sampleUpload);
    one("samplespanel", samplesPanel);
    pressed("save", "savedown", floppy);
    one("sequencers_performance", sequencersPerformance);
    pressed("settings", "settingsdown", gear);
    states("smartbuttoninactive", "smartbuttonactive", bulb);
    states("smartpresetinactive", "smartpresetactive", smartPreset);
    states("soundsoff", "soundson", note);
    states("soundwave_off", "soundwave_on", sine);
    one("squircle", squircle, tone::shape);
    pressed("stepperdec", "stepperdecdown", stepperDown);
    pressed("stepperinc", "stepperincdown", stepperUp);
    one("steps", steps);
    one("store", bag);
    m["store_badge"] = storeBadge;
    one("store_link", bagLink);
    pressed("support", "supporthover", lifebuoy);
    states("swap_off", "swap_on", swap);
    one("taboff", checkboxOff);
    one("tabon", checkboxOn, tone::accent);
    m["toggleON"] = [] { return toggleSwitch(true, tone::accent, tone::white); };
    m["toggleOFF"] = [] { return toggleSwitch(false, tone::raised, tone::dim); };
    // A second off look: the knob rests on the same side as in toggleOFF, and only the two tones
    // differ.
    m["toggleOFFRed"] = [] { return toggleSwitch(false, tone::highlight, tone::accent); };
    one("warning", warning, tone::yellow);
    pressed("website", "websitehover", globe);
    pressed("youtube", "youtubehover", video);
    return m;
}
} // namespace art
