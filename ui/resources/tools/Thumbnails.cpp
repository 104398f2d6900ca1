/*
 * Paints a 256-pixel square PNG for one genre key with cairo and reports whether it was written.
 * The key is looked up in a fixed table; the entry's position within its family decides the hue
 * and which of three motifs is drawn, while a hash of the key seeds the random numbers inside the
 * motif. Painting runs from back to front, gradient, translucent motif, dark shade, then name, so
 * the order of those steps matters. Motif code draws on one shared cairo context from one random
 * sequence, and leaves its last colour and line width set for whatever is drawn next.
 */
#include "Artwork.h"
#include "Lettering.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The genre thumbnails: a diagonal gradient in the genre's own colours, a motif of its family of
// styles, and the genre's name.
namespace art
{
namespace
{
// The family decides the band of hues, the set of three motifs and the group within which a
// genre's place is counted.
enum class Family
{
    club,       // four-to-the-floor and synthetic styles: a step grid and pulses
    bass,       // breakbeat and bass music: speaker rings and bars
    roots,      // styles of places and traditions: a sun of dots
    band,       // guitar, piano and song styles: strings
    atmosphere, // ambient and film styles: layered horizons
};

// The key is what callers look up and what seeds the motif; the name is only painted, as with
// "BitMusic" and "Bit Music".
struct Genre
{
    const char* key;
    const char* name;
    Family family;
};

// Order matters here: a genre's place among the entries of its family sets its hue and motif.
// Inserting an entry shifts the later ones of that family to another motif, and the changed family
// size moves hues throughout the family.
const Genre genres[] = {
    {"Afro", "Afro", Family::roots},
    {"Ambient", "Ambient", Family::atmosphere},
    {"Americana", "Americana", Family::band},
    {"BalkanMusic", "Balkan Music", Family::roots},
    {"Bass", "Bass", Family::bass},
    {"BitMusic", "Bit Music", Family::club},
    {"Bluegrass", "Bluegrass", Family::band},
    {"Blues", "Blues", Family::band},
    {"BossaNova", "Bossa Nova", Family::roots},
    {"Breakbeat", "Breakbeat", Family::bass},
    {"Breaks", "Breaks", Family::bass},
    {"BrokenBeat", "Broken Beat", Family::bass},
    {"Caribbean", "Caribbean", Family::roots},
    {"ChillOut", "Chill Out", Family::atmosphere},
    {"Classical", "Classical", Family::band},
    {"Country", "Country", Family::band},
    {"Dance", "Dance", Family::club},
    {"Disco", "Disco", Family::club},
    {"Downtempo", "Downtempo", Family::atmosphere},
    {"Drone", "Drone", Family::atmosphere},
    {"DrumBass", "Drum & Bass", Family::bass},
    {"Dub", "Dub", Family::roots},
    {"Dubstep", "Dubstep", Family::bass},
    {"EDM", "EDM", Family::club},
    {"Electro", "Electro", Family::club},
    {"Electronica", "Electronica", Family::club},
    {"Experimental", "Experimental", Family::atmosphere},
    {"Flamenco", "Flamenco", Family::roots},
    {"Folk", "Folk", Family::band},
    {"Funk", "Funk", Family::band},
    {"Future", "Future", Family::club},
    {"Garage", "Garage", Family::club},
    {"Glitch", "Glitch", Family::club},
    {"Gospel", "Gospel", Family::roots},
    {"Grime", "Grime", Family::bass},
    {"Hardcore", "Hardcore", Family::bass},
    {"HipHop", "Hip Hop", Family::bass},
    {"House", "House", Family::club},
    {"IDM", "IDM", Family::club},
    {"Indie", "Indie", Family::band},
    {"Industrial", "Industrial", Family::club},
    {"Jazz", "Jazz", Family::band},
    {"Jungle", "Jungle", Family::bass},
    {"Latin", "Latin", Family::roots},
    {"LoFi", "Lo-Fi", Family::atmosphere},
    {"Metal", "Metal", Family::band},
    {"Minimal", "Minimal", Family::club},
    {"Neuro", "Neuro", Family::bass},
    {"NewAge", "New Age", Family::atmosphere},
    {"Pop", "Pop", Family::band},
    {"Progressive", "Progressive", Family::club},
    {"Psytrance", "Psytrance", Family::club},
    {"Punk", "Punk", Family::band},
    {"RB", "R&B", Family::roots},
    {"Reggae", "Reggae", Family::roots},
    {"Rock", "Rock", Family::band},
    {"Ska", "Ska", Family::roots},
    {"Soul", "Soul", Family::roots},
    {"Soundtrack", "Soundtrack", Family::atmosphere},
    {"Techno", "Techno", Family::club},
    {"Trance", "Trance", Family::club},
    {"Trap", "Trap", Family::bass},
    {"Tribal", "Tribal", Family::roots},
    {"TripHop", "Trip Hop", Family::atmosphere},
    {"Tropical", "Tropical", Family::roots},
    {"Urban", "Urban", Family::bass},
    {"World", "World", Family::roots},
};

// Motif coordinates are mostly plain numbers laid out for a square of 256, so changing this
// constant alone does not rescale the pictures.
constexpr int size = 256;

struct Rgb
{
    double r, g, b;
};

// Converts a hue in degrees, with saturation and value from 0 to 1, to red, green and blue from 0
// to 1. Hues outside a single turn are accepted, because the callers' sums can go below 0 or above
// 360.
Rgb hsv(double h, double s, double v)
{
    h = std::fmod(h, 360.0);
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 here.
    if (h < 0)
        h += 360.0;
    // c is the spread between the strongest and weakest channel, x the middle channel's share and
    // m the amount added to all three. For hue 330, saturation 0.62 and value 0.78, c is 0.4836, x
    // is half of that and m is 0.2964, giving 0.78, 0.2964, 0.5382.
    const double c = v * s, x = c * (1 - std::abs(std::fmod(h / 60.0, 2.0) - 1)), m = v - c;
    Rgb k{0, 0, 0};
    if (h < 60)
        k = {c, x, 0};
    else if (h < 120)
        k = {x, c, 0};
    else if (h < 180)
        k = {0, c, x};
    else if (h < 240)
        k = {0, x, c};
    else if (h < 300)
        k = {x, 0, c};
    else
        k = {c, 0, x};
    return {k.r + m, k.g + m, k.b + m};
}

// 32-bit FNV-1a. Unsigned overflow wraps by definition, so a key gives the same seed on every run
// and platform, which std::hash does not promise. The cast stops a negative char from flipping the
// upper bits.
uint32_t hashOf(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Every family keeps to a band of hues; the genre's hash picks its place in the band.
double baseHue(Family f)
{
    // These are the middles of the bands: writeGenreThumbnail starts 50 degrees below and ends
    // just short of 50 above. Roots therefore begins at -30, which hsv wraps round.
    switch (f)
    {
    case Family::club: return 250;
    case Family::bass: return 320;
    case Family::roots: return 20;
    case Family::band: return 190;
    case Family::atmosphere: return 150;
    }
    return 0;
}

// Only builds the path of a square with side w and corner radius r; the caller strokes or fills
// it. cairo_arc joins the current point to the start of the arc, which draws the straight sides,
// and the new sub-path keeps a leftover point from being joined to the first corner.
void roundedSquare(cairo_t* cr, double x, double y, double w, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + w - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + w - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// The second and third motif of each family, so that neighbours in a family differ.
template <typename Random>
void drawAlternativeMotif(cairo_t* cr, Family family, int variant, Random& rnd)
{
    // Only variants 1 and 2 arrive here, since drawMotif paints variant 0 itself; anything but 1
    // takes the else branches.
    const bool second = variant == 1;
    switch (family)
    {
    case Family::club:
        if (second)
        {
            // A tunnel of squares, like a strobe-lit room.
            for (int i = 0; i < 7; ++i)
            {
                // Sides shrink from 220 to 40. The top edge lies 0.4 of the side above 92 and the
                // bottom edge 0.6 below it, so the inner squares drift upwards and the nest looks
                // like depth.
                const double w = 220 - i * 30;
                cairo_set_source_rgba(cr, 1, 1, 1, 0.08 + i * 0.035);
                cairo_set_line_width(cr, 3);
                roundedSquare(cr, 128 - w / 2, 92 - w / 2 * 0.8, w, 10);
                cairo_stroke(cr);
            }
        }
        else
        {
            // Saw waves of a synthesizer over an equaliser.
            cairo_set_line_width(cr, 3.5);
            for (int band = 0; band < 3; ++band)
            {
                cairo_set_source_rgba(cr, 1, 1, 1, 0.18 + band * 0.08);
                // The period is drawn once per wave, so its teeth are equally wide. Each tooth
                // climbs 28 pixels and drops straight down; the last may run past the right edge,
                // where the surface clips it.
                const double y = 40 + band * 38, period = 36 + band * 10 + 10 * rnd();
                cairo_move_to(cr, 0, y + 14);
                for (double x = 0; x < 256; x += period)
                {
                    cairo_line_to(cr, x + period, y - 14);
                    cairo_line_to(cr, x + period, y + 14);
                }
                cairo_stroke(cr);
            }
            for (int i = 0; i < 16; ++i)
            {
                // Bars stand on y 176 and grow upwards, so the top is the base minus the height.
                const double h = 8 + 36 * rnd();
                cairo_set_source_rgba(cr, 1, 1, 1, 0.15);
                cairo_rectangle(cr, 8 + i * 15.5, 176 - h, 10, h);
                cairo_fill(cr);
            }
        }
        break;
    case Family::bass:
        if (second)
        {
            // A deep sub-bass wave.
            for (int k = 0; k < 3; ++k)
            {
                cairo_set_source_rgba(cr, 1, 1, 1, 0.12 + k * 0.1);
                cairo_set_line_width(cr, 10 - k * 3);
                // Later waves are lower, thinner and brighter: amplitudes 60, 44 and 28 with
                // widths 10, 7 and 4. One sine period spans the whole picture, and k shifts each
                // wave a little to the left.
                const double amp = 60 - k * 16;
                cairo_move_to(cr, 0, 96);
                for (int x = 0; x <= 256; x += 4)
                    cairo_line_to(cr, x, 96 - amp * std::sin(x / 256.0 * 2 * M_PI + k * 0.4));
                cairo_stroke(cr);
            }
        }
        else
        {
            // Chopped breaks: blocks of a beat in offset rows.
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 8; ++col)
                {
                    // Leaves out a little under half of the blocks. A skipped block uses one
                    // random number and a painted one three, so changing this limit also changes
                    // all the blocks after it.
                    if (rnd() < 0.45)
                        continue;
                    cairo_set_source_rgba(cr, 1, 1, 1, 0.1 + 0.25 * rnd());
                    cairo_rectangle(cr, 10 + col * 30 + (row % 2) * 12, 14 + row * 31, 18 + 16 * rnd(), 22);
                    cairo_fill(cr);
                }
        }
        break;
    case Family::roots:
        if (second)
        {
            // Woven bands of zigzags and diamonds.
            for (int band = 0; band < 5; ++band)
            {
                const double y = 20 + band * 32;
                cairo_set_source_rgba(cr, 1, 1, 1, band % 2 ? 0.28 : 0.14);
                cairo_set_line_width(cr, 4);
                cairo_move_to(cr, 0, y);
                // Corners fall at x 8, 24, 40 and so on, alternately 10 below and 10 above the
                // band's middle.
                for (int x = 0; x <= 256; x += 16)
                    cairo_line_to(cr, x + 8, y + ((x / 16) % 2 ? -10 : 10));
                cairo_stroke(cr);
                // Diamonds fill the gap below even bands only, reusing the colour set for the
                // zigzag. They are centred on x 16, 48 and so on, halfway along a rising flank,
                // which keeps them clear of the corners.
                if (band % 2 == 0)
                    for (int x = 16; x < 256; x += 32)
                    {
                        cairo_move_to(cr, x, y + 12);
                        cairo_line_to(cr, x + 6, y + 18);
                        cairo_line_to(cr, x, y + 24);
                        cairo_line_to(cr, x - 6, y + 18);
                        cairo_close_path(cr);
                        cairo_fill(cr);
                    }
            }
        }
        else
        {
            // A hand drum's head seen from above, ringing.
            const double cx = 150 + 30 * rnd(), cy = 90;
            cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
            cairo_set_line_width(cr, 8);
            cairo_arc(cr, cx, cy, 52, 0, 2 * M_PI);
            cairo_stroke(cr);
            for (int i = 0; i < 10; ++i)
            {
                const double a = i * 2 * M_PI / 10;
                cairo_arc(cr, cx + 62 * std::cos(a), cy + 62 * std::sin(a), 4, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            cairo_set_line_width(cr, 3);
            // The radii are 80, 102 and so on up to 190. The fade leaves an opacity of about 0.06
            // at 190; a larger limit would need a slower fade to stay above zero.
            for (int r = 80; r < 200; r += 22)
            {
                cairo_set_source_rgba(cr, 1, 1, 1, 0.22 - (r - 80) / 700.0);
                cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
                cairo_stroke(cr);
            }
        }
        break;
    case Family::band:
        if (second)
        {
            // Piano keys running into the distance.
            for (int i = 0; i < 14; ++i)
            {
                const double x0 = i * 256.0 / 14, x1 = (i + 1) * 256.0 / 14;
                cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
                // The far edge at y 20 is pulled towards the middle, x 128, to 0.4 of its width,
                // while the near edge at y 180 keeps full width. Subtracting 1.5 and 3 leaves a
                // gap between keys.
                cairo_move_to(cr, 128 + (x0 - 128) * 0.4, 20);
                cairo_line_to(cr, 128 + (x1 - 128) * 0.4 - 1.5, 20);
                cairo_line_to(cr, x1 - 3, 180);
                cairo_line_to(cr, x0, 180);
                cairo_close_path(cr);
                cairo_fill(cr);
                // Seven white keys make an octave counted from C, so 2 and 6 are E and B, which
                // have no black key after them.
                if (i % 7 != 2 && i % 7 != 6)
                {
                    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
                    // A black key is 8 wide and straddles the border x1. It ends at y 110, where
                    // the white keys have widened to about 0.74, so the factor 0.75 keeps its
                    // sides nearly parallel to theirs.
                    const double xb = x1 - 4;
                    cairo_move_to(cr, 128 + (xb - 128) * 0.4, 20);
                    cairo_line_to(cr, 128 + (xb + 8 - 128) * 0.4, 20);
                    cairo_line_to(cr, 128 + (xb + 8 - 128) * 0.75, 110);
                    cairo_line_to(cr, 128 + (xb - 128) * 0.75, 110);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
            }
        }
        else
        {
            // The grille of an amplifier with its knobs.
            cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
            // Integer division staggers the rows: 44 / 12 is 3, which is odd and shifts the row by
            // 6, while 56 / 12 is 4 and does not.
            for (int y = 44; y < 180; y += 12)
                for (int x = 12 + (y / 12 % 2) * 6; x < 250; x += 12)
                {
                    cairo_arc(cr, x, y, 2.6, 0, 2 * M_PI);
                    cairo_fill(cr);
                }
            cairo_set_line_width(cr, 3);
            for (int k = 0; k < 5; ++k)
            {
                cairo_set_source_rgba(cr, 1, 1, 1, 0.4);
                // The angle runs from -36 to -144 degrees. Since y grows downwards, negative
                // angles point up, so a knob's pointer stays in its upper part.
                const double cx = 30 + k * 40, a = -M_PI * (0.2 + 0.6 * rnd());
                cairo_arc(cr, cx, 20, 9, 0, 2 * M_PI);
                cairo_stroke(cr);
                cairo_move_to(cr, cx, 20);
                cairo_line_to(cr, cx + 8 * std::cos(a), 20 + 8 * std::sin(a));
                cairo_stroke(cr);
            }
        }
        break;
    case Family::atmosphere:
        if (second)
        {
            // Ripples on still water and a sky of points.
            for (int i = 0; i < 40; ++i)
            {
                cairo_set_source_rgba(cr, 1, 1, 1, 0.15 + 0.3 * rnd());
                cairo_arc(cr, 256 * rnd(), 90 * rnd(), 1 + 1.5 * rnd(), 0, 2 * M_PI);
                cairo_fill(cr);
            }
            cairo_set_line_width(cr, 3);
            for (int r = 1; r <= 6; ++r)
            {
                cairo_set_source_rgba(cr, 1, 1, 1, 0.36 - r * 0.045);
                // The squashed scale applies only while the circle is added to the path.
                // cairo_restore leaves the path in place, so the stroke uses the normal scale and
                // the line stays 3 wide all round instead of thinning at top and bottom.
                cairo_save(cr);
                cairo_translate(cr, 128, 135);
                cairo_scale(cr, 1, 0.3);
                cairo_arc(cr, 0, 0, r * 24, 0, 2 * M_PI);
                cairo_restore(cr);
                cairo_stroke(cr);
            }
        }
        else
        {
            // Curtains of an aurora.
            for (int k = 0; k < 5; ++k)
            {
                // Each curtain starts 18 lower than the one before and is filled down to y 190, so
                // the layers overlap and the picture brightens downwards.
                const double phase = rnd() * 6, base = 40 + k * 18;
                cairo_move_to(cr, 0, base);
                for (int x = 0; x <= 256; x += 4)
                    cairo_line_to(cr, x, base + 18 * std::sin(x * 0.025 + phase));
                cairo_line_to(cr, 256, 190);
                cairo_line_to(cr, 0, 190);
                cairo_close_path(cr);
                cairo_set_source_rgba(cr, 1, 1, 1, 0.06 + k * 0.015);
                cairo_fill(cr);
            }
        }
        break;
    }
}

// Paints the motif chosen by the variant in translucent white, or black for piano keys, over what
// the context already holds. The seed is a local copy that the generator advances.
void drawMotif(cairo_t* cr, Family family, int variant, uint32_t seed)
{
    // A linear congruential generator that wraps at 32 bits. The low 8 bits, which repeat soonest
    // in such a generator, are dropped; the remaining 24 divided by 2 to the 24th give a value
    // from 0 up to but not including 1. Adding or removing a call changes everything drawn after
    // it.
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (variant == 1 || variant == 2)
    {
        drawAlternativeMotif(cr, family, variant, rnd);
        return;
    }
    switch (family)
    {
    case Family::club:
    {
        // A 16-step row pattern, lit steps brighter, and a pulse line.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 8; ++col)
            {
                // In the top row even columns are always lit, because the number is below 1, and
                // odd ones one time in five; the other rows are lit about a third of the time. A
                // number is used in every case.
                const bool lit = rnd() < (row == 0 ? (col % 2 == 0 ? 1.0 : 0.2) : 0.35);
                cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.32 : 0.09);
                const double x = 22 + col * 27.5, y = 22 + row * 27.5;
                // The same outline as roundedSquare with side 20 and radius 4.
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + 16, y + 4, 4, -M_PI / 2, 0);
                cairo_arc(cr, x + 16, y + 16, 4, 0, M_PI / 2);
                cairo_arc(cr, x + 4, y + 16, 4, M_PI / 2, M_PI);
                cairo_arc(cr, x + 4, y + 4, 4, M_PI, 1.5 * M_PI);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, 14, 160);
        for (int i = 0; i < 8; ++i)
        {
            const double x = 14 + i * 28.5;
            cairo_line_to(cr, x + 6, 160);
            // Each spike rises between 18 and 28 above the line at y 160, which keeps it below the
            // grid, whose last row ends at 124.5.
            cairo_line_to(cr, x + 10, 160 - 18 - 10 * rnd());
            cairo_line_to(cr, x + 16, 160);
        }
        cairo_line_to(cr, 242, 160);
        cairo_stroke(cr);
        break;
    }
    case Family::bass:
    {
        // A speaker cone off to the right and a row of level bars.
        const double cx = 176 + 20 * rnd(), cy = 86 + 10 * rnd();
        // Four rings with radii 100, 80, 60 and 40 are stroked, and the fifth pass fills a disc of
        // radius 20. The outer ring reaches past the right edge on purpose of the centre's range,
        // 176 to 196, and is clipped.
        for (int i = 0; i < 5; ++i)
        {
            cairo_set_source_rgba(cr, 1, 1, 1, 0.10 + 0.05 * i);
            cairo_set_line_width(cr, i == 4 ? 0 : 5);
            cairo_arc(cr, cx, cy, 100 - i * 20, 0, 2 * M_PI);
            if (i == 4)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
        }
        for (int i = 0; i < 10; ++i)
        {
            // The power favours low bars: 0.5 becomes about 0.41, a height of 52 instead of 60.
            const double h = 20 + 80 * std::pow(rnd(), 1.3);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
            cairo_rectangle(cr, 18 + i * 13, 178 - h, 8, h);
            cairo_fill(cr);
        }
        break;
    }
    case Family::roots:
    {
        // A sun of dots, rings of different beads.
        const double cx = 128 + 40 * (rnd() - 0.5), cy = 92;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.28);
        cairo_arc(cr, cx, cy, 22, 0, 2 * M_PI);
        cairo_fill(cr);
        for (int ring = 1; ring <= 4; ++ring)
        {
            // Bead count grows with the radius to keep the spacing near 20 pixels: 14 beads at
            // radius 44, up to 32 at radius 110. The beads shrink from 5.5 to 2.5, and a random
            // phase per ring keeps them from lining up in spokes.
            const int n = 8 + ring * 6;
            const double r = 22 + ring * 22, dot = 6.5 - ring;
            const double phase = rnd() * M_PI;
            for (int i = 0; i < n; ++i)
            {
                const double a = phase + 2 * M_PI * i / n;
                cairo_set_source_rgba(cr, 1, 1, 1, 0.30 - ring * 0.04);
                cairo_arc(cr, cx + r * std::cos(a), cy + r * std::sin(a), dot, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        }
        break;
    }
    case Family::band:
    {
        // Six strings, one of them ringing, crossing frets.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
        cairo_set_line_width(cr, 3);
        for (int f = 0; f < 5; ++f)
        {
            // The shift of up to 10 is small against the spacing of 50, so frets keep their order
            // and never meet.
            const double x = 30 + f * 50 + 10 * rnd();
            cairo_move_to(cr, x, 12);
            cairo_line_to(cr, x, 176);
            cairo_stroke(cr);
        }
        // The random value stays below 1, so the truncated result is 0 to 5, a valid string.
        const int ringing = static_cast<int>(rnd() * 6);
        for (int s = 0; s < 6; ++s)
        {
            const double y = 28 + s * 27;
            cairo_set_line_width(cr, 1.5 + s * 0.7);
            cairo_set_source_rgba(cr, 1, 1, 1, s == ringing ? 0.5 : 0.25);
            cairo_move_to(cr, 0, y);
            // The first sine is zero at both edges and largest in the middle, so the string looks
            // fixed at its ends while the faster second sine makes it swing by at most 7.
            if (s == ringing)
                for (int x = 0; x <= size; x += 4)
                    cairo_line_to(cr, x, y + 7 * std::sin(x / 256.0 * M_PI) * std::sin(x * 0.15));
            else
                cairo_line_to(cr, size, y);
            cairo_stroke(cr);
        }
        break;
    }
    case Family::atmosphere:
    {
        // Layered soft hills under a moon.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
        cairo_arc(cr, 70 + 110 * rnd(), 56, 20, 0, 2 * M_PI);
        cairo_fill(cr);
        for (int layer = 0; layer < 4; ++layer)
        {
            // Nearer layers start lower and have flatter waves, from 100 with 14 to 166 with 8.
            // Each is filled to the bottom edge, so the overlaps add up and the front hills look
            // brightest.
            const double base = 100 + layer * 22, amp = 14 - layer * 2, phase = rnd() * 6.28;
            const double freq = 0.018 + 0.01 * rnd();
            cairo_move_to(cr, 0, size);
            for (int x = 0; x <= size; x += 4)
                cairo_line_to(cr, x, base + amp * std::sin(x * freq + phase));
            cairo_line_to(cr, size, size);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.07 + layer * 0.03);
            cairo_fill(cr);
        }
        break;
    }
    }
}
} // namespace

bool writeGenreThumbnail(const std::string& key, const std::string& pngFile)
{
    const Genre* genre = nullptr;
    for (auto& g : genres)
        if (key == g.key)
            genre = &g;
    // An unknown key ends here, before any surface exists or the file is touched. The match is
    // exact, including case.
    if (genre == nullptr)
        return false;

    // The genre's place among the genres of its family spreads the family's hues and motifs, so that
    // no two neighbours look alike.
    int place = 0, familySize = 0;
    for (auto& g : genres)
        if (g.family == genre->family)
        {
            // The count before this entry is its zero-based place. Counting goes on afterwards
            // because the hue also needs the full family size.
            if (&g == genre)
                place = familySize;
            ++familySize;
        }
    const uint32_t hash = hashOf(genre->key);
    // Steps of 7 scatter neighbours over the band and give each place its own hue as long as the
    // family size is not a multiple of 7. Disco is place 2 of 17 in club: 14 % 17 is 14, so the
    // hue is 200 + 82.4, or about 282, while Dance before it gets about 241.
    const double hue = baseHue(genre->family) - 50.0 + 100.0 * ((place * 7) % familySize) / familySize;
    const Rgb top = hsv(hue, 0.62, 0.78);
    const Rgb bottom = hsv(hue + 38, 0.72, 0.36);

    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    auto* cr = cairo_create(surface);

    // The line ends at 153.6, 256, which slants the gradient. Beyond its end cairo continues a
    // gradient with the last colour, so the lower right corner is plain bottom colour.
    auto* gradient = cairo_pattern_create_linear(0, 0, size * 0.6, size);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this one can be released.
    cairo_pattern_destroy(gradient);

    // The remainder gives consecutive genres of a family different motifs; the hash varies the
    // details within one.
    drawMotif(cr, genre->family, place % 3, hash);

    // A dark band under the name keeps it readable on every motif.
    auto* shade = cairo_pattern_create_linear(0, 170, 0, size);
    // Opacity starts at zero exactly where the rectangle begins, so the shade has no visible upper
    // edge.
    cairo_pattern_add_color_stop_rgba(shade, 0, 0.145, 0.145, 0.2, 0);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0.145, 0.145, 0.2, 0.75);
    cairo_set_source(cr, shade);
    cairo_rectangle(cr, 0, 170, size, size - 170);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);

