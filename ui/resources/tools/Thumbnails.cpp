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
enum class Family
{
    club,       // four-to-the-floor and synthetic styles: a step grid and pulses
    bass,       // breakbeat and bass music: speaker rings and bars
    roots,      // styles of places and traditions: a sun of dots
    band,       // guitar, piano and song styles: strings
    atmosphere, // ambient and film styles: layered horizons
};

struct Genre
{
    const char* key;
    const char* name;
    Family family;
};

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

constexpr int size = 256;

struct Rgb
{
    double r, g, b;
};

Rgb hsv(double h, double s, double v)
{
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360.0;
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

void drawMotif(cairo_t* cr, Family family, uint32_t seed)
{
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (family)
    {
    case Family::club:
    {
        // A 16-step row pattern, lit steps brighter, and a pulse line.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 8; ++col)
            {
                const bool lit = rnd() < (row == 0 ? (col % 2 == 0 ? 1.0 : 0.2) : 0.35);
                cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.32 : 0.09);
                const double x = 22 + col * 27.5, y = 22 + row * 27.5;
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
            const double x = 30 + f * 50 + 10 * rnd();
            cairo_move_to(cr, x, 12);
            cairo_line_to(cr, x, 176);
            cairo_stroke(cr);
        }
        const int ringing = static_cast<int>(rnd() * 6);
        for (int s = 0; s < 6; ++s)
        {
            const double y = 28 + s * 27;
            cairo_set_line_width(cr, 1.5 + s * 0.7);
            cairo_set_source_rgba(cr, 1, 1, 1, s == ringing ? 0.5 : 0.25);
            cairo_move_to(cr, 0, y);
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
    if (genre == nullptr)
        return false;

    const uint32_t hash = hashOf(genre->key);
    const double hue = baseHue(genre->family) + static_cast<double>(hash % 70) - 35.0;
    const Rgb top = hsv(hue, 0.62, 0.78);
    const Rgb bottom = hsv(hue + 38, 0.72, 0.36);

    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    auto* cr = cairo_create(surface);

    auto* gradient = cairo_pattern_create_linear(0, 0, size * 0.6, size);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);

    drawMotif(cr, genre->family, hash);

    // A dark band under the name keeps it readable on every motif.
    auto* shade = cairo_pattern_create_linear(0, 170, 0, size);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0.145, 0.145, 0.2, 0);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0.145, 0.145, 0.2, 0.75);
    cairo_set_source(cr, shade);
    cairo_rectangle(cr, 0, 170, size, size - 170);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);

    // The name, as large as fits the width.
    auto& lettering = extraBoldLettering();
    auto* face = cairo_ft_font_face_create_for_ft_face(lettering.face(), 0);
    cairo_set_font_face(cr, face);
    double fontSize = 38;
    cairo_text_extents_t extents;
    for (;; fontSize -= 1)
    {
        cairo_set_font_size(cr, fontSize);
        cairo_text_extents(cr, genre->name, &extents);
        if (extents.x_advance <= size - 36 || fontSize <= 14)
            break;
    }
    const double x = 18, y = size - 24;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_move_to(cr, x + 1.5, y + 2);
    cairo_show_text(cr, genre->name);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, genre->name);

    cairo_destroy(cr);
    cairo_font_face_destroy(face);
    const bool ok = cairo_surface_write_to_png(surface, pngFile.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}
} // namespace art
