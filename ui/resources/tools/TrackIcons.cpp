// Pictures a track can show as its icon: instruments, gear and sound symbols, drawn as light line
// icons on the 24-unit grid. Keys that name the same kind of thing get variants of one drawing.

#include "Artwork.h"

#include <cmath>

namespace art
{
namespace
{
// One name for the colour handed to every stroke and fill below, so a change of tone is made here
// once.
const std::string& ink = tone::light;
constexpr double pi = 3.14159265358979;

// Each drawing begins from this pen: an outline in ink at the default width. The drawings in
// trackIconArtwork() rely on it and often draw lines without setting a stroke first. Helpers that
// switch to a fill or to another width mostly end with the same stroke(ink) call to bring this
// state back.
Svg canvas()
{
    Svg s;
    s.stroke(ink);
    return s;
}

// ---- shared parts ----

// A drum seen from the side: the head as an ellipse, the shell down to its bottom rim.
void drumShell(Svg& s, double cx, double top, double rx, double depth, double ry = 2.4)
{
    // The ellipse is centred on top, so the shell starts at its left and right ends. The arc runs
    // from left to right with the sweep flag off, which on a downward y axis takes it through the
    // bottom. The lowest point is therefore top + depth + ry: with top 12.5, depth 6 and the
    // default ry that is 20.9.
    s.stroke(ink).ellipse(cx, top, rx, ry);
    s.path(M(cx - rx, top) + L(cx - rx, top + depth) + A(rx, ry, 0, false, false, cx + rx, top + depth) +
           L(cx + rx, top));
}

// Lays the cord of a drum over a shell as count + 1 points at equal x steps, even ones near the
// head and odd ones near the bottom rim. Pass the same cx, top, rx and depth as for drumShell().
// Both rx and count must be above zero because they divide, and an even count ends the cord at the
// head on both sides.
void tensionZigzag(Svg& s, double cx, double top, double rx, double depth, int count)
{
    std::vector<Pt> pts;
    for (int i = 0; i <= count; ++i)
    {
        const double x = cx - rx + 2 * rx * i / count;
        // The front of a rim hangs lower in the middle than at its ends, so the points follow half
        // an ellipse 2.2 deep. At the centre of a shell with top 12.5 an upper point lies at 12.5
        // + 2.2 + 1.2 = 15.9, at its edge at 13.7. The max() keeps rounding at the two edges from
        // giving sqrt a negative number, which would put NaN in the path.
        const double sag = std::sqrt(std::max(0.0, 1 - std::pow((x - cx) / rx, 2))) * 2.2;
        pts.push_back({x, (i % 2 == 0 ? top + sag + 1.2 : top + depth + sag - 1.2)});
    }
    s.stroke(ink, 1.3).poly(pts);
    s.stroke(ink);
}

// The order of the points matters: the round tip goes on the second one, so callers pass the grip
// end first and the striking end last.
void stick(Svg& s, double x1, double y1, double x2, double y2)
{
    s.stroke(ink, 1.8).line(x1, y1, x2, y2);
    s.fill(ink).circle(x2, y2, 1.3);
    s.stroke(ink);
}

// Two quadratic curves share their end points, one bowed up and one down. A quadratic passes
// halfway between its chord and its control point, so the disc reaches from cy - 0.65 ry to cy +
// 0.45 ry. With ry 1.6 that is about 1.04 above and 0.72 below cy, which is the room to leave
// between stacked cymbals.
void cymbalDisc(Svg& s, double cx, double cy, double rx, double ry = 1.6)
{
    s.stroke(ink).path(M(cx - rx, cy + ry * 0.3) + Q(cx, cy - ry * 1.6, cx + rx, cy + ry * 0.3) +
                       Q(cx, cy + ry * 0.6, cx - rx, cy + ry * 0.3) + Z());
    // The bell has a fixed size and doesn't grow with rx. Only its height above cy follows ry, so
    // it stays on the upper edge of a thicker disc.
    s.fill(ink).ellipse(cx, cy - ry * 0.55, 1.4, 0.9);
    s.stroke(ink);
}

// The pole stops 2.5 above bottom, where the two feet meet it, so top has to lie above bottom -
// 2.5. The feet reach 3.5 to each side of x.
void tripod(Svg& s, double x, double top, double bottom)
{
    s.stroke(ink).line(x, top, x, bottom - 2.5).poly({{x - 3.5, bottom}, {x, bottom - 2.5}, {x + 3.5, bottom}});
}

// Heights are full heights, halved above and below cy. Bar i stands at x0 + i * step, so nine bars
// from 3 with step 2.25 end at 21. The pen is left as the caller set it, which lets the caller
// choose the bar width. An empty list draws nothing.
void waveBars(Svg& s, const std::vector<double>& heights, double x0, double step, double cy)
{
    for (size_t i = 0; i < heights.size(); ++i)
        s.line(x0 + i * step, cy - heights[i] / 2, x0 + i * step, cy + heights[i] / 2);
}

// The head is turned 20 degrees about its own centre so that its right end rises. Callers that add
// a stem start it at cx + 2.6, cy - 0.6, just inside that raised end: a head at 9, 17.5 has its
// stem at 11.6, 16.9.
void noteHead(Svg& s, double cx, double cy)
{
    s.fill(ink).begin("rotate(-20 " + num(cx) + " " + num(cy) + ")").ellipse(cx, cy, 2.9, 2.1).end();
    s.stroke(ink);
}

// Draws a picture given as rows of text in which '#' is a filled cell and anything else is empty.
// There must be at least one row, and the first row sets the width used for scaling and centring,
// so all rows should have its length.
void pixelSprite(Svg& s, const std::vector<std::string>& rows)
{
    // The longer side is fitted to 20 units and the picture is centred on 12, 12. Eight rows of
    // eleven cells give cells of 20 / 11 = 1.82, a left edge at 2 and a top edge at about 4.73.
    const double size = 20.0 / std::max(rows.size(), rows[0].size());
    const double ox = 12 - rows[0].size() * size / 2, oy = 12 - rows.size() * size / 2;
    s.fill(ink);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
        {
            if (rows[r][c] != '#')
                continue;
            // Neighbouring filled cells are merged into one rectangle, which avoids seams between
            // them. In ".##.###.##." the runs are cells 1 to 2, 4 to 6 and 8 to 9.
            size_t end = c;
            while (end < rows[r].size() && rows[r][end] == '#')
                ++end;
            const bool below = r + 1 < rows.size();
            // Rows above the last are drawn 0.12 taller so that they overlap the next row and no
            // hairline shows between them. The last row gets no extra, which keeps the bottom edge
            // where the centring put it.
            s.rect(ox + c * size, oy + r * size, (end - c) * size, size + (below ? 0.12 : 0));
            // The cell at end is known to be empty or past the row, so it does no harm that the
            // loop's ++c steps over it.
            c = end;
        }
    s.stroke(ink);
}

// The cone is mirrored about y = 12 and its wide mouth is at x + 11. Callers centre their sound
// arcs there, on 11 for x = 0 and on 10 for x = -1, so moving the mouth means moving those arcs
// too.
void speakerCone(Svg& s, double x = 0)
{
    s.stroke(ink).path(M(x + 3, 9.5) + L(x + 6.5, 9.5) + L(x + 11, 5.5) + L(x + 11, 18.5) + L(x + 6.5, 14.5) +
                       L(x + 3, 14.5) + Z());
}

// The angle is in degrees clockwise from straight up: 0 points up, 90 right and -40 to the upper
// left. The pen is set on entry and put back on exit, so a caller that wants another width for
// what follows must set it after this call.
void knob(Svg& s, double cx, double cy, double r, double angle)
{
    s.stroke(ink, 1.4).circle(cx, cy, r);
    // Cosine and sine count from the right-hand side, so 90 degrees are taken off to make zero
    // point up. As y grows downward, larger angles turn clockwise.
    const double a = (angle - 90) * pi / 180;
    s.line(cx, cy, cx + r * 0.8 * std::cos(a), cy + r * 0.8 * std::sin(a));
    s.stroke(ink);
}

void violinBody(Svg& s, double cx, double top, double bottom, double width)
{
    // Upper bout, waist and lower bout of a bowed instrument, mirrored about cx.
    const double h = bottom - top, wl = width / 2, wu = wl * 0.8, ww = wl * 0.68;
    // Gives the four curves of one side, with k as 1 for the right and -1 for the left. There is
    // no starting point in the result, so it must follow a move to cx, top. The control points
    // beside each joint lie straight above and below it, which keeps the outline smooth there. For
    // a width of 12 the half widths are 4.8 at the upper bout, 4.08 at the waist and 6 at the
    // lower bout.
    auto side = [&](double k) {
        return C(cx + k * wu * 0.6, top, cx + k * wu, top + 0.08 * h, cx + k * wu, top + 0.24 * h) +
               C(cx + k * wu, top + 0.36 * h, cx + k * ww, top + 0.36 * h, cx + k * ww, top + 0.46 * h) +
               C(cx + k * ww, top + 0.56 * h, cx + k * wl, top + 0.54 * h, cx + k * wl, top + 0.72 * h) +
               C(cx + k * wl, top + 0.92 * h, cx + k * wl * 0.55, bottom, cx, bottom);
    };
    // Two open outlines from the top down, one per side; they meet at the top and the bottom.
    s.stroke(ink).path(M(cx, top) + side(1)).path(M(cx, top) + side(-1));
}

// The outline runs from cy - 6 * scale to cy + 5.8 * scale, with the waist 2.6 * scale to each
// side at cy - 1.6 * scale. At cy 14.5 and scale 1.1 that is 7.9 down to 20.88. The left half
// repeats the right half with mirrored x values in reverse order, so edit both together.
void guitarBody(Svg& s, double cx, double cy, double scale)
{
    // An acoustic body: lower bout, waist, upper bout.
    const double k = scale;
    s.stroke(ink).path(M(cx, cy - 6 * k) + C(cx + 3.2 * k, cy - 6 * k, cx + 3.6 * k, cy - 3.2 * k, cx + 2.6 * k, cy - 1.6 * k) +
                       C(cx + 4.8 * k, cy - 0.6 * k, cx + 5.2 * k, cy + 5.8 * k, cx, cy + 5.8 * k) +
                       C(cx - 5.2 * k, cy + 5.8 * k, cx - 4.8 * k, cy - 0.6 * k, cx - 2.6 * k, cy - 1.6 * k) +
                       C(cx - 3.6 * k, cy - 3.2 * k, cx - 3.2 * k, cy - 6 * k, cx, cy - 6 * k) + Z());
}

// The coordinates are fixed, so a caller that wants the other hand mirrors the whole group. The
// path starts and ends at y = 21 and is left open there for the wrist.
void handPalm(Svg& s)
{
    // A hand seen from the palm side with the fingers closed: thumb and middle finger meet for a snap.
    s.stroke(ink).path(M(8, 21) + L(8, 15) + C(6, 13.5, 5.2, 11.8, 5.5, 10.2) + L(6.2, 8) + C(6.6, 7, 8, 7, 8.2, 8.2) +
                       L(8.6, 10) + L(9.2, 6.2) + C(9.4, 5, 11.2, 5, 11.2, 6.3) + L(11.2, 10) + L(11.8, 10.3) +
                       C(12.6, 9.2, 14.4, 9.4, 14.6, 10.8) + C(15.6, 10.2, 17, 10.8, 16.8, 12.2) + L(16.6, 15.5) +
                       C(16.4, 17, 15.5, 18, 15, 18.5) + L(15, 21));
}

// Draws rays from radius r0 to r1, using the caller's pen. Angles are in degrees, 0 to the right
// and growing clockwise. Both ends of the spread get a ray: three rays from 200 over 70 point to
// 200, 235 and 270, the last being straight up.
void burst(Svg& s, double cx, double cy, double r0, double r1, int rays, double start, double spread)
{
    for (int i = 0; i < rays; ++i)
    {
        // With a single ray, rays - 1 would be zero. The max() avoids that division, and the ray
        // then points along start.
        const double a = (start + spread * i / std::max(1, rays - 1)) * pi / 180;
        s.line(cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + r1 * std::cos(a), cy + r1 * std::sin(a));
    }
}

// With head set, a second ellipse is drawn 3 units further in, so both radii must then be larger
// than 3.
void jingleRing(Svg& s, double cx, double cy, double rx, double ry, int jingles, bool head)
{
    s.stroke(ink).ellipse(cx, cy, rx, ry);
    if (head)
        s.stroke(ink, 1.2).ellipse(cx, cy, rx - 3, ry - 3);
    for (int i = 0; i < jingles; ++i)
    {
        // The half step keeps the jingles off angle 0 and spreads them evenly about the horizontal
        // axis. Six jingles sit at 30, 90, 150, 210, 270 and 330 degrees.
        const double a = (i + 0.5) * 2 * pi / jingles;
        s.fill(ink).ellipse(cx + rx * std::cos(a), cy + ry * std::sin(a), 1.7, 1.2);
    }
    s.stroke(ink);
}

// The shell, both reels and the lower flap are common to all variants. Variant 0 adds a strip of
// tape between the reels, 1 adds a cross in each reel and 2 a window around them.
void cassette(Svg& s, int variant)
{
    s.stroke(ink).rect(2.5, 5, 19, 14, 2);
    if (variant == 2)
        s.rect(5.5, 7.5, 13, 5.5, 1.2);
    s.circle(8.5, 10.5, 2).circle(15.5, 10.5, 2);
    if (variant == 1)
    {
        // The crosses have arms of 2, the radius of the reels, so they end on the circles. The
        // normal pen is set again afterwards because the flap below is drawn for all variants.
        s.stroke(ink, 1).line(8.5, 8.5, 8.5, 12.5).line(6.5, 10.5, 10.5, 10.5).line(15.5, 8.5, 15.5, 12.5).line(13.5, 10.5, 17.5, 10.5);
        s.stroke(ink);
    }
    s.poly({{6, 19}, {7.5, 15.5}, {16.5, 15.5}, {18, 19}});
    // The tape spans the gap between the reels, from 8.5 + 2 = 10.5 to 15.5 - 2 = 13.5.
    if (variant == 0)
        s.line(10.5, 10.5, 13.5, 10.5);
}

void cable(Svg& s, bool angled)
{
    if (angled)
    {
        s.stroke(ink).line(3.5, 3.5, 6.5, 6.5);
        // The point 9.5, 9.5 is the middle of this 4 by 6 rectangle, so the rotation turns it in
        // place. The group is closed at once, since the cable after it uses plain coordinates.
        s.begin("rotate(45 9.5 9.5)").rect(7.5, 6.5, 4, 6, 1).end();
        s.path(M(11.5, 11.5) + L(13.5, 13.5) + C(15.5, 15.5, 13, 20.5, 17, 20.5) + L(21, 20.5));
        s.line(9, 5.2, 13.8, 10);
    }
    else
    {
        // One plug is the other turned half a circle about 12, 12, and the cable curve has the
        // same symmetry: 4, 12.5 answers to 20, 11.5. Change the two ends as a pair.
        s.stroke(ink).line(4, 4, 4, 8).line(20, 16, 20, 20);
        s.rect(2.5, 8, 3, 4.5, 1).rect(18.5, 11.5, 3, 4.5, 1);
        s.path(M(4, 12.5) + C(4, 19, 10, 19, 12, 12) + C(14, 5, 20, 5, 20, 11.5));
    }
}

// Positions and radii are shares of the box, so one routine serves wide and narrow pedals. For a
// box of 13 by 19 at 5.5, 2.5 the knobs have radius 1.56 at 9.4 and 14.6, and the switch has
// radius 2.08 at 12, 15.8.
void stompBox(Svg& s, double x, double y, double w, double h)
{
    s.stroke(ink).rect(x, y, w, h, 2);
    knob(s, x + w * 0.3, y + h * 0.22, w * 0.12, -40);
    knob(s, x + w * 0.7, y + h * 0.22, w * 0.12, 40);
    s.stroke(ink).circle(x + w / 2, y + h * 0.7, w * 0.16);
}

void record(Svg& s, int variant)
{
    // With a sleeve the disc is smaller and shifted right, so it covers x from 6 to 22 and sticks
    // out of the sleeve, which ends at 15.5. Nothing is clipped: both outlines are drawn whole and
    // cross.
    const double cx = variant == 2 ? 14 : 12, cy = 12, r = variant == 2 ? 8 : 9;
    if (variant == 2)
        s.stroke(ink).rect(2.5, 3.5, 13, 17, 1.5);
    s.stroke(ink).circle(cx, cy, r);
    // The two gleams are arcs of 100 degrees half a turn apart, 20 being 200 - 180, and sit 2.5
    // inside the rim whatever the radius.
    s.stroke(ink, 1).path(arc(cx, cy, r - 2.5, 200, 300)).path(arc(cx, cy, r - 2.5, 20, 120));
    s.stroke(ink).circle(cx, cy, 2.8);
    s.fill(ink).circle(cx, cy, 0.9);
    if (variant == 1)
    {
        // The arm ends at 15.5, 14.5, and the filled cartridge drawn next covers that end.
        s.stroke(ink).poly({{20.5, 2.5}, {21, 8}, {15.5, 14.5}});
        s.fill(ink).rect(14, 13.5, 2.6, 2.2, 0.6);
    }
    s.stroke(ink);
}

void headphoneShape(Svg& s, bool mic)
{
    s.stroke(ink).path(M(4, 15) + L(4, 12) + C(4, 7.6, 7.6, 4, 12, 4) + C(16.4, 4, 20, 7.6, 20, 12) + L(20, 15));
    s.rect(3, 13, 4.5, 7, 1.8).rect(16.5, 13, 4.5, 7, 1.8);
    if (mic)
    {
        // The boom leaves the left ear cup at its lower edge, y = 13 + 7 = 20, and its far end at
        // 11, 21.5 runs under the filled capsule.
        s.path(M(5.2, 20) + C(5.2, 22, 8, 22, 11, 21.5));
        s.fill(ink).circle(12, 21.4, 1.3);
        s.stroke(ink);
    }
}

void micHandheld(Svg& s)
{
    s.stroke(ink).circle(15, 9, 5);
    s.stroke(ink, 1).line(11.5, 5.5, 18.5, 12.5).line(11.7, 9.5, 14.5, 12.3).line(15.5, 5.7, 18.3, 8.5);
    // The handle is an open outline whose two ends meet the head, so the head's circle closes it.
    s.stroke(ink).path(M(11.6, 12.4) + L(4.5, 19.5) + C(4, 20, 4.2, 20.8, 4.7, 21.3) + C(5.2, 21.8, 6, 22, 6.5, 21.5) +
                       L(13.6, 14.4));
}

void micCondenser(Svg& s)
{
    // The corner radius is half the width, which makes both ends of the body full half circles.
    s.stroke(ink).rect(8.5, 2.5, 7, 12, 3.5);
    s.stroke(ink, 1).line(8.5, 6, 15.5, 6).line(8.5, 9, 15.5, 9).line(8.5, 12, 15.5, 12);
    s.stroke(ink).path(M(5.5, 9) + L(5.5, 11) + C(5.5, 14.9, 8.4, 17.5, 12, 17.5) + C(15.6, 17.5, 18.5, 14.9, 18.5, 11) +
                       L(18.5, 9));
    // The stand starts at 17.5, the lowest point of the cradle curve above.
    s.line(12, 17.5, 12, 21.5).line(8, 21.5, 16, 21.5);
}

void micKick(Svg& s)
{
    // The group stays open over the next statement, so the grille lines tilt with the body. It is
    // closed before the stand is drawn, which has to stay level.
    s.stroke(ink).begin("rotate(-35 11 10)").path(M(6, 6) + C(6, 3, 16, 3, 16, 6) + L(16, 12) + C(16, 16, 13, 18, 11, 18) +
                                                  C(9, 18, 6, 16, 6, 12) + Z());
    s.stroke(ink, 1).line(6.2, 8, 15.8, 8).line(6.2, 11, 15.8, 11).end();
    s.stroke(ink).line(15, 16, 19, 20.5).line(16, 21.5, 21, 21.5);
}

// The variant is used directly as an index into the four sprites, so it must be 0 to 3. The table
// is static: it is built on the first call and reused by later ones. Each sprite has eight rows of
// one length, as pixelSprite() expects.
void alien(Svg& s, int variant)
{
    static const std::vector<std::vector<std::string>> sprites = {
        {"..#.....#..", "...#...#...", "..#######..", ".##.###.##.", "###########", "#.#######.#", "#.#.....#.#",
         "...##.##..."},
        {"...####...", ".########.", "##########", "###.##.###", "##########", "..##..##..", ".##.##.##.",
         "##......##"},
        {"...##...", "..####..", ".######.", "##.##.##", "########", "..#..#..", ".#.##.#.", "#.#..#.#"},
        {"....###....", "..#######..", ".#########.", "##.##.##.##", "###########", "..##...##..", ".##.###.##.",
         "##.......##"},
    };
    pixelSprite(s, sprites[static_cast<size_t>(variant)]);
}

void note8th(Svg& s, double x, double y)
{
    noteHead(s, x, y);
    s.stroke(ink).path(M(x + 2.6, y - 0.6) + L(x + 2.6, y - 12) + C(x + 4, y - 9, x + 7, y - 9, x + 6.5, y - 5));
}

// The corners alternate between far and near points, fourteen in all for seven spikes, and the
// shape is filled. The signature matches what add() takes, so it can be registered without a
// lambda.
void spark(Svg& s)
{
    s.fill(ink).path(M(12, 2) + L(13.8, 9) + L(20.5, 6.5) + L(15.5, 11.5) + L(22, 14) + L(14.5, 14.5) + L(15.5, 21.5) +
                     L(11.5, 16) + L(7, 21) + L(8.5, 14.2) + L(2, 12.5) + L(8.8, 10) + L(5, 4) + L(10.8, 8.2) + Z());
    s.stroke(ink);
}

// With frame set, the gong hangs between two posts. Otherwise it is larger, sits to the left and
// leaves room for the mallet on the right.
void gongShape(Svg& s, bool frame)
{
    if (frame)
    {
        s.stroke(ink).line(3.5, 3, 3.5, 21.5).line(20.5, 3, 20.5, 21.5).line(2, 4, 22, 4);
        s.line(9, 4, 10.5, 7).line(15, 4, 13.5, 7);
        s.circle(12, 13, 6).circle(12, 13, 2);
    }
    else
    {
        // A hanging gong and its padded mallet.
        s.stroke(ink).circle(9.5, 13, 7).circle(9.5, 13, 2.5);
        s.line(5.5, 7.2, 3.5, 2).line(13.5, 7.2, 15.5, 2);
        s.line(22.5, 4.5, 20, 11.5);
        s.fill(ink).circle(19.5, 13, 2.4);
        s.stroke(ink);
    }
}

// The sound arcs come in mirrored pairs about 12, 8, at radii 6.8 and 9.5, so they clear the
// prongs at x = 9 and 15. When ringing, the pen is left at width 1.3, so set it again if anything
// is to be drawn afterwards.
void tuningFork(Svg& s, bool ringing)
{
    s.stroke(ink).path(M(9, 3) + L(9, 11) + C(9, 13.5, 10.3, 14.5, 12, 14.5) + C(13.7, 14.5, 15, 13.5, 15, 11) + L(15, 3));
    s.line(12, 14.5, 12, 21.5);
    if (ringing)
        s.stroke(ink, 1.3).path(arc(12, 8, 6.8, 160, 200)).path(arc(12, 8, 6.8, -20, 20)).path(arc(12, 8, 9.5, 165, 195)).path(
            arc(12, 8, 9.5, -15, 15));
}

// Variant 0 is an open ring and 1 has a drum head inside. Any value other than 0, 1 and 2 gives
// the shaken one.
void tambourine(Svg& s, int variant)
{
    switch (variant)
    {
    case 0: jingleRing(s, 12, 12, 8.5, 8.5, 6, false); break;
    case 1: jingleRing(s, 12, 12, 8.5, 8.5, 5, true); break;
    case 2:
        // A jingle stick: a frame of jingle pairs on a handle.
        s.stroke(ink).rect(7, 2.5, 10, 12, 5).line(12, 14.5, 12, 21.5);
        for (double y : {6.0, 8.5, 11.0})
            s.fill(ink).ellipse(9.8, y, 1.5, 0.9).ellipse(14.2, y, 1.5, 0.9);
        break;
    default:
        // Only the ring is tilted, jingles included. The group is closed before the motion lines,
        // whose coordinates are meant as they stand.
        s.begin("rotate(-20 10 12)");
        jingleRing(s, 10, 12, 7.5, 6, 5, false);
        s.end();
        s.stroke(ink, 1.3).line(19.5, 7, 22, 6).line(20, 11, 22.5, 11).line(19.5, 15, 22, 16);
        s.stroke(ink);
    }
}

void thunder(Svg& s, bool cloud)
{
    if (cloud)
    {
        // The cloud is left open along its lower edge between x = 7 and 17.5, so no line crosses
        // the bolt that comes out there.
        s.stroke(ink).path(M(7, 15) + C(4, 15, 2.5, 13, 2.5, 11) + C(2.5, 9, 4, 7.4, 6, 7.3) + C(6.6, 4.8, 8.8, 3, 11.5, 3) +
                           C(14.5, 3, 16.8, 5, 17.3, 7.6) + C(19.7, 7.8, 21.5, 9.6, 21.5, 11.5) +
                           C(21.5, 13.5, 19.8, 15, 17.5, 15));
        s.fill(ink).path(M(12.5, 11) + L(9, 17) + L(11.5, 17) + L(10.5, 22) + L(15, 15.5) + L(12.5, 15.5) + L(14, 11) + Z());
    }
    else
        s.fill(ink).path(M(14, 2) + L(5, 13.5) + L(11, 13.5) + L(9, 22) + L(19, 9.5) + L(13, 9.5) + Z());
    s.stroke(ink);
}

// Draws a sine wave as 48 straight pieces with the caller's pen, so set the stroke first. Whole
// and half cycle counts end on the middle line. All waves share the 48 pieces, so a much higher
// cycle count would look angular.
void sine(Svg& s, double y, double amp, double x0 = 2, double x1 = 22, double cycles = 2)
{
    std::string d;
    const int n = 48;
    for (int i = 0; i <= n; ++i)
    {
        const double x = x0 + (x1 - x0) * i / n;
        // The sine is subtracted because y grows downward, which makes the wave rise first. With y
        // 12, amplitude 6 and two cycles from 2 to 22, the first crest is at i = 6, the point 4.5,
        // 6.
        const double v = y - amp * std::sin(2 * pi * cycles * i / n);
        d += i == 0 ? M(x, v) : L(x, v);
    }
    s.path(d);
}
} // namespace

// Builds the table from icon key to drawing. Nothing is drawn here: each entry holds a function
// that makes a new picture whenever it is called. Lookups match a key exactly, so odd spellings
// such as "nountringle4069916" have to stay as they are.
std::map<std::string, Drawing> trackIconArtwork()
{
    std::map<std::string, Drawing> m;
    auto add = [&](const std::string& key, std::function<void(Svg&)> draw) {
        // The inner function is stored in the map and outlives this call, so it must hold draw by
        // value; a reference would dangle. The assignment means that a key added twice keeps the
        // later drawing.
        m[key] = [draw] {
            auto s = canvas();
            draw(s);
            return s;
        };
    };

    // Microphones
    add("nounakgd112microphone5074973", micKick);
    add("nouncondensermicrophone4474088", micCondenser);
    add("nounmicrophone4387067", micHandheld);

    // Drums
    add("nounbassdrum1201654", [](Svg& s) {
        s.circle(12, 11, 8.5).circle(12, 11, 5.5);
        for (int i = 0; i < 8; ++i)
        {
            // Eight lugs 45 degrees apart, turned by 22.5 so that none sits straight at the top,
            // bottom or sides. They lie between the two hoops, from radius 6.6 to 8.5.
            const double a = i * pi / 4 + pi / 8;
            s.line(12 + 6.6 * std::cos(a), 11 + 6.6 * std::sin(a), 12 + 8.5 * std::cos(a), 11 + 8.5 * std::sin(a));
        }
        s.line(6, 17.5, 3.5, 22).line(18, 17.5, 20.5, 22);
    });
    add("nounbassdrum1201764", [](Svg& s) {
        // A bass drum from the side with the pedal's beater at its head.
        s.ellipse(8, 11, 2.5, 7.5).line(8, 3.5, 18.5, 3.5).line(8, 18.5, 18.5, 18.5);
        // The far rim is half an ellipse with the radii of the head, 2.5 and 7.5. The sweep flag
        // is on, so it bulges to the right, away from the head.
        s.path(M(18.5, 3.5) + A(2.5, 7.5, 0, false, true, 18.5, 18.5));
        s.stroke(ink, 1.2).line(11, 3.5, 11, 18.5).line(15, 3.5, 15, 18.5);
        s.stroke(ink).line(2, 21.5, 6, 20);
        stick(s, 3.5, 20.5, 4, 12);
        s.line(9, 18.5, 8, 21.5).line(17, 18.5, 18, 21.5);
    });
    add("nounkickdrum1181620", [](Svg& s) {
        // A kick drum from the front: the resonant head with its port, spurs and the pedal below.
        s.circle(12, 10.5, 8.5).circle(12, 10.5, 6.5).circle(15, 13, 1.6);
        s.line(5, 15.5, 3, 21.5).line(19, 15.5, 21, 21.5);
        s.poly({{9, 22}, {15, 22}, {14, 19.6}, {10, 19.6}}, true);
    });
    add("nounsnare1917617", [](Svg& s) {
        drumShell(s, 12, 12.5, 8.5, 6);
        // The cord takes the same centre, top, radius and depth as the shell in the line above. If
        // one changes, so must the other, or the points leave the rims.
        tensionZigzag(s, 12, 12.5, 8.5, 6, 8);
        stick(s, 4, 3, 14.5, 9);
        stick(s, 20, 3, 9.5, 9);
    });
    add("noundrum886859", [](Svg& s) {
        drumShell(s, 12, 8, 8.5, 10);
        tensionZigzag(s, 12, 8, 8.5, 10, 6);
    });
    add("noundrum118346", [](Svg& s) {
        drumShell(s, 12, 10, 8, 8);
        // The cords begin on the front edge of the head, which in the middle is at 10 + 2.4 =
        // 12.4, and higher up towards the sides.
        s.line(6, 12, 6, 17.5).line(12, 12.4, 12, 18.6).line(18, 12, 18, 17.5);
        stick(s, 21.5, 2.5, 14, 8.5);
    });
    add("noundrum1520244", [](Svg& s) {
        drumShell(s, 12, 6, 7.5, 10);
        // The middle leg starts just under the lowest point of the shell, 6 + 10 + 2.4 = 18.4.
        s.line(4.5, 16, 3, 21.5).line(19.5, 16, 21, 21.5).line(12, 18.5, 12, 21.5);
        s.line(6.5, 8, 6.5, 15.5).line(17.5, 8, 17.5, 15.5);
    });
    add("noundrum1669864", [](Svg& s) {
        drumShell(s, 12, 11, 7.5, 7.5);
        tensionZigzag(s, 12, 11, 7.5, 7.5, 6);
        // The carrying strap joins the two ends of the head, 12 - 7.5 = 4.5 and 12 + 7.5 = 19.5.
        s.path(M(4.5, 11) + C(4.5, 3, 19.5, 3, 19.5, 11));
    });
    add("noundrum3463174", [](Svg& s) {
        s.circle(12, 12, 9).circle(12, 12, 6.8);
        for (int i = 0; i < 6; ++i)
        {
            // Six clamps 60 degrees apart, centred on the outer hoop itself.
            const double a = i * pi / 3;
            s.fill(ink).circle(12 + 9 * std::cos(a), 12 + 9 * std::sin(a), 1.5);
        }
        s.stroke(ink);
    });
    add("noundrum393133", [](Svg& s) {
        drumShell(s, 12, 6.5, 8.5, 12, 2.6);
        // This drum has a deeper rim, 2.6 in place of the default, so its middle cord starts at
        // 6.5 + 2.6 = 9.1.
        s.line(7, 8.8, 7, 20.2).line(12, 9.1, 12, 21).line(17, 8.8, 17, 20.2);
        s.stroke(ink, 1).line(3.5, 12, 20.5, 12);
    });
    add("noundrum5573138", [](Svg& s) {
        // A frame drum seen at an angle, and its double-ended beater apart from it.
        s.ellipse(10, 10, 8, 5).path(M(2, 10) + L(2, 13) + A(8, 5, 0, false, false, 18, 13) + L(18, 10));
        s.stroke(ink, 1.8).line(14.5, 21.5, 22, 16.5);
        s.fill(ink).circle(14.5, 21.5, 1.3).circle(22, 16.5, 1.3);
        s.stroke(ink);
    });
    add("noundrums2152929", [](Svg& s) {
        s.circle(12, 15, 5.5).circle(12, 15, 2);
        s.ellipse(7.5, 7.5, 3, 2).ellipse(16.5, 7.5, 3, 2);
        s.line(7.5, 9.5, 8.5, 11).line(16.5, 9.5, 15.5, 11);
        s.line(1.5, 5, 5.5, 3.5).line(18.5, 3.5, 22.5, 5);
        // The stands start at 4.3, about where the slanted cymbals pass x = 3.5 and 20.5.
        s.line(3.5, 4.3, 3.5, 21).line(20.5, 4.3, 20.5, 21);
    });
    add("nounconga79411", [](Svg& s) {
        s.ellipse(12, 4.5, 5, 1.8);
        // The body starts and ends at the two ends of the head's ellipse, 12 - 5 = 7 and 12 + 5 =
        // 17, and stays open because the ellipse closes it. The djembes and the timpani below are
        // joined in the same way.
        s.path(M(7, 4.5) + C(5.5, 9, 5.5, 13, 8, 21.5) + L(16, 21.5) + C(18.5, 13, 18.5, 9, 17, 4.5));
        s.stroke(ink, 1.2).line(6.3, 9, 17.7, 9).line(6.6, 16, 17.4, 16);
    });
    add("noundjembe5607164", [](Svg& s) {
        s.ellipse(12, 4, 7, 2);
        s.path(M(5, 4) + C(5, 9, 10, 10, 10, 13) + L(8.5, 21.5) + L(15.5, 21.5) + L(14, 13) + C(14, 10, 19, 9, 19, 4));
        s.stroke(ink, 1.2).poly({{6, 6.5}, {8, 9.5}, {10, 7}, {12, 10}, {14, 7}, {16, 9.5}, {18, 6.5}});
    });
    add("noundjembedrum57247", [](Svg& s) {
        s.ellipse(12, 5, 6, 1.8);
        s.path(M(6, 5) + C(6, 10, 10.5, 11, 10.5, 14) + C(10.5, 17, 8, 19, 8, 21.5) + L(16, 21.5) + C(16, 19, 13.5, 17, 13.5, 14) +
               C(13.5, 11, 18, 10, 18, 5));
        s.stroke(ink, 1.2).line(7.2, 8, 10.8, 12.5).line(16.8, 8, 13.2, 12.5);
    });
    add("nountimpani1602013", [](Svg& s) {
        s.ellipse(12, 7, 9, 2.2);
        s.path(M(3, 7) + C(3, 13, 7, 16, 12, 16) + C(17, 16, 21, 13, 21, 7));
        s.line(6, 14, 4.5, 21.5).line(18, 14, 19.5, 21.5).line(12, 16, 12, 21.5);
    });
    add("nountabla4901978", [](Svg& s) {
        drumShell(s, 7, 8, 4, 12, 1.6);
        s.ellipse(16.5, 12, 5, 1.8);
        s.path(M(11.5, 12) + C(11.5, 18, 13, 20, 16.5, 20) + C(20, 20, 21.5, 18, 21.5, 12));
        s.fill(ink).ellipse(7, 8, 1.5, 0.6).ellipse(16.5, 12, 1.8, 0.7);
    });
    add("nountabla9156", [](Svg& s) {
        s.ellipse(7.5, 6, 4, 1.6).path(M(3.5, 6) + L(4.5, 20) + L(10.5, 20) + L(11.5, 6));
        s.ellipse(16.5, 11, 5, 1.8).path(M(11.5, 11) + C(11.5, 21, 21.5, 21, 21.5, 11));
        s.stroke(ink, 1.2).line(4, 12, 11, 12);
    });
    add("nounrebana6239509", [](Svg& s) {
        s.circle(12, 12, 9).circle(12, 12, 7);
        for (int i = 0; i < 10; ++i)
        {
            // Ten studs 36 degrees apart at radius 8, midway between the rings of 9 and 7.
            const double a = i * pi / 5;
            s.fill(ink).circle(12 + 8 * std::cos(a), 12 + 8 * std::sin(a), 0.7);
        }
        s.stroke(ink, 1.2).path(arc(12, 12, 4, 200, 250));
    });
    add("nouncajon4168220", [](Svg& s) {
        // The front is a plain rectangle. The top and right faces reuse its corners moved by 4,
        // -3.5: 5, 6 becomes 9, 2.5 and 17, 21.5 becomes 21, 18. Use the same shift for all of
        // them to keep the edges joined.
        s.rect(5, 6, 12, 15.5, 1.5).poly({{5, 6}, {9, 2.5}, {21, 2.5}, {17, 6}}).poly({{17, 21.5}, {21, 18}, {21, 2.5}});
        s.circle(11, 12, 2.5);
    });
    add("nounelectronicdrumpad4149766", [](Svg& s) {
        s.rect(2.5, 3, 19, 18, 2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                s.rect(5 + c * 5, 9 + r * 5.5, 4, 4, 1);
        s.fill(ink).circle(6, 6, 1).circle(9.5, 6, 1);
        s.stroke(ink).line(13, 6, 19, 6);
    });
    add("nounpedal4608309", [](Svg& s) {
        s.poly({{3, 21}, {19, 15.5}, {19.5, 17.5}, {4, 21.5}}, true);
        s.line(19, 16, 19, 8).line(16, 8, 22, 8);
        stick(s, 19, 8, 11, 5);
        s.line(3, 21.5, 21, 21.5);
    });

    // Sticks
    add("noundrumsticks1878164", [](Svg& s) {
        stick(s, 3.5, 20.5, 18.5, 5.5);
        stick(s, 20.5, 20.5, 5.5, 5.5);
    });
    add("noundrumsticks44813", [](Svg& s) {
        stick(s, 6, 21.5, 9.5, 3.5);
        stick(s, 12, 21.5, 15.5, 3.5);
    });
    add("noundrumsticks4027179", [](Svg& s) {
        stick(s, 4, 21, 17, 6);
        stick(s, 9, 21.5, 20, 9);
        s.stroke(ink, 1.2).path(arc(17, 6, 4, 240, 300)).path(arc(20, 9, 3.5, -30, 30));
    });
    add("noundrumstick196025", [](Svg& s) { stick(s, 4, 20, 19, 5); });

    // Cymbals and bells
    add("nounhihatcymbal393108", [](Svg& s) {
        cymbalDisc(s, 12, 4.5, 8.5);
        cymbalDisc(s, 12, 8, 8.5);
        tripod(s, 12, 9, 21.5);
    });
    add("nounhihat5099191", [](Svg& s) {
        cymbalDisc(s, 12, 3.5, 8.5);
        cymbalDisc(s, 12, 8.5, 8.5);
        // One rod passes through both cymbals down to 18.5, where the feet meet.
        s.line(12, 2, 12, 18.5);
        s.poly({{8.5, 21.5}, {12, 18.5}, {15.5, 21.5}});
        s.line(13.5, 20, 20, 21.5);
    });
    add("nouncymbal393143", [](Svg& s) {
        // The group tilts the cymbal about its own centre, so it stays on top of the pole. The
        // tripod is drawn after the group is closed and stands upright.
        s.begin("rotate(-12 12 7)");
        cymbalDisc(s, 12, 7, 9.5, 2);
        s.end();
        tripod(s, 12, 8, 21.5);
    });
    add("nouncymbals361723", [](Svg& s) {
        s.begin("rotate(-60 7.5 12)").ellipse(7.5, 12, 7.5, 2.4).end();
        s.begin("rotate(60 16.5 12)").ellipse(16.5, 12, 7.5, 2.4).end();
        s.line(9.5, 12.5, 11, 13.5).line(14.5, 12.5, 13, 13.5);
        s.stroke(ink, 1.2).line(12, 3, 12, 6).line(9, 4, 10, 6.5).line(15, 4, 14, 6.5);
    });
    add("nounsmallcymbal4070463", [](Svg& s) {
        cymbalDisc(s, 12, 8, 6.5, 1.4);
        tripod(s, 12, 9, 21.5);
    });
    add("noundoublebells3463213", [](Svg& s) {
        s.path(M(3, 20) + L(5.5, 9) + L(9.5, 9) + L(12, 20) + Z());
        s.path(M(12.5, 17) + L(14.5, 8) + L(17.5, 8) + L(19.5, 17) + Z());
        s.path(M(7.5, 9) + C(7.5, 2.5, 16, 2.5, 16, 8));
        s.line(16, 8, 16, 5);
    });
    add("nountringle4069916", [](Svg& s) {
        // The outline isn't closed: the last point, 13.2, 9.5, stops short of the first, 10.5,
        // 6.5, which leaves the gap a triangle has at one corner.
        s.poly({{10.5, 6.5}, {3, 20}, {19, 20}, {13.2, 9.5}});
        s.line(11.5, 2.5, 11.5, 6.2);
        s.line(15, 4, 21.5, 14);
    });
    add("noungong4283925", [](Svg& s) { gongShape(s, true); });
    add("noungong4284681", [](Svg& s) { gongShape(s, false); });

    // Shakers and hand percussion
    add("nouncabasa1201690", [](Svg& s) {
        s.rect(6, 3, 12, 11, 3);
        s.fill(ink);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                s.circle(8 + c * 2.7 + (r % 2) * 1.3, 6 + r * 2.7, 0.8);
        s.stroke(ink).line(12, 14, 12, 21.5);
    });
    add("nouncastanets4168216", [](Svg& s) {
        s.ellipse(8, 14, 5, 6).ellipse(16, 14, 5, 6);
        s.path(M(8, 8) + C(8, 3, 16, 3, 16, 8));
        s.fill(ink).circle(8, 14, 1).circle(16, 14, 1);
        s.stroke(ink);
    });
    add("nouncastanets4581441", [](Svg& s) {
        // One castanet opened like a shell, its cord at the hinge.
        s.begin("rotate(-18 6 12)").path(M(6, 12) + C(6, 5, 20, 5, 20, 12) + Z()).end();
        s.begin("rotate(18 6 12)").path(M(6, 12) + C(6, 19, 20, 19, 20, 12) + Z()).end();
        s.path(M(6, 12) + C(2.5, 10, 2.5, 14.5, 6, 12));
    });
    add("nounpercussion2216281", [](Svg& s) {
        // Bongos
        drumShell(s, 7, 9, 4.5, 9, 1.6);
        drumShell(s, 17, 8, 5, 10, 1.8);
        s.rect(11.5, 12, 1, 3);
    });
    add("nounpercussion3409430", [](Svg& s) {
        // A pair of shakers
        s.circle(8, 7.5, 4.5).line(8, 12, 6, 21.5);
        s.circle(16.5, 9, 4.5).line(16.5, 13.5, 18, 21.5);
        s.fill(ink).circle(7, 6.5, 0.8).circle(9.3, 8.6, 0.8).circle(15.5, 8, 0.8).circle(17.8, 10, 0.8);
        s.stroke(ink);
    });
    add("nounpercussion3892237", [](Svg& s) {
        // Cowbell and beater
        s.path(M(5, 8) + L(14, 8) + L(16.5, 20) + L(2.5, 20) + Z());
        s.rect(7.5, 5, 4, 3, 1);
        stick(s, 22, 4, 15, 13);
    });
    add("nounpercussion5478290", [](Svg& s) {
        // Wood block
        s.rect(3, 8, 18, 8, 3);
        s.line(5.5, 12, 18.5, 12);
        stick(s, 21, 2.5, 13, 6);
    });
    add("nountambourine2600570", [](Svg& s) { tambourine(s, 0); });
    add("nountambourine3927226", [](Svg& s) { tambourine(s, 1); });
    add("nountambourine4951023", [](Svg& s) { tambourine(s, 2); });
    add("nountambourine5607156", [](Svg& s) { tambourine(s, 3); });
    add("nounclap4399358", [](Svg& s) {
        // Two open hands meeting, fingers up.
        for (int side : {-1, 1})
        {
            // Each hand turns about its own wrist, at x = 8 or 16 on y = 21. The left one turns by
            // 12 degrees and the right one by -12, so the fingertips lean towards each other.
            s.begin("rotate(" + num(-side * 12) + " " + num(12 + side * 4) + " 21)");
            const double x = 12 + side * 4;
            s.path(M(x - 3, 21) + L(x - 3, 9) + C(x - 3, 6.5, x + 3, 6.5, x + 3, 9) + L(x + 3, 21));
            s.stroke(ink, 1.2).line(x - 1, 8, x - 1, 12).line(x + 1, 8, x + 1, 12);
            // The normal width is set again before the group closes, so the next hand and the clap
            // lines don't inherit 1.2.
            s.stroke(ink).end();
        }
        s.line(3, 6, 5, 8).line(21, 6, 19, 8).line(12, 2, 12, 4.5);
    });
    add("nounfingersnapping4987623", [](Svg& s) {
        handPalm(s);
        burst(s, 12, 6, 2.5, 5, 3, 200, 70);
    });
    add("nounsnapfingers4843171", [](Svg& s) {
        handPalm(s);
        burst(s, 16, 8, 2.5, 5.5, 3, 250, 80);
    });
    add("nounsnapfingers4843202", [](Svg& s) {
        // This matrix maps x to 24 - x, a mirror image about the middle of the grid. The burst is
        // inside the group too, so the icon is "nounfingersnapping4987623" flipped as a whole.
        s.begin("matrix(-1 0 0 1 24 0)");
        handPalm(s);
        burst(s, 12, 6, 2.5, 5, 3, 200, 70);
        s.end();
    });
    add("nounrock6614398", [](Svg& s) {
        // The horns: index and little finger raised over a fist, the thumb across it.
        s.path(M(7, 20.5) + L(7, 4.5) + C(7, 3.2, 9.5, 3.2, 9.5, 4.5) + L(9.5, 11) + C(9.5, 10, 12, 10, 12, 11) +
               C(12, 10, 14.5, 10, 14.5, 11) + L(14.5, 5.5) + C(14.5, 4.2, 17, 4.2, 17, 5.5) + L(17, 17) +
               C(17, 19, 15.5, 20.5, 13.5, 20.5) + Z());
        s.path(M(7, 15) + C(9, 13.5, 11, 13.5, 13, 14.5));
    });
    add("nounxylophone393152", [](Svg& s) {
        for (int i = 0; i < 5; ++i)
            s.rect(3 + i * 3.8, 4 + i * 1.6, 2.6, 16 - i * 3.2, 1);
        stick(s, 22, 21.5, 18, 14);
    });
    add("nounmbira1352778", [](Svg& s) {
        s.rect(4, 5, 16, 16, 3).circle(12, 16.5, 2);
        // One entry per tine, so the count must match the loop below. The values are scaled by
        // 0.75 there: the longest tine runs from 3 to 12 and ends above the sound hole.
        const double lengths[] = {7, 9, 10.5, 12, 10.5, 9, 7};
        for (int i = 0; i < 7; ++i)
            s.line(6.8 + i * 1.75, 3, 6.8 + i * 1.75, 3 + lengths[i] * 0.75);
    });

    // Strings
    add("nounguitar1928126", [](Svg& s) {
        guitarBody(s, 9, 14.5, 1.1);
        s.circle(9, 15, 1.8);
        s.line(11, 10.5, 19.5, 3.5);
        s.poly({{18.5, 2.5}, {21.5, 2}, {21.5, 5}, {20.5, 5}}, true);
    });
    add("nounguitar3027007", [](Svg& s) {
        // A solid electric guitar.
        s.path(M(6, 11) + C(3, 11, 2, 14, 3.5, 17) + C(5, 20, 8.5, 21.5, 11, 19.5) + C(13.5, 17.5, 12, 15.5, 14, 13.5) +
               L(11.5, 11) + C(10, 12.5, 8.5, 11, 6, 11) + Z());
        s.line(8.5, 15.5, 10.5, 17.5).line(12.8, 12.2, 20, 5);
        s.rect(19, 2, 3, 4, 1);
    });
    add("nounguitar3662493", [](Svg& s) {
        // The headstock and neck with its tuners.
        s.path(M(9.5, 22) + L(9.5, 11) + L(8, 3.5) + C(8, 2.5, 16, 2.5, 16, 3.5) + L(14.5, 11) + L(14.5, 22));
        s.line(9.5, 14, 14.5, 14).line(9.5, 18, 14.5, 18);
        s.fill(ink).circle(6.5, 5.5, 1.2).circle(6.5, 9, 1.2).circle(17.5, 5.5, 1.2).circle(17.5, 9, 1.2);
        s.stroke(ink);
    });
    add("nounbass3027008", [](Svg& s) {
        s.path(M(5, 13) + C(2.5, 13, 2, 16, 3, 18) + C(4.5, 21, 8, 22, 10.5, 20) + C(12.5, 18.5, 11.5, 16.5, 13, 15) +
               L(10, 12) + C(8.5, 13.5, 7, 13, 5, 13) + Z());
        s.line(11.8, 13.2, 20, 5).line(6.8, 16.5, 9, 18.7);
        s.poly({{19, 4}, {21.5, 1.5}, {23, 3}, {20.5, 5.5}}, true);
    });
    add("nounbanjo4082175", [](Svg& s) {
        s.circle(9, 15, 6.5).circle(9, 15, 4.8);
        // The neck starts on the outer ring at its upper right: 6.5 at 45 degrees is about 4.6
        // across and 4.6 up from 9, 15.
        s.line(13.6, 10.4, 20, 4);
        s.poly({{19, 3}, {21, 1.5}, {22.5, 3}, {21, 5}}, true);
        s.fill(ink).rect(7.5, 15.8, 3, 1.4, 0.4);
        s.stroke(ink);
    });
    add("nouncello1046733", [](Svg& s) {
        violinBody(s, 12, 6.5, 20.5, 12);
        s.line(12, 6.5, 12, 1.5).line(12, 20.5, 12, 22.5).line(10, 16.5, 14, 16.5);
        // The strings end at 16.5, the height of the bridge drawn just before.
        s.stroke(ink, 1).line(11.2, 7, 11.2, 16.5).line(12.8, 7, 12.8, 16.5);
        s.fill(ink).circle(12, 1.8, 1.2);
        s.stroke(ink);
    });
    add("noundoublebass1046731", [](Svg& s) {
        violinBody(s, 12, 5.5, 21.5, 15.5);
        s.line(12, 6, 12, 1.5).line(10.5, 17.5, 13.5, 17.5);
        s.stroke(ink, 1.2).line(12, 6.5, 12, 17.5);
    });
    add("nounoud4083849", [](Svg& s) {
        // A pear-shaped bowl, short neck and the pegbox bent back.
        s.path(M(4, 13) + C(4, 19.5, 8.5, 22.5, 12.5, 20) + C(16, 17.8, 15.5, 12.5, 12, 10.5) + C(8.5, 8.5, 4, 8.5, 4, 13) + Z());
        s.circle(8.5, 14.5, 1.8);
        s.line(11.5, 18, 13.5, 16);
        s.line(12.5, 11, 18, 5).poly({{18, 5}, {21.5, 7}});
        s.fill(ink).circle(19.5, 4.5, 0.8).circle(21.5, 5.5, 0.8);
        s.stroke(ink);
    });
    add("nounmusicalbow5217451", [](Svg& s) {
        s.path(M(7, 2) + C(19, 6, 19, 18, 7, 22));
        s.stroke(ink, 1.2).line(7, 2, 7, 22);
        s.stroke(ink).circle(10.5, 17, 2.8);
    });
    add("nounguitarpick4239156", [](Svg& s) {
        s.path(M(12, 21.5) + C(8, 17, 4, 11, 4.5, 6.5) + C(5, 3.5, 8, 3, 12, 3) + C(16, 3, 19, 3.5, 19.5, 6.5) +
               C(20, 11, 16, 17, 12, 21.5) + Z());
    });

    // Keys and electronic instruments
    add("nounkeyboard1612553", [](Svg& s) {
        s.rect(2, 6, 20, 12, 1.5);
        for (int i = 1; i < 7; ++i)
            s.line(2 + i * 20.0 / 7, 12.5, 2 + i * 20.0 / 7, 18);
        s.fill(ink);
        // Black keys are centred on the dividers. Number 3 is left out because an octave starting
        // at C has no black key between its third and fourth white keys, E and F.
        for (int i : {1, 2, 4, 5, 6})
            s.rect(2 + i * 20.0 / 7 - 1, 6, 2, 6.5, 0.5);
        s.stroke(ink);
    });
    add("nounmidikeyboard4148352", [](Svg& s) {
        s.rect(2, 4, 20, 16, 1.5).line(2, 11, 22, 11);
        for (int i = 1; i < 6; ++i)
            s.line(2 + i * 20.0 / 6, 15.5, 2 + i * 20.0 / 6, 20);
        s.fill(ink);
        // The same gap as on a real keyboard: with six white keys there is no black one at divider
        // 3.
        for (int i : {1, 2, 4, 5})
            s.rect(2 + i * 20.0 / 6 - 0.9, 11, 1.8, 4.5, 0.4);
        s.stroke(ink);
        knob(s, 5.5, 7.5, 1.6, -40);
        knob(s, 10, 7.5, 1.6, 60);
        s.rect(14, 6, 2.8, 3, 0.6).rect(17.8, 6, 2.8, 3, 0.6);
    });
    add("nounpiano4208384", [](Svg& s) {
        // A grand piano from the side, lid open.
        s.path(M(3, 12) + L(21, 12) + C(21, 9, 18, 8.5, 16, 8.5) + C(13.5, 8.5, 12.5, 6, 9.5, 6) + L(3, 6) + Z());
        s.line(3, 6, 14, 2);
        s.rect(3, 12, 18, 3.5, 0.8);
        s.line(5, 15.5, 5, 21.5).line(19, 15.5, 19, 21.5);
    });
    add("nounsynthesizer4447294", [](Svg& s) {
        s.rect(2, 5, 20, 14, 1.5).line(2, 12, 22, 12);
        for (int i = 1; i < 6; ++i)
            s.line(2 + i * 20.0 / 6, 12, 2 + i * 20.0 / 6, 19);
        knob(s, 5.5, 8.5, 1.7, -50);
        knob(s, 10, 8.5, 1.7, 30);
        // knob() puts the pen back to its normal width and sine() uses the pen it finds, so this
        // width has to be set between the two.
        s.stroke(ink, 1.3);
        sine(s, 8.5, 1.5, 13.5, 20, 1.5);
    });
    add("nounvoicesynthesizer4356427", [](Svg& s) {
        // A singer's head in profile with a waveform from the mouth.
        s.path(M(10, 21.5) + L(10, 18) + C(6, 17, 3.5, 14, 3.5, 10) + C(3.5, 5.5, 7, 2.5, 11, 2.5) +
               C(14.5, 2.5, 16.5, 5, 16.5, 8) + L(18, 11) + L(16.5, 11.5) + L(16.5, 14) + C(16.5, 15, 15.5, 15.5, 14, 15.5) +
               L(13, 15.5) + L(13, 21.5));
        s.stroke(ink, 1.3).line(19.5, 9, 19.5, 13).line(21.5, 7.5, 21.5, 14.5);
    });
    add("nounmidi1370910", [](Svg& s) {
        s.circle(12, 12, 9);
        s.fill(ink);
        // The temporary list lives until the loop ends, so taking its points by reference is fine.
        // The pins are mirrored about x = 12; keep them in pairs.
        for (auto& p : std::vector<Pt>{{7, 12.5}, {17, 12.5}, {8.5, 8}, {15.5, 8}, {12, 6.5}})
            s.circle(p.x, p.y, 1.3);
        s.rect(10.2, 18, 3.6, 1.8, 0.6);
        s.stroke(ink);
    });
    add("nounmidi2965", [](Svg& s) {
        // A MIDI plug: pins, sleeve and cable.
        s.circle(12, 8.5, 6.5);
        s.fill(ink);
        for (auto& p : std::vector<Pt>{{8.6, 9}, {15.4, 9}, {9.6, 5.8}, {14.4, 5.8}, {12, 4.8}})
            s.circle(p.x, p.y, 1);
        s.stroke(ink).rect(9.5, 15, 5, 3.5, 1).path(M(12, 18.5) + C(12, 21.5, 16, 20, 20, 22));
    });
    add("nouncontroller2272708", [](Svg& s) {
        // A game controller.
        s.path(M(7, 7) + L(17, 7) + C(20, 7, 21.5, 10, 22, 14) + C(22.5, 17.5, 20, 19, 18, 17) + L(16, 15) + L(8, 15) +
               L(6, 17) + C(4, 19, 1.5, 17.5, 2, 14) + C(2.5, 10, 4, 7, 7, 7) + Z());
        s.line(7.5, 9.5, 7.5, 13).line(5.75, 11.25, 9.25, 11.25);
        s.fill(ink).circle(16, 10, 1).circle(18, 12, 1);
        s.stroke(ink);
    });
    add("nouncontroller2433557", [](Svg& s) {
        // A DJ controller: two platters and a crossfader.
        s.rect(2, 5, 20, 14, 2).circle(7, 11, 3.3).circle(17, 11, 3.3);
        s.fill(ink).circle(7, 11, 0.9).circle(17, 11, 0.9);
        s.stroke(ink).line(9.5, 16.5, 14.5, 16.5);
        s.fill(ink).rect(11.2, 15.3, 1.6, 2.4, 0.4);
        s.stroke(ink);
    });
    add("noungame5328366", [](Svg& s) {
        s.rect(5, 2, 14, 20, 2.5).rect(7.5, 4.5, 9, 7, 1);
        s.line(9.5, 14.5, 9.5, 18.5).line(7.5, 16.5, 11.5, 16.5);
        s.fill(ink).circle(15, 15.5, 1).circle(16.5, 18, 1);
        s.stroke(ink);
    });
    add("nounmusicproduction5257348", [](Svg& s) {
        s.rect(2.5, 3, 19, 10, 1.5).line(9, 21, 15, 21).line(12, 13, 12, 21);
        s.stroke(ink, 1.3).line(5.5, 6, 5.5, 10).line(8.5, 6, 8.5, 10).line(11.5, 6, 11.5, 10);
        // Each cap is 2 wide and starts 1 to the left of its slider, so it is centred on it: 4.5
        // belongs to the line at 5.5.
        s.fill(ink).rect(4.5, 8, 2, 1.4, 0.4).rect(7.5, 6.4, 2, 1.4, 0.4).rect(10.5, 7.5, 2, 1.4, 0.4);
        s.stroke(ink);
        knob(s, 16.5, 8, 2.2, 40);
    });
    add("nouneffects3689195", [](Svg& s) {
        knob(s, 9, 14, 5.5, 45);
        // The scale covers 270 degrees, from the lower left over the top to the lower right, and
        // leaves the gap at the bottom. The end is written as 405, not 45, so that the range keeps
        // growing.
        s.stroke(ink, 1.3).path(arc(9, 14, 8, 135, 405));
        s.fill(ink).path(M(18.5, 2.5) + C(18.9, 4.8, 19.2, 5.1, 21.5, 5.5) + C(19.2, 5.9, 18.9, 6.2, 18.5, 8.5) +
                         C(18.1, 6.2, 17.8, 5.9, 15.5, 5.5) + C(17.8, 5.1, 18.1, 4.8, 18.5, 2.5) + Z());
        s.stroke(ink);
    });
    add("nounguitarpedal1839754", [](Svg& s) { stompBox(s, 5.5, 2.5, 13, 19); });
    add("nounguitarpedal782670", [](Svg& s) {
        stompBox(s, 5.5, 5, 13, 16.5);
        // The leads touch the sides of the box, at 5.5 and at 5.5 + 13 = 18.5.
        s.line(3, 9, 5.5, 9).line(18.5, 9, 21, 9);
    });
    add("nounguitarpedals3605562", [](Svg& s) {
        stompBox(s, 2, 5, 9, 14);
        stompBox(s, 13, 5, 9, 14);
        // The patch lead bridges the gap between the boxes, from 2 + 9 = 11 to 13.
        s.stroke(ink, 1.2).path(M(11, 8) + C(12, 6.5, 12, 6.5, 13, 8));
    });
    add("nounamplifier20452", [](Svg& s) {
        s.rect(3, 3.5, 18, 17, 2).line(3, 8, 21, 8);
        s.fill(ink).circle(6, 5.8, 0.9).circle(9, 5.8, 0.9).circle(12, 5.8, 0.9);
        s.stroke(ink).circle(12, 14.3, 4.3).circle(12, 14.3, 1.4);
    });
    add("nounwoofer4054766", [](Svg& s) {
        s.rect(2.5, 2.5, 19, 19, 3).circle(12, 12, 7.5).circle(12, 12, 4.5);
        s.fill(ink).circle(12, 12, 1.8).circle(5, 5, 0.8).circle(19, 5, 0.8).circle(5, 19, 0.8).circle(19, 19, 0.8);
        s.stroke(ink);
    });
    add("nounspeakercable4538119", [](Svg& s) { cable(s, false); });
    add("nounangledguitarcable4778935", [](Svg& s) { cable(s, true); });
    add("nounheadphones4667133", [](Svg& s) { headphoneShape(s, false); });
    add("nounheadset4292303", [](Svg& s) { headphoneShape(s, true); });
    add("nouncasettetape338379", [](Svg& s) { cassette(s, 0); });
    add("nouncassette53566", [](Svg& s) { cassette(s, 1); });
    add("nouncassettetape338369", [](Svg& s) { cassette(s, 2); });
    add("nounvinyl7223090", [](Svg& s) { record(s, 0); });
    add("nounvinyl7664012", [](Svg& s) { record(s, 1); });
    add("nounvinyl7664098", [](Svg& s) { record(s, 2); });
    add("nountuningfork3401729", [](Svg& s) { tuningFork(s, false); });
    add("nountuningfork3583407", [](Svg& s) { tuningFork(s, true); });
    add("nounhammer3010344", [](Svg& s) {
        // A claw hammer.
        s.path(M(9, 4) + L(18.5, 4) + C(19.5, 4, 20, 4.5, 20, 5.5) + L(20, 7) + C(20, 8, 19.5, 8.5, 18.5, 8.5) + L(9, 8.5) + Z());
        s.path(M(9, 4.5) + C(6, 4.5, 4, 6.5, 3.5, 9.5));
        s.rect(12.5, 8.5, 3.5, 13, 1.5);
    });

    // Notes and notation
    add("nounmusicnote2859503", [](Svg& s) {
        noteHead(s, 9, 17.5);
        s.line(11.6, 16.9, 11.6, 4);
        s.path(M(11.6, 4) + C(13.5, 7, 18, 7.5, 17, 12.5));
    });
    add("nounmusic1054141", [](Svg& s) {
        noteHead(s, 6.5, 18);
        noteHead(s, 16.5, 16);
        s.line(9.1, 17.4, 9.1, 5.5).line(19.1, 15.4, 19.1, 3.5);
        // The beams are thick lines. Both drop 2 units over the same 10, which keeps them
        // parallel, and they start on the stems at 9.1 and 19.1.
        s.stroke(ink, 2.6).line(9.1, 5.5, 19.1, 3.5);
        s.stroke(ink, 2).line(9.1, 9, 19.1, 7);
    });
    add("nounmusic3539607", [](Svg& s) {
        noteHead(s, 8, 18);
        s.line(10.6, 17.4, 10.6, 3.5);
        s.path(M(10.6, 3.5) + C(12, 6, 15.5, 6.5, 15.5, 9.5)).path(M(10.6, 7.5) + C(12, 10, 15.5, 10.5, 15.5, 13.5));
    });
    add("nounmusical1147222", [](Svg& s) {
        // Two notes on a staff.
        for (int i = 0; i < 4; ++i)
            s.stroke(ink, 1).line(2, 7 + i * 3.5, 22, 7 + i * 3.5);
        noteHead(s, 7.5, 15.5);
        noteHead(s, 15.5, 12);
        s.stroke(ink).line(10.1, 14.9, 10.1, 4).line(18.1, 11.4, 18.1, 2.5);
    });
    add("nounmusical4105354", [](Svg& s) {
        noteHead(s, 5.5, 18.5);
        s.line(8.1, 17.9, 8.1, 8);
        s.path(M(8.1, 8) + C(9.5, 10.5, 12, 11, 12, 13.5));
        noteHead(s, 15, 13.5);
        s.line(17.6, 12.9, 17.6, 3);
        s.path(M(17.6, 3) + C(19, 5.5, 21.5, 6, 21.5, 8.5));
    });
    add("nounghostnote5738816", [](Svg& s) {
        noteHead(s, 12, 15.5);
        s.line(14.6, 14.9, 14.6, 4);
        // The two curves stand for the parentheses in which ghost notes are written.
        s.path(M(6, 9) + C(3.5, 12, 3.5, 17, 6, 20)).path(M(18.5, 9) + C(21, 12, 21, 17, 18.5, 20));
    });
    add("nounbassclef5738856", [](Svg& s) {
        s.path(M(4.5, 9) + C(4.5, 5.5, 7.5, 4, 10, 4) + C(13.5, 4, 16, 6.5, 16, 10) + C(16, 15, 11, 19, 4, 21));
        s.fill(ink).circle(6.5, 9.5, 2.2).circle(19.5, 7.5, 1.3).circle(19.5, 12.5, 1.3);
        s.stroke(ink);
    });
    add("nountrebleclef5738808", [](Svg& s) {
        s.path(M(13, 22) + C(15, 22, 15.5, 20, 14.5, 17) + L(11, 3) + C(10.5, 1.5, 14.5, 1.5, 14.5, 4.5) +
               C(14.5, 8, 7, 10, 7, 15) + C(7, 18.5, 10, 19.5, 12, 19.5) + C(15, 19.5, 17, 17.5, 17, 15) +
               C(17, 12.5, 15, 11, 13, 11) + C(10.5, 11, 9.5, 13, 10, 14.5));
        s.fill(ink).circle(11.5, 21.5, 1.3);
        s.stroke(ink);
    });

    // Sound and waves
    add("nounmusicsoundwaveline1309232", [](Svg& s) {
        s.poly({{2, 12}, {5, 12}, {6.5, 8}, {8, 16}, {9.5, 4}, {11, 20}, {12.5, 7}, {14, 15}, {15.5, 9.5}, {17, 13.5},
                {18.5, 12}, {22, 12}});
    });
    add("nounsoundwave370983", [](Svg& s) { sine(s, 12, 6, 2, 22, 2); });
    add("nounsoundwave370986", [](Svg& s) {
        // Repeating an x value gives the upright edges. The levels 6 and 18 change every 5 units,
        // so this square wave has the two cycles and the height of 6 of the sine icon above it.
        s.poly({{2, 12}, {2, 6}, {7, 6}, {7, 18}, {12, 18}, {12, 6}, {17, 6}, {17, 18}, {22, 18}, {22, 12}});
    });
    add("nounsoundwave3999979", [](Svg& s) { waveBars(s, {4, 8, 14, 18, 11, 16, 9, 5, 3}, 3, 2.25, 12); });
    add("nounsoundwave5986932", [](Svg& s) {
        std::string d;
        for (int i = 0; i <= 72; ++i)
        {
            const double a = 2 * pi * i / 72;
            // A ring whose radius swings between 5.2 and 8.8 in eight waves. The 72 steps give
            // nine to each wave, and the last point falls on the first, so closing the path adds
            // no visible edge.
            const double r = 7 + 1.8 * std::sin(a * 8);
            d += (i == 0 ? M(12 + r * std::cos(a), 12 + r * std::sin(a)) : L(12 + r * std::cos(a), 12 + r * std::sin(a)));
        }
        s.path(d + Z()).circle(12, 12, 2.5);
    });
    add("nounsoundwaves1820389", [](Svg& s) {
        s.stroke(ink);
        sine(s, 6.5, 2.5, 2, 22, 2);
        sine(s, 12, 3.5, 2, 22, 1.5);
        sine(s, 17.5, 2, 2, 22, 3);
    });
    add("nounwaves181446", [](Svg& s) {
        for (double y : {7.0, 12.0, 17.0})
            s.path(M(2, y) + C(5, y - 3, 7, y - 3, 10, y) + C(13, y + 3, 15, y + 3, 18, y) + C(19.5, y - 1.5, 21, y - 1.8, 22, y - 1.5));
    });
    add("nounwave54120", [](Svg& s) {
        s.path(M(2, 19) + C(4, 10, 9, 4, 15, 4) + C(19, 4, 21.5, 7, 21.5, 10) + C(21.5, 13, 18.5, 14.5, 16.5, 13) +
               C(15, 12, 15.5, 9.5, 17.5, 9.5));
        s.path(M(2, 21.5) + C(6, 20, 8, 20, 12, 21.5) + C(16, 23, 18, 23, 22, 21.5));
    });
    add("nounwaveform4832485", [](Svg& s) {
        s.rect(2.5, 4, 19, 16, 2);
        // waveBars() keeps the pen it is given, so this width applies to the bars and not to the
        // frame drawn before.
        s.stroke(ink, 1.5);
        waveBars(s, {3, 6, 10, 5, 8, 4, 2}, 6, 2, 12);
    });
    add("nounnoisewaves2216269", [](Svg& s) {
        // The values are fixed, so the icon looks the same each time. There are 18 of them: the
        // loop's limit and the divisor 17 belong to that count and put the last point at x = 22.
        const double ys[] = {12, 9, 15, 7, 13, 10, 17, 8, 14, 6, 12, 16, 10, 13, 9, 15, 11, 12};
        std::vector<Pt> pts;
        for (int i = 0; i < 18; ++i)
            pts.push_back({2 + i * 20.0 / 17, ys[i]});
        s.poly(pts);
    });
    add("nouninterference523445", [](Svg& s) {
        sine(s, 12, 6, 2, 22, 2);
        s.stroke(ink, 1.3);
        sine(s, 12, 4, 2, 22, 3);
    });
    add("nounsound1079786", [](Svg& s) {
        speakerCone(s);
        s.path(arc(11, 12, 4.5, -45, 45)).path(arc(11, 12, 8.5, -50, 50));
    });
    add("nounsound1125106", [](Svg& s) { waveBars(s, {4, 10, 16, 10, 6, 12, 18, 8}, 3, 2.55, 12); });
    add("nounsound1738158", [](Svg& s) {
        // A loudspeaker box.
        s.rect(5, 2.5, 14, 19, 2).circle(12, 14.5, 4).circle(12, 6.5, 1.8);
    });
    add("nounsound5485255", [](Svg& s) {
        speakerCone(s, -1);
        // The cone was moved one unit left to make room for the third arc, which reaches 10 + 11.5
        // = 21.5.
        s.path(arc(10, 12, 4.5, -45, 45)).path(arc(10, 12, 8, -48, 48)).path(arc(10, 12, 11.5, -40, 40));
    });
    add("nounsound5485256", [](Svg& s) {
        speakerCone(s, -1);
        s.line(15, 9, 21, 15).line(21, 9, 15, 15);
    });
    add("nounspark667684", spark);
    add("nounthunder3530231", [](Svg& s) { thunder(s, false); });
    add("nounthunder5535312", [](Svg& s) { thunder(s, true); });

    // Games and characters
    add("nounspaceinvader127265", [](Svg& s) { alien(s, 0); });
    add("nounspaceinvader154304", [](Svg& s) { alien(s, 1); });
    add("nounspaceinvader87949", [](Svg& s) { alien(s, 2); });
    add("nounspaceinvader900130", [](Svg& s) { alien(s, 3); });
    add("nounspaceinvaders3519996", [](Svg& s) {
        // Scaling happens before the shift. An alien covering 2 to 22 shrinks to 0.9 to 9.9, and
        // the shift of 1.6 puts it at 2.5 to 11.5. The second then takes 12.5 to 21.5, and the
        // third is centred below them at 7.5 to 16.5.
        s.begin("translate(1.6 1.6) scale(0.45)");
        alien(s, 2);
        s.end().begin("translate(11.6 1.6) scale(0.45)");
        alien(s, 2);
        s.end().begin("translate(6.6 11.6) scale(0.45)");
        alien(s, 0);
        s.end();
    });
    add("nounplatformer1215651", [](Svg& s) {
        s.rect(2.5, 17, 19, 4.5, 0.5).line(9, 17, 9, 21.5).line(15.5, 17, 15.5, 21.5);
        s.rect(13, 6, 5, 5, 0.5);
        s.fill(ink).circle(7, 6.5, 2).rect(5.5, 9, 3, 4.5, 0.8);
        s.stroke(ink).line(5.5, 13.5, 4.5, 15.5).line(8.5, 13.5, 9.5, 15.5);
    });
    add("nounmushroom18500", [](Svg& s) {
        s.path(M(3, 12) + C(3, 6, 7, 3, 12, 3) + C(17, 3, 21, 6, 21, 12) + Z());
        s.path(M(8.5, 12) + L(8, 19.5) + C(8, 21, 16, 21, 16, 19.5) + L(15.5, 12));
        s.fill(ink).circle(12, 6.5, 1.6).circle(7, 9, 1.3).circle(17, 9, 1.3);
        s.stroke(ink);
    });
    add("nounrobot6645652", [](Svg& s) {
        s.rect(4, 7, 16, 12, 3).line(12, 7, 12, 3.5);
        s.fill(ink).circle(12, 3, 1.3).circle(9, 12, 1.6).circle(15, 12, 1.6);
        s.stroke(ink).line(9, 16, 15, 16).line(2, 11, 2, 15).line(22, 11, 22, 15);
    });
    add("nouncharacter5605082", [](Svg& s) {
        s.circle(12, 12, 9);
        s.fill(ink).circle(9, 10, 1.3).circle(15, 10, 1.3);
        s.stroke(ink).path(M(8, 14.5) + C(9.5, 17, 14.5, 17, 16, 14.5));
    });
    return m;
}

// A plain ring that has no key in the table of trackIconArtwork(). It sets up its own pen in the
// way canvas() does and, like the entries there, makes a new picture on each call.
Drawing provisionalTrackIcon()
{
    return [] {
        Svg s;
        s.stroke(ink).circle(12, 12, 9);
        return s;
    };
}
} // namespace art