    // The name, as large as fits the width.
    auto& lettering = extraBoldLettering();
    // cairo refers to the FreeType face without owning it; Lettering still closes it and must
    // outlive cairo's use of it.
    auto* face = cairo_ft_font_face_create_for_ft_face(lettering.face(), 0);
    cairo_set_font_face(cr, face);
    double fontSize = 38;
    cairo_text_extents_t extents;
    // Tries sizes from 38 downwards until the name fits 220 pixels, a margin of 18 on both sides.
    // A name 250 wide at 38 ends at about 33. At 14 the loop stops whatever the width, so it
    // always ends.
    for (;; fontSize -= 1)
    {
        cairo_set_font_size(cr, fontSize);
        cairo_text_extents(cr, genre->name, &extents);
        if (extents.x_advance <= size - 36 || fontSize <= 14)
            break;
    }
    const double x = 18, y = size - 24;
    // The shadow is painted first, slightly right and down, so the white name covers all but its
    // edge.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_move_to(cr, x + 1.5, y + 2);
    cairo_show_text(cr, genre->name);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, genre->name);

    cairo_destroy(cr);
    cairo_font_face_destroy(face);
    // If the surface could not be created, cairo returns one in an error state that ignores
    // drawing, and the failure shows up here as false. The surface outlives the context because it
    // has its own reference.
    const bool ok = cairo_surface_write_to_png(surface, pngFile.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}
} // namespace art
